// Time to decode one status word against a 64-mask tree: from the device's emit to the
// receiver's callback, with the previous result tree freed on the way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/tzminifile.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "statusdecoder/mask_bits.h"
#include "statusdecoder/tzmadvancedstatusdecoder.h"
#include "statusdecoder/tzmmaskobject.h"

namespace {

class Sink {
 public:
  Sink() { slot.SetCallback(&Sink::OnTree, this); }
  void OnTree(TZMObject* tree) { benchmark::DoNotOptimize(tree); }
  TZMSlot1<TZMObject*> slot;
};

TZMObject* Find(TZMObject* owner, const std::string& name) {
  auto* list = owner->GetContainedObjectList();
  for (int i = 0; i < list->Count(); ++i) {
    if (list->Get(i)->GetName() == name) return list->Get(i);
  }
  return nullptr;
}

// 64 masks: eight byte masks of the word, each with seven single-bit masks below it.
void BuildTree(TZMMaskObject* root) {
  root->SetName("Controller");
  for (int byte = 0; byte < 8; ++byte) {
    auto* group = new TZMMaskObject;
    group->SetName("Byte " + std::to_string(byte));
    group->SetMask(uint64_t{0xFF} << (8 * byte));
    root->ContainObject(group);
    for (int bit = 0; bit < 7; ++bit) {
      auto* node = new TZMMaskObject;
      node->SetName("Bit " + std::to_string(bit));
      node->SetMask(uint64_t{1} << bit);
      node->SetMaskLength(8);
      group->ContainObject(node);
    }
  }
}

// mode 0: random words (about half the masks match); 1: every mask matches; 2: none does.
void BM_DecodeWord(benchmark::State& state) {
  TZMAdvancedStatusDecoder decoder;
  BuildTree(dynamic_cast<TZMMaskObject*>(Find(&decoder, "MaskObject")));
  TZMSignal1<uint64_t> device;
  device.ConnectToObject(Find(&decoder, "Status"));
  Sink sink;
  Find(&decoder, "Status Tree")->ConnectToObject(&sink.slot);
  const int mode = static_cast<int>(state.range(0));
  uint64_t word = mode == 1 ? ~uint64_t{0} : mode == 2 ? 0 : 0x0123456789ABCDEFu;
  for (auto _ : state) {
    device.Emit(word);
    if (mode == 0) word = word * 6364136223846793005u + 1442695040888963407u;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeWord)->Arg(0)->Arg(1)->Arg(2);

// A decoder joined to a device signal and a receiver, for the wide trees below.
struct Rig {
  Rig() {
    root = dynamic_cast<TZMMaskObject*>(Find(&decoder, "MaskObject"));
    root->SetName("Controller");
    device.ConnectToObject(Find(&decoder, "Status"));
    Find(&decoder, "Status Tree")->ConnectToObject(&sink.slot);
  }
  TZMAdvancedStatusDecoder decoder;
  TZMMaskObject* root;
  TZMSignal1<uint64_t> device;
  Sink sink;
};

// One root with range(0) single-bit siblings (bit i % 64). mode 0: random words (about half
// the siblings match); 1: every sibling matches.
void BM_DecodeSiblings(benchmark::State& state) {
  Rig rig;
  const int siblings = static_cast<int>(state.range(0));
  for (int i = 0; i < siblings; ++i) {
    auto* node = new TZMMaskObject;
    node->SetName("Bit " + std::to_string(i));
    node->SetMask(uint64_t{1} << (i % 64));
    rig.root->ContainObject(node);
  }
  const bool all = state.range(1) == 1;
  uint64_t word = all ? ~uint64_t{0} : 0x0123456789ABCDEFu;
  for (auto _ : state) {
    rig.device.Emit(word);
    if (!all) word = word * 6364136223846793005u + 1442695040888963407u;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeSiblings)->Args({64, 0})->Args({4096, 0})->Args({4096, 1})->Unit(benchmark::kMicrosecond);

// The widest and largest tree a masks file may load: every level as wide as allowed, nodes up
// to the total limit, every mask matching the word; range(0) names every mask with that many
// bytes (0: short names), up to the longest a file may give.
void BM_DecodeAtLoadLimits(benchmark::State& state) {
  Rig rig;
  const std::string name(static_cast<size_t>(state.range(0)), 'n');
  int nodes = 0;
  std::vector<TZMMaskObject*> level{rig.root};
  while (nodes < TZMMaskObject::kMaxNodes && !level.empty()) {
    std::vector<TZMMaskObject*> next;
    for (TZMMaskObject* parent : level) {
      for (int i = 0; i < TZMMaskObject::kMaxChildren && nodes < TZMMaskObject::kMaxNodes; ++i, ++nodes) {
        auto* node = new TZMMaskObject;
        if (!name.empty()) node->SetName(name);
        parent->ContainObject(node);
        next.push_back(node);
      }
    }
    level.swap(next);
  }
  for (auto _ : state) rig.device.Emit(~uint64_t{0});
  state.counters["nodes"] = nodes;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAtLoadLimits)->Arg(0)->Arg(TZMMaskObject::kMaxNameLength)->Unit(benchmark::kMillisecond);

// Loading a masks file whose root's name is 16 MB: the store keeps 64 KiB of it and the mask
// 256 bytes, and the decoding of a word costs what it costs with any name.
void BM_LoadMasksFileWithHugeName(benchmark::State& state) {
  const std::string text = "[Status]\r\nName=" + std::string(16 << 20, 'n') + "\r\nContainedCount=0\r\n";
  for (auto _ : state) {
    TZMIniFile ini("");
    ini.LoadFromText(text);
    TZMMaskObject root;
    root.LoadParameters("Status", &ini);
    benchmark::DoNotOptimize(root.GetName().size());
  }
}
BENCHMARK(BM_LoadMasksFileWithHugeName)->Unit(benchmark::kMillisecond);

// Loading a masks file of range(0) masks under the root through the INI store.
void BM_LoadMasksFile(benchmark::State& state) {
  const int masks = static_cast<int>(state.range(0));
  const std::string path =
      (std::filesystem::temp_directory_path() / ("orvex-masks-" + std::to_string(::getpid()) + ".ini")).string();
  {
    std::ofstream out(path, std::ios::binary);
    out << "[Status]\r\nName=Controller\r\nStatusID=0\r\nMask=0xFFFFFFFFFFFFFFFF\r\nMaskLenght=64\r\n"
        << "ContainedCount=" << masks << "\r\n";
    for (int i = 0; i < masks; ++i) {
      out << "[Status" << i << "]\r\nName=Mask " << i << "\r\nStatusID=1\r\nMask=0x" << std::hex << (i % 64 + 1)
          << std::dec << "\r\nMaskLenght=64\r\nContainedCount=0\r\n";
    }
  }
  for (auto _ : state) {
    TZMIniFile ini(path);
    TZMMaskObject root;
    root.LoadParameters("Status", &ini);
    benchmark::DoNotOptimize(root.GetContainedObjectList()->Count());
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadMasksFile)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_PackBits(benchmark::State& state) {
  uint64_t word = 0x0123456789ABCDEFu;
  const uint64_t mask = 0xF0F0F0F00F0F0F0Fu;
  for (auto _ : state) {
    benchmark::DoNotOptimize(maskbits::PackBits(word, mask, 64));
    word += 0x9E3779B97F4A7C15u;
  }
}
BENCHMARK(BM_PackBits);

}  // namespace

BENCHMARK_MAIN();
