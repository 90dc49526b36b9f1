// How long the deletion of a driver waits for the group stops that use it: one stop's try is on the
// line (a controller that does not answer: one time-out, 20 ms here) and N more stops of the same
// axis wait behind it. The deletion waits for the try under way; what it costs beyond that is what
// the queued stops still send.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/axis/stop_together.h"
#include "drivers/manipulator/core/motors/motor_driver.h"

namespace {

constexpr auto kTimeOut = std::chrono::milliseconds(20);

// A controller that answers nothing: each stop's try costs one time-out.
class SilentDriver : public MotorDriver {
 public:
  int Start() override { return kNoAnswer; }
  int StartContinuous() override { return kNoAnswer; }
  void Calibrate(int) override {}
  int Stop(bool plain) override { return StopOnce(plain); }
  int StopOnce(bool) override {
    ++tries;
    std::this_thread::sleep_for(kTimeOut);
    return kNoAnswer;
  }
  int ReadStatus(int*, int*, int*) override { return kNoAnswer; }
  int SetSteps(int) override { return kNoAnswer; }
  int GetSteps(int*) override { return kNoAnswer; }
  AnsiString TypeName() override { return "Silent"; }
  static inline std::atomic<int> tries{0};
};

void BM_DriverDeletedBehindQueuedStops(benchmark::State& state) {
  const int queued = static_cast<int>(state.range(0));
  LinearAxis axis;
  axis.SetMotorDriver(new SilentDriver, MotorDriver::kQSD);
  axis.StopPolling();
  for (auto _ : state) {
    SilentDriver::tries = 0;
    const uint64_t stopsBefore = Axis::LatestStop();
    std::vector<std::thread> stops;
    stops.emplace_back([&axis] { StopTogether::Stop({&axis}, false); });
    while (SilentDriver::tries.load() == 0) std::this_thread::yield();  // the first try is on the line
    for (int i = 0; i < queued; ++i) stops.emplace_back([&axis] { StopTogether::Stop({&axis}, false); });
    while (axis.GetLastStop() - stopsBefore < static_cast<uint64_t>(queued + 1)) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    axis.SetMotorDriver(new SilentDriver, MotorDriver::kQSD);  // deletes the driver the stops use
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    axis.StopPolling();
    for (std::thread& t : stops) t.join();
  }
}
BENCHMARK(BM_DriverDeletedBehindQueuedStops)->Arg(0)->Arg(3)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
