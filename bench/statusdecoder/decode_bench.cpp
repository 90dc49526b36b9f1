// Time to decode one status word against a 64-mask tree: from the device's emit to the
// receiver's callback, with the previous result tree freed on the way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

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
