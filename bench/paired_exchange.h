#pragma once
// Two ways of doing one exchange, timed in turns on the same line so that the load of the
// machine weighs on both alike. Reports each way's median and tenth percentile of the wall time and the median of
// the calling thread's processor time, and their ratios.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

class PairedExchange {
 public:
  // `reference` and `subject` each run one exchange and return false when it failed.
  template <class Reference, class Subject>
  static void Run(benchmark::State& state, Reference reference, Subject subject) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> referenceUs, subjectUs, referenceCpuUs, subjectCpuUs;
    bool subjectFirst = false;
    for (auto _ : state) {
      double took[2] = {0, 0}, cpu[2] = {0, 0};
      for (int turn = 0; turn < 2; ++turn) {
        const bool isSubject = (turn == 0) == subjectFirst;
        const double cpuStart = ThreadCpuUs();
        const auto start = Clock::now();
        const bool ok = isSubject ? subject() : reference();
        took[isSubject ? 1 : 0] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        cpu[isSubject ? 1 : 0] = ThreadCpuUs() - cpuStart;
        if (!ok) {
          state.SkipWithError(isSubject ? "the exchange under test failed" : "the raw exchange failed");
          return;
        }
      }
      referenceUs.push_back(took[0]);
      subjectUs.push_back(took[1]);
      referenceCpuUs.push_back(cpu[0]);
      subjectCpuUs.push_back(cpu[1]);
      subjectFirst = !subjectFirst;  // neither way always runs on a line the other just woke
    }
    // The median, and the tenth percentile: the exchanges that found the machine free, which
    // tell the cost of the code apart from the waits for a processor.
    const double rawMedian = Quantile(&referenceUs, 0.5), stackMedian = Quantile(&subjectUs, 0.5);
    const double rawFast = Quantile(&referenceUs, 0.1), stackFast = Quantile(&subjectUs, 0.1);
    state.counters["raw_us"] = rawMedian;
    state.counters["stack_us"] = stackMedian;
    state.counters["stack_over_raw"] = rawMedian > 0 ? stackMedian / rawMedian : 0;
    state.counters["raw_p10_us"] = rawFast;
    state.counters["stack_p10_us"] = stackFast;
    state.counters["p10_stack_over_raw"] = rawFast > 0 ? stackFast / rawFast : 0;
    // Processor time of the calling thread alone: what the code costs, whatever the load.
    const double rawCpu = Quantile(&referenceCpuUs, 0.5), stackCpu = Quantile(&subjectCpuUs, 0.5);
    state.counters["raw_cpu_us"] = rawCpu;
    state.counters["stack_cpu_us"] = stackCpu;
    state.counters["cpu_stack_over_raw"] = rawCpu > 0 ? stackCpu / rawCpu : 0;
  }

 private:
  static double ThreadCpuUs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
  }

  static double Quantile(std::vector<double>* samples, double q) {
    if (samples->empty()) return 0;
    auto at = samples->begin() + static_cast<std::ptrdiff_t>(static_cast<double>(samples->size() - 1) * q);
    std::nth_element(samples->begin(), at, samples->end());
    return *at;
  }
};
