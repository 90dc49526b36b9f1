// A masks file of any content, given to the status decoder the way a device driver gives it: the
// decoder made by the plug-in's CreateObject (Maskora.so, loaded once with dlopen), the file read
// from disk into the mask root found by name, status words delivered through real signal
// connections and the emitted tree checked, the tree saved and read back, the decoder deleted
// (the leak check sees that everything went). Input: an 8-byte status word, then the file.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/tzminifile.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "fuzz_support.h"
#include "statusdecoder/tzmmaskobject.h"

namespace {

namespace fs = std::filesystem;

using CreateObjectFn = TZMObject* (*)();
CreateObjectFn g_create = nullptr;
fs::path g_scratch;
std::string g_masksFile;  // the one file every input is written to and read from

// Replaces the scratch file's content with the input's text; a file cut short would test another
// input than the one libFuzzer records, so a failed write stops the run.
void WriteMasksFile(std::string_view text) {
  const int fd = ::open(g_masksFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fuzz::Fail("cannot open the scratch masks file");
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) fuzz::Fail("cannot write the scratch masks file");
    text.remove_prefix(static_cast<size_t>(n));
  }
  ::close(fd);
}

TZMObject* FindContained(TZMObject* owner, const std::string& name) {
  TZMSet<TZMObject*>* list = owner->GetContainedObjectList();
  for (int i = 0; i < list->Count(); ++i) {
    TZMObject* child = list->Get(i);
    if (child != nullptr && child->GetName() == name) return child;
  }
  return nullptr;
}

struct TreeShape {
  int nodes = 0;
  int depth = 0;
  bool masksOnly = true;
  bool statesInRange = true;
  uint64_t stateSum = 0;  // every node's state at its place: equal shapes have equal sums
};

void Measure(TZMObject* node, int depth, TreeShape& shape) {
  ++shape.nodes;
  if (depth > shape.depth) shape.depth = depth;
  auto* mask = dynamic_cast<TZMMaskObject*>(node);
  if (mask == nullptr) {
    shape.masksOnly = false;
  } else {
    const int32_t state = mask->GetState();
    if (state < -3 || state > 3) shape.statesInRange = false;
    shape.stateSum = shape.stateSum * 31 + static_cast<uint64_t>(state + 4) + static_cast<uint64_t>(depth) * 7;
  }
  // Walked with the iterator: by index, each step would walk the list again.
  TZMSet<TZMObject*>* children = node->GetContainedObjectList();
  for (auto it = children->Begin(); it != it.End(); ++it) Measure(*it, depth + 1, shape);
}

TreeShape ShapeOf(TZMObject* root) {
  TreeShape shape;
  Measure(root, 0, shape);
  return shape;
}

// Takes the shape of each tree the decoder emits while the decoder still owns it.
class TreeReceiver {
 public:
  TreeReceiver() {
    slot_.SetName("Status");
    slot_.SetCallback(&TreeReceiver::OnTree, this);
  }
  TZMSlot1<TZMObject*>* Slot() { return &slot_; }
  int Count() const { return count_; }
  const TreeShape& Last() const { return last_; }

 private:
  void OnTree(TZMObject* tree) {
    ++count_;
    last_ = ShapeOf(tree);
  }
  int count_ = 0;
  TreeShape last_;
  TZMSlot1<TZMObject*> slot_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietDialogs();
  const char* plugin = ORVEX_RUN_DIR "/dll/objects/Maskora.so";
  void* library = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);  // kept for the whole run
  if (library != nullptr) g_create = reinterpret_cast<CreateObjectFn>(dlsym(library, "CreateObject"));
  if (g_create == nullptr) {
    std::fprintf(stderr, "masks_plugin: cannot load %s: %s\n", plugin, dlerror());
    std::exit(1);
  }
  // In memory where the system has it: every input is written to a file and read back.
  std::error_code shm;
  const fs::path base = fs::is_directory("/dev/shm", shm) ? fs::path("/dev/shm") : fs::temp_directory_path();
  g_scratch = base / ("orvex-fuzz-masks-" + std::to_string(::getpid()));
  fs::create_directories(g_scratch);
  g_masksFile = (g_scratch / "masks.ini").string();
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_scratch, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputDialogs dialogs;
  fuzz::Input in(data, size);
  const uint64_t word = in.Long();
  WriteMasksFile(in.RestView());

  TZMObject* decoder = g_create();
  if (decoder == nullptr) fuzz::Fail("the plug-in made no decoder");
  auto* root = dynamic_cast<TZMMaskObject*>(FindContained(decoder, "MaskObject"));
  TZMObject* statusSlot = FindContained(decoder, "Status");
  TZMObject* treeSignal = FindContained(decoder, "Status Tree");
  if (root == nullptr || statusSlot == nullptr || treeSignal == nullptr) fuzz::Fail("the decoder lacks a part");
  {
    TZMIniFile file(g_masksFile, TZMIniFile::Access::ReadOnly);
    root->LoadParameters("Status", &file);
  }
  const TreeShape loaded = ShapeOf(root);
  if (loaded.nodes > TZMMaskObject::kMaxNodes + 1) fuzz::Fail("more masks loaded than the bound");
  if (loaded.depth > TZMMaskObject::kMaxDepth) fuzz::Fail("masks nested deeper than the bound");
  if (!loaded.masksOnly || !loaded.statesInRange) fuzz::Fail("a loaded node is no mask or has no state");

  {
    TZMSignal1<uint64_t> device;
    device.SetName("Status");
    TreeReceiver receiver;
    device.ConnectToObject(statusSlot);
    treeSignal->ConnectToObject(receiver.Slot());
    for (const uint64_t w : {word, ~word, uint64_t{0}}) {
      device.Emit(w);
      // The result stands in for the root, and holds only copies of masks that matched.
      const TreeShape& tree = receiver.Last();
      if (tree.nodes > loaded.nodes) fuzz::Fail("a result tree larger than the mask tree");
      if (tree.depth > loaded.depth) fuzz::Fail("a result tree deeper than the mask tree");
      if (!tree.masksOnly || !tree.statesInRange) fuzz::Fail("a result node is no mask or has no state");
    }
    if (receiver.Count() != 3) fuzz::Fail("a status word emitted no tree");
  }

  // What is saved reads back as the same tree.
  TZMIniFile saved("");
  root->SaveParameters("Status", &saved);
  TZMMaskObject again;
  again.LoadParameters("Status", &saved);
  const TreeShape back = ShapeOf(&again);
  if (back.nodes != loaded.nodes || back.stateSum != loaded.stateSum) fuzz::Fail("a saved tree does not load back whole");

  delete decoder;
  return 0;
}
