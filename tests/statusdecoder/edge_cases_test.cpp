// The decoder's edge cases as one table: a masks file, as the heating driver loads it into the
// root "MaskObject", a status word delivered to the slot "Status" by a connected signal, and
// what was loaded, what a save writes for "Mask", and the tree received on "Status Tree".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decoder_test_support.h"
#include "framework/tzminifile.h"
#include "platform/dialog_service.h"
#include "statusdecoder/tzmadvancedstatusdecoder.h"

namespace {

// The fields name, state, mask and length are what the root holds after the load. savedMask is cut
// to the length: 0x1FF with length 8 is saved as 0xFF, though mask itself keeps bit 8.
struct Case {
  const char* what;
  const char* file;  // nullptr: no masks file at all
  uint64_t word;
  const char* name;
  int32_t state;
  uint64_t mask;
  uint32_t length;
  const char* savedMask;
  // In the sdtest::Render form. Without a section Status the tree is just the node "File not
  // exist(2)", with no LX7Status node above it.
  const char* tree;
};

// One section per line; CR LF added.
std::string Ini(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The number children is written as ContainedCount without regard to the sections in extra, so a
// case can announce more or fewer than it supplies. The key MaskLenght must keep this spelling,
// which the loader also uses in its message.
std::string Root(const std::string& mask, const std::string& extra = "", int children = 1,
                 const std::string& length = "64") {
  std::string text = Ini({"[Status]", "Name=Root", "StatusID=1", "Mask=" + mask, "MaskLenght=" + length,
                          "ContainedCount=" + std::to_string(children)});
  return text + extra;
}

// Matches only if bit 1 of the packed word is set. Word 0x2 under root mask 0x3 stays 0x2, so A
// appears; under mask 0x2, which the text "13" gives, it packs to 0x1 and A is left out.
const std::string kChildA = Ini({"[Status0]", "Name=A", "StatusID=3", "Mask=0x2", "MaskLenght=64"});
const std::string kChildLow = Ini({"[Status0]", "Name=Low", "StatusID=1", "Mask=0x1", "MaskLenght=64"});

// These strings must stay above kCases, which keeps their c_str() pointers: objects in one source
// file are initialised in the order they are defined.
const std::string kMask0x3 = Root("0x3", kChildA);
const std::string kMask11 = Root("11", kChildA);
const std::string kMask0X3 = Root("0X3", kChildA);
const std::string kMask13 = Root("13", kChildA);
const std::string kMaskEmpty = Root("", kChildA);
// Low has no StatusID here, so it gets the default state 2.
const std::string kMask1FF = Root("0x1FF", Ini({"[Status0]", "Name=Low", "Mask=0xFF", "MaskLenght=8"}), 1, "8");
const std::string kLength0 = Root("0x1", kChildLow, 1, "0");
const std::string kNoStatus = Ini({"[Other]", "Name=Elsewhere"});
// States follow the C++ remainder, which keeps the sign: 6 becomes 2, -1 stays -1 and -7 becomes
// -3. No Mask is given, so each node has all bits set and word 0x1 matches both children.
const std::string kStates = Ini({"[Status]", "Name=Root", "StatusID=6", "ContainedCount=2", "[Status0]",
                                 "Name=Minus", "StatusID=-1", "[Status1]", "Name=Seven", "StatusID=-7"});
const std::string kCount2 = Root("0xFFFFFFFFFFFFFFFF",
                                 kChildLow + Ini({"[Status1]", "Name=B", "Mask=0x1", "[Status2]", "Name=C"}), 2);
// Three children are announced but only one is described. Word 0x2 misses Low, while the two
// default nodes have all mask bits set and match.
const std::string kMissingChildren = Root("0xFFFFFFFFFFFFFFFF", kChildLow, 3);

const Case kCases[] = {
    {"hex 0x3", kMask0x3.c_str(), 0x2, "Root", 1, 0x3, 64, "0x3", "LX7Status(0)[A(3)]"},
    {"binary 11", kMask11.c_str(), 0x2, "Root", 1, 0x3, 64, "0x3", "LX7Status(0)[A(3)]"},
    {"upper-case 0X3 is binary", kMask0X3.c_str(), ~uint64_t{0}, "Root", 1, 0x0, 64, "0x0", "LX7Status(0)"},
    {"binary 13", kMask13.c_str(), 0x2, "Root", 1, 0x2, 64, "0x2", "LX7Status(0)"},
    {"empty mask", kMaskEmpty.c_str(), ~uint64_t{0}, "Root", 1, 0x0, 64, "0x0", "LX7Status(0)"},
    // Bits above the length match the node itself but never reach its children.
    {"0x1FF length 8, bit 8", kMask1FF.c_str(), 0x100, "Root", 1, 0x1FF, 8, "0xFF", "LX7Status(0)"},
    {"0x1FF length 8, bit 0", kMask1FF.c_str(), 0x101, "Root", 1, 0x1FF, 8, "0xFF", "LX7Status(0)[Low(2)]"},
    // A length outside 1 to 64 is refused with the file's message: the default 64 is used.
    {"length 0 is refused", kLength0.c_str(), 0x1, "Root", 1, 0x1, 64, "0x1", "LX7Status(0)[Low(1)]"},
    {"word 0 matches nothing", kMask0x3.c_str(), 0x0, "Root", 1, 0x3, 64, "0x3", "LX7Status(0)"},
    {"no masks file", nullptr, 0x5, "File not exist", 2, ~uint64_t{0}, 64, "0xFFFFFFFFFFFFFFFF",
     "File not exist(2)"},
    {"no section Status", kNoStatus.c_str(), 0x5, "File not exist", 2, ~uint64_t{0}, 64, "0xFFFFFFFFFFFFFFFF",
     "File not exist(2)"},
    {"states modulo 4", kStates.c_str(), 0x1, "Root", 2, ~uint64_t{0}, 64, "0xFFFFFFFFFFFFFFFF",
     "LX7Status(0)[Minus(-1),Seven(-3)]"},
    {"ContainedCount 2 ignores Status2", kCount2.c_str(), 0x1, "Root", 1, ~uint64_t{0}, 64, "0xFFFFFFFFFFFFFFFF",
     "LX7Status(0)[Low(1),B(2)]"},
    {"missing child sections give defaults", kMissingChildren.c_str(), 0x2, "Root", 1, ~uint64_t{0}, 64,
     "0xFFFFFFFFFFFFFFFF", "LX7Status(0)[File not exist(2),File not exist(2)]"},
};

TEST(DecoderEdgeCases, Table) {
  platform::ScriptedDialogs dialogs;
  const auto dir = sdtest::ScratchDir("edge_cases");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new decoder for each case, because loading appends children to those already there.
    auto decoder = std::make_unique<TZMAdvancedStatusDecoder>();
    decoder->SetName("LX7Status");
    auto* root = dynamic_cast<TZMMaskObject*>(sdtest::FindContained(decoder.get(), "MaskObject"));
    ASSERT_NE(root, nullptr);

    const auto path = dir / "masks.ini";
    // The path is shared, so the file of the previous case has to go, or a nullptr case would load
    // it.
    std::filesystem::remove(path);
    if (c.file != nullptr) sdtest::WriteBytes(path, c.file);
    {
      TZMIniFile ini(path.string());  // a missing file is created empty, as the driver does
      root->LoadParameters("Status", &ini);
    }
    EXPECT_EQ(root->GetName(), c.name);
    EXPECT_EQ(root->GetState(), c.state);
    EXPECT_EQ(root->GetMask(), c.mask);
    EXPECT_EQ(root->GetMaskLength(), c.length);

    TZMIniFile saved("");
    root->SaveParameters("Status", &saved);
    EXPECT_EQ(saved.ReadString("Status", "Mask", "?"), c.savedMask);

    sdtest::TreeReceiver receiver;
    TZMSignal1<uint64_t> device;
    device.ConnectToObject(sdtest::FindContained(decoder.get(), "Status"));
    sdtest::FindContained(decoder.get(), "Status Tree")->ConnectToObject(receiver.Slot());
    device.Emit(c.word);
    // One word gives one tree, even when nothing matches. This also guards the index below; a
    // failure here ends the whole table, not just the case.
    ASSERT_EQ(receiver.Trees().size(), 1u);
    EXPECT_EQ(receiver.Trees()[0], c.tree);
  }
  // Only the length 0 case is reported; a missing file, an odd mask text and missing child
  // sections add no message.
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, "The file '" + (dir / "masks.ini").string() +
                                         "' could not be read completely: section [Status]: the key MaskLenght is 0; "
                                         "from 1 to 64 is accepted, 64 is used.");
}

}  // namespace
