// Cost of the library locks: uncontended lock+unlock against std::mutex, and the CPU time a
// waiter spends while another thread holds the lock for a second.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "framework/tzmrwsync.h"
#include "framework/zelmar_critical_section.h"
#include "framework/zelmar_rwsync.h"

namespace {

void BM_StdMutex(benchmark::State& state) {
  std::mutex m;
  for (auto _ : state) {
    m.lock();
    m.unlock();
  }
}
BENCHMARK(BM_StdMutex);

void BM_CriticalSection(benchmark::State& state) {
  Zelmar::CriticalSection lock;
  for (auto _ : state) {
    lock.Lock(0);
    lock.Unlock();
  }
}
BENCHMARK(BM_CriticalSection);

void BM_RWSync(benchmark::State& state) {
  Zelmar::RWSync lock;
  for (auto _ : state) {
    lock.Lock(0);
    lock.Unlock();
  }
}
BENCHMARK(BM_RWSync);

void BM_RWSyncNested(benchmark::State& state) {
  Zelmar::RWSync lock;
  lock.Lock(0);
  for (auto _ : state) {
    lock.BeginRead(0);
    lock.EndRead();
  }
  lock.Unlock();
}
BENCHMARK(BM_RWSyncNested);

void BM_TZMRWSync(benchmark::State& state) {
  TZMRWSync lock;
  for (auto _ : state) {
    lock.BeginWrite();
    lock.EndWrite();
  }
}
BENCHMARK(BM_TZMRWSync);

double ThreadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
         usage.ru_stime.tv_usec / 1e3;
}

// The holder keeps the lock for one second; the figure is the waiter's own CPU time.
void BM_WaiterCpuOnHeldLock(benchmark::State& state) {
  double totalCpuMs = 0;
  for (auto _ : state) {
    TZMRWSync lock;
    std::atomic<bool> held{false};
    std::thread holder([&] {
      lock.BeginWrite();
      held = true;
      std::this_thread::sleep_for(std::chrono::seconds(1));
      lock.EndWrite();
    });
    while (!held) std::this_thread::yield();
    const double before = ThreadCpuMs();
    lock.BeginWrite();
    const double after = ThreadCpuMs();
    lock.EndWrite();
    holder.join();
    totalCpuMs += after - before;
  }
  state.counters["waiter_cpu_ms"] = totalCpuMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WaiterCpuOnHeldLock)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// glibc drops the bus lock from std::mutex while a process has one thread; every program of
// the suite runs several, so the comparison runs with a second thread parked for its duration.
// --single-thread runs without it, to show that case too.
int main(int argc, char** argv) {
  bool singleThread = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--single-thread") {
      singleThread = true;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  }
  std::mutex parkMutex;
  std::condition_variable parkCv;
  bool done = false;
  std::thread parked;
  if (!singleThread) {
    parked = std::thread([&] {
      std::unique_lock<std::mutex> hold(parkMutex);
      parkCv.wait(hold, [&] { return done; });
    });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (parked.joinable()) {
    {
      std::lock_guard<std::mutex> hold(parkMutex);
      done = true;
    }
    parkCv.notify_one();
    parked.join();
  }
  return 0;
}
