/*
 * Works out at each tick which time to show and whether a timed run must stop. Idle ticks keep
 * resetting endMs_, so the last one before a move fixes the start or end of the run, and paused
 * time is gathered in pausedTotalMs_ to be left out.
 */
#include "drivers/manipulator/ui/continuous_run_timer.h"

#include "drivers/manipulator/ui/move_arithmetic.h"

namespace {
constexpr int kMoving = 1;
constexpr int kNoCommunication = 7;
}  // namespace

ContinuousRunTimer::Tick ContinuousRunTimer::Update(const AxisView& axis, uint64_t nowMs, double timeOfDaySeconds,
                                                    bool timed, uint32_t runSeconds,
                                                    const std::function<int()>& afterPause) {
  Tick tick;
  if (axis.paused && !wasPaused_) pauseStartMs_ = nowMs;
  if (!axis.paused && wasPaused_) pausedTotalMs_ += nowMs - pauseStartMs_;
  if (axis.state != kMoving && axis.state != kNoCommunication && !axis.paused) {
    // Idle: a new run starts from here, unless the axis was only resuming from its pause.
    bool resumed = false;
    if (wasPaused_ && afterPause) resumed = afterPause() == kMoving;
    if (!resumed) {
      endMs_ = timed ? nowMs + uint64_t(runSeconds) * 1000 : nowMs;
      tick.label = MoveArithmetic::FormatElapsed(timeOfDaySeconds, true);
      pausedTotalMs_ = 0;
      countdownOver_ = false;
    }
  }
  wasPaused_ = axis.paused;
  if (axis.state == kMoving && !axis.paused) {
    if (!timed) {
      const double ran = (double(nowMs) - double(endMs_) - double(pausedTotalMs_)) / 1000.0;
      tick.label = MoveArithmetic::FormatElapsed(ran, false);
    } else {
      // A 60 s run set at 10000 ms has endMs_ 70000; at 40000 ms, after 5000 ms of pause, 35 s are
      // left.
      const double left = (double(endMs_) - double(nowMs) + double(pausedTotalMs_)) / 1000.0;
      // The countdown freezes at 0:0:0; the run ends once its time is really over.
      if (!countdownOver_) {
        tick.label = MoveArithmetic::FormatElapsed(left, false);
        countdownOver_ = left <= 0;
      }
      // Not asked again while the axis is already slowing down.
      tick.stopAxis = left < 0 && !axis.decelerating;
    }
  }
  return tick;
}
