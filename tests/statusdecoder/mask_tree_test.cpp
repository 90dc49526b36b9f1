// The mask tree and its masks file: a byte-exact round trip also read by Python's
// configparser, copies, repeated loads, and the bounds that keep a damaged file harmless (a
// tree they cut short saves and reads back as it is).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "decoder_test_support.h"
#include "framework/tzminifile.h"
#include "platform/dialog_service.h"
#include "statusdecoder/tzmmaskobject.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(ORVEX_SOURCE_DIR) / "tests/statusdecoder/fixtures/KTH9Status.ini";

void LoadFile(TZMMaskObject& root, const fs::path& path) {
  TZMIniFile ini(path.string());
  root.LoadParameters("Status", &ini);
}

void SaveFile(TZMMaskObject& root, const fs::path& path) {
  TZMIniFile ini(path.string());
  root.SaveParameters("Status", &ini);
}

// depth|name|state|mask|length per node, the same lines the Python reader prints.
void Walk(TZMObject* node, int depth, std::string& out) {
  auto* mask = dynamic_cast<TZMMaskObject*>(node);
  ASSERT_NE(mask, nullptr);
  out += std::to_string(depth) + "|" + mask->GetName() + "|" + std::to_string(mask->GetState()) + "|" +
         std::to_string(mask->GetMask()) + "|" + std::to_string(mask->GetMaskLength()) + "\n";
  TZMSet<TZMObject*>* children = mask->GetContainedObjectList();
  for (int i = 0; i < children->Count(); ++i) Walk(children->Get(i), depth + 1, out);
}

std::string RunPythonReader(const fs::path& file) {
  const std::string command = "/usr/bin/python3 '" ORVEX_SOURCE_DIR "/tests/statusdecoder/read_masks.py' '" +
                              file.string() + "'";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  if (status != 0) out += "exit status " + std::to_string(status);
  return out;
}

int CountNodes(TZMObject* node) {
  int n = 1;
  TZMSet<TZMObject*>* children = node->GetContainedObjectList();
  for (int i = 0; i < children->Count(); ++i) n += CountNodes(children->Get(i));
  return n;
}

int Depth(TZMObject* node) {
  int deepest = 0;
  TZMSet<TZMObject*>* children = node->GetContainedObjectList();
  for (int i = 0; i < children->Count(); ++i) deepest = std::max(deepest, 1 + Depth(children->Get(i)));
  return deepest;
}

TEST(MasksFile, RoundTripIsByteExactAndReadableByConfigparser) {
  platform::ScriptedDialogs dialogs;
  const auto dir = sdtest::ScratchDir("masks_round_trip");
  const std::string original = sdtest::ReadBytes(kFixture);
  ASSERT_FALSE(original.empty());
  fs::copy_file(kFixture, dir / "loaded.ini");

  TZMMaskObject root;
  LoadFile(root, dir / "loaded.ini");
  EXPECT_EQ(root.GetName(), "KTH9 Status");
  EXPECT_EQ(CountNodes(&root), 10);
  // The store rewrites the file it read; the content must come back unchanged.
  EXPECT_EQ(sdtest::ReadBytes(dir / "loaded.ini"), original);

  SaveFile(root, dir / "saved.ini");
  EXPECT_EQ(sdtest::ReadBytes(dir / "saved.ini"), original);

  std::string walked;
  Walk(&root, 0, walked);
  EXPECT_EQ(RunPythonReader(dir / "saved.ini"), walked);
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST(MasksFile, LoadingTwiceAppendsASecondSetOfChildren) {
  TZMMaskObject root;
  TZMIniFile ini("");
  ini.WriteString("Status", "Name", "Root");
  ini.WriteInteger("Status", "ContainedCount", 2);
  root.LoadParameters("Status", &ini);
  root.LoadParameters("Status", &ini);
  EXPECT_EQ(root.GetContainedObjectList()->Count(), 4);
  root.LoadParameters("Status", nullptr);
  root.SaveParameters("Status", nullptr);
  EXPECT_EQ(root.GetContainedObjectList()->Count(), 4);
}

TEST(TZMMaskObject, DefaultsStatesAndIndependentCopies) {
  TZMMaskObject node;
  EXPECT_EQ(node.GetName(), "MaskObject");
  EXPECT_EQ(node.GetMask(), ~uint64_t{0});
  EXPECT_EQ(node.GetState(), 2);
  EXPECT_EQ(node.GetMaskLength(), 64u);
  node.SetState(6);
  EXPECT_EQ(node.GetState(), 2);
  node.SetState(-1);
  EXPECT_EQ(node.GetState(), -1);
  node.ParseMask("0x5");
  node.SetMaskLength(4);
  EXPECT_EQ(node.MaskToBinaryText(), "0101");
  EXPECT_EQ(node.MaskToHexText(), "0x5");
  EXPECT_EQ(TZMMaskObject::HexDigitValue('c'), 12);

  node.SetName("Node");
  node.ContainObject(new TZMMaskObject);
  std::unique_ptr<TZMObject> copy(node.CreateCopy());
  auto* mask = dynamic_cast<TZMMaskObject*>(copy.get());
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->GetName(), "Node");
  EXPECT_EQ(mask->GetMask(), 0x5u);
  EXPECT_EQ(mask->GetState(), -1);
  EXPECT_EQ(mask->GetMaskLength(), 4u);
  EXPECT_EQ(mask->GetContainedObjectList()->Count(), 0);
  EXPECT_EQ(mask->GetBaseObject(), nullptr);
  EXPECT_EQ(node.GetCopyList()->Count(), 0);
}

struct BoundCase {
  const char* what;
  std::string file;
  int nodes;      // nodes in the loaded tree, the root included
  int depth;      // levels below the root
  const char* message;  // part of the one message shown
};

std::string Section(const std::string& name, int count) {
  return "[" + name + "]\r\nName=" + name + "\r\nContainedCount=" + std::to_string(count) + "\r\n";
}

std::string Chain(int levels) {
  std::string file, name = "Status";
  for (int i = 0; i <= levels; ++i, name += "0") file += Section(name, 1);
  return file;
}

// Every "Status1...1" section lists twelve children, so children 1 and 11 name the same
// sections again: a few lines that describe an exponential number of masks.
std::string Explosion() {
  std::string file, name = "Status";
  for (int i = 0; i < 64; ++i, name += "1") file += Section(name, 12);
  return file;
}

TEST(MasksFile, BoundsRefuseWhatWouldExhaustMemoryOrStack) {
  const BoundCase cases[] = {
      {"1024 children load", Section("Status", 1024), 1025, 1, nullptr},
      {"1025 children refused", Section("Status", 1025), 1, 0, "lists 1025 children"},
      {"huge count refused", Section("Status", 2147483647), 1, 0, "lists 2147483647 children"},
      {"negative count", Section("Status", -3), 1, 0, nullptr},
      {"64 levels load", Chain(63), 65, 64, nullptr},
      {"deeper nesting cut at 64", Chain(200), 65, 64, "more than 64 levels deep"},
      {"exponential tree cut", Explosion(), TZMMaskObject::kMaxNodes + 1, 0, "more than 1024 masks"},
      {"long name cut", "[Status]\r\nName=" + std::string(300, 'n') + "\r\n", 1, 0,
       "section [Status]: the key Name is 300 bytes long; only the first 256 are kept"},
      {"mask length 0", "[Status]\r\nMaskLenght=0\r\n", 1, 0,
       "section [Status]: the key MaskLenght is 0; from 1 to 64 is accepted, 64 is used"},
      {"mask length 65", "[Status]\r\nMaskLenght=65\r\n", 1, 0, "the key MaskLenght is 65; from 1 to 64"},
      {"mask length -1", "[Status]\r\nMaskLenght=-1\r\n", 1, 0, "the key MaskLenght is -1; from 1 to 64"},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ScriptedDialogs dialogs;
    TZMMaskObject root;
    std::string problem;
    {
      TZMIniFile ini("");
      // An in-memory store filled line by line stands in for the file.
      std::string section;
      size_t pos = 0;
      while (pos < c.file.size()) {
        const size_t end = c.file.find("\r\n", pos);
        const std::string line = c.file.substr(pos, end - pos);
        pos = end + 2;
        if (line.front() == '[') {
          section = line.substr(1, line.size() - 2);
        } else {
          const size_t eq = line.find('=');
          ini.WriteString(section, line.substr(0, eq), line.substr(eq + 1));
        }
      }
      root.LoadParameters("Status", &ini);
      // The first problem goes into the store's one message about the file (none in memory).
      problem = ini.ProblemMessage();
    }
    EXPECT_EQ(CountNodes(&root), c.nodes);
    // Saved and read back, the tree is the same, though children 1 and 11 share their sections
    // and the bounds cut some of the masks on one section short.
    TZMIniFile saved("");
    root.SaveParameters("Status", &saved);
    TZMMaskObject again;
    again.LoadParameters("Status", &saved);
    std::string loaded, readBack;
    Walk(&root, 0, loaded);
    Walk(&again, 0, readBack);
    EXPECT_EQ(readBack, loaded);
    if (c.depth > 0) {
      EXPECT_EQ(Depth(&root), c.depth);
    }
    EXPECT_TRUE(dialogs.Shown().empty());
    if (c.message == nullptr) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.message), std::string::npos) << problem;
    }
  }
  EXPECT_EQ(TZMMaskObject::kMaxNameLength, 256u);
}

}  // namespace
