// Queued delivery: a worker thread emits to a slot owned by a form; the GUI thread drains it.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/tabstractform.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "platform/gui_thread.h"

namespace {

struct Counter {
  long long delivered = 0;
  void On(int) { ++delivered; }
};

void BM_QueuedDeliveryWorkerToForm(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  TZMSignal1<int> signal;
  TAbstractForm form;
  Counter counter;
  auto* slot = new TZMSlot1<int>();
  slot->SetCallback(&Counter::On, &counter);
  form.ContainObject(slot);
  form.GetHandle();
  signal.ConnectToObject(slot);
  for (auto _ : state) {
    const long long target = counter.delivered + batch;
    std::thread worker([&] {
      for (int i = 0; i < batch; ++i) signal.Emit(i);
    });
    platform::WaitServingEvents([&] { return counter.delivered >= target; }, std::chrono::seconds(60));
    worker.join();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_QueuedDeliveryWorkerToForm)->Arg(100)->Arg(10000)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::EnsureGuiThread();  // this program's main thread is the GUI thread
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
