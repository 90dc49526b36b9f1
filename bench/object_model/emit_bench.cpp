// One emit to one synchronous receiver: our signal and slot against a Qt direct connection.
#include <benchmark/benchmark.h>

#include "bench/object_model/qt_counter.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"

namespace {

struct Sum {
  // 64 bits wide because the running total 1 + 2 + ... + n passes the 32-bit int limit at n =
  // 65536, where it is 2147516416.
  long long sum = 0;
  void On(int v) { sum += v; }
};

void BM_TZMSignalEmitToSyncSlot(benchmark::State& state) {
  TZMSignal1<int> signal;
  TZMSlot1<int> slot;
  Sum s;
  slot.SetCallback(&Sum::On, &s);
  signal.ConnectToObject(&slot);
  int v = 0;
  for (auto _ : state) signal.Emit(++v);
  // Reading the total after the loop keeps the compiler from dropping the additions as unused
  // work.
  benchmark::DoNotOptimize(s.sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TZMSignalEmitToSyncSlot);

void BM_QtDirectSignalSlot(benchmark::State& state) {
  QtEmitter emitter;
  QtReceiver receiver;
  // A direct connection runs OnValue inside the emit on the calling thread, so no event loop is
  // needed.
  QObject::connect(&emitter, &QtEmitter::valueChanged, &receiver, &QtReceiver::OnValue, Qt::DirectConnection);
  int v = 0;
  for (auto _ : state) emitter.Emit(++v);
  benchmark::DoNotOptimize(receiver.sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QtDirectSignalSlot);

// Calls the slot with no signal in front, so the gap to BM_TZMSignalEmitToSyncSlot is the signal's
// share.
void BM_TZMSlotCallOnly(benchmark::State& state) {
  TZMSlot1<int> slot;
  Sum s;
  slot.SetCallback(&Sum::On, &s);
  int v = 0;
  for (auto _ : state) slot.Call(++v);
  benchmark::DoNotOptimize(s.sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TZMSlotCallOnly);

}  // namespace

BENCHMARK_MAIN();
