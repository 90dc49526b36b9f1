#pragma once
// The time shown by the continuous move form: the time of day while the axis is idle, the time
// run so far during an untimed run, the time left during a timed one (which it ends). Pauses do
// not count. Run times come from the monotonic clock, so a change of the wall clock cannot
// shorten or stretch a run.
#include <cstdint>
#include <functional>
#include <string>

class ContinuousRunTimer {
 public:
  // What the axis is doing at one tick.
  struct AxisView {
    int state = 0;       // axis state (1 moving, 7 no communication ...)
    bool paused = false;
    bool decelerating = false;
  };
  struct Tick {
    std::string label;      // the time to show; empty leaves the shown text as it is
    bool stopAxis = false;  // a timed run has used up its time
  };

  // One tick. nowMs: the monotonic clock; timeOfDaySeconds: seconds since local midnight;
  // afterPause: called once, when the axis is found idle right after a pause ended, to wait for it
  // to get going again (it answers the state then).
  Tick Update(const AxisView& axis, uint64_t nowMs, double timeOfDaySeconds, bool timed, uint32_t runSeconds,
              const std::function<int()>& afterPause);

 private:
  uint64_t endMs_ = 0;        // timed: when the run ends; untimed: when it started
  uint64_t pausedTotalMs_ = 0;
  uint64_t pauseStartMs_ = 0;
  bool wasPaused_ = false;
  bool countdownOver_ = false;
};
