// 100,000 status words leave no memory behind: each result tree lives until the next one has
// been emitted. Live allocations are counted here; the sanitizer build's LeakSanitizer checks
// the same at exit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "decoder_test_support.h"
#include "statusdecoder/tzmadvancedstatusdecoder.h"

namespace {
std::atomic<long long> g_live{0};
}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

TEST(DecoderMemory, HundredThousandWordsLeaveNothingBehind) {
  auto* decoder = new TZMAdvancedStatusDecoder;
  auto* root = dynamic_cast<TZMMaskObject*>(sdtest::FindContained(decoder, "MaskObject"));
  ASSERT_NE(root, nullptr);
  for (int i = 0; i < 64; ++i) {
    auto* node = new TZMMaskObject;
    node->SetName("Bit " + std::to_string(i));
    node->SetMask(uint64_t{1} << i);
    root->ContainObject(node);
  }
  TZMSignal1<uint64_t> device;
  device.ConnectToObject(sdtest::FindContained(decoder, "Status"));
  sdtest::TreeReceiver receiver(false);
  sdtest::FindContained(decoder, "Status Tree")->ConnectToObject(receiver.Slot());

  uint64_t word = 0x9E3779B97F4A7C15u;
  device.Emit(word);
  const long long before = g_live.load();
  for (int i = 0; i < 100000; ++i) {
    word = word * 6364136223846793005u + 1442695040888963407u;
    device.Emit(word);
  }
  // One tree alive before and after; only the text of the newest tree may differ in size.
  const long long grown = g_live.load() - before;
  EXPECT_LT(grown, 8) << "live allocations grew by " << grown;
  EXPECT_EQ(receiver.Count(), 100001);
  EXPECT_EQ(receiver.Last().rfind("TZMAdvancedStatusDecoder(0)[", 0), 0u) << receiver.Last();
  delete decoder;
}

}  // namespace
