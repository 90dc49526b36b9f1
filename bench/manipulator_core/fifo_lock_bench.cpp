// Cost of the first-come-first-served locks: the uncontended path every QSD command takes, and a
// hand-off between threads as when several axes share one serial port.
#include <benchmark/benchmark.h>

#include "drivers/manipulator/core/kernel/queued_critical_section.h"
#include "drivers/manipulator/core/kernel/section_critical.h"
#include "framework/zelmar_rwsync.h"

namespace {

void BM_QueuedCriticalSectionUncontended(benchmark::State& state) {
  Zelmar::QueuedCriticalSection lock;
  for (auto _ : state) {
    lock.Lock(0);
    lock.Unlock();
  }
}
BENCHMARK(BM_QueuedCriticalSectionUncontended);

void BM_SectionCriticalUncontended(benchmark::State& state) {
  SectionCritical* section = SectionCritical::GetInstance();
  for (auto _ : state) {
    section->Enter();
    section->Leave();
  }
}
BENCHMARK(BM_SectionCriticalUncontended);

// For comparison: the re-entrant object lock of every axis.
void BM_RWSyncUncontended(benchmark::State& state) {
  Zelmar::RWSync lock;
  for (auto _ : state) {
    lock.Lock(0);
    lock.Unlock();
  }
}
BENCHMARK(BM_RWSyncUncontended);

Zelmar::QueuedCriticalSection g_shared;

void BM_QueuedCriticalSectionContended(benchmark::State& state) {
  int64_t counter = 0;
  for (auto _ : state) {
    g_shared.Lock(0);
    benchmark::DoNotOptimize(++counter);
    g_shared.Unlock();
  }
}
BENCHMARK(BM_QueuedCriticalSectionContended)->Threads(2)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
