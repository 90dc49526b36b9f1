#pragma once
// A calibration strategy: drives one axis onto its reference limit switch and gives it its zero.
#include <atomic>
#include <cstdint>

#include "drivers/manipulator/core/axis/stops_and_starts.h"

class Axis;

class AutoCalibration {
 public:
  virtual ~AutoCalibration() = default;
  virtual void SetAxis(Axis* axis) { axis_.store(axis); }
  // One calibration of the stored axis, on the calling thread (mode 1 standard, 2 base).
  virtual void Run(int mode) = 0;
  // Stops the axis and makes the run end at its next check; runs on the caller's thread.
  virtual void Abort();
  bool IsAborted() const { return aborted_.load(); }
  // The next run was asked at this stop number (the runner's request): it begins from there.
  void AskedAt(StopNumber askedAt);
  // A stop of the axis ended the run before it began (while it waited for the axis's settings):
  // the axis loses its calibration and the run's failure message says so, as for a stop later on.
  virtual void ReportStopped(Axis* axis) = 0;

 protected:
  // The run begins: a stop or pause of the axis from now on ends it as failed; from the stop number
  // of its request on when the runner gave one (AskedAt), else from now on.
  void BeginRun(Axis* axis);
  // What the run's starts carry: the stop number it began at.
  MoveAsk RunAsk() const { return MoveAsk(stopSinceBegin_.load()); }
  // The axis was stopped or paused since the run began (by the user, an outside program, or the
  // manipulator after a fault), before any abort of the run (an abort's own stop is no failure). Whatever the controller shows after
  // a stop, the move it broke off did not reach its end.
  bool StoppedSinceBegin() const;

  std::atomic<Axis*> axis_{nullptr};
  std::atomic<bool> aborted_{false};

 private:
  std::atomic<Axis*> runAxis_{nullptr};
  std::atomic<uint64_t> stopSinceBegin_{0};  // the latest stop numbered before the run
  std::atomic<bool> asked_{false};           // AskedAt gave the next run its number
  std::atomic<StopNumber> askedAt_{0};
  std::atomic<StopNumber> stopBeforeAbort_{0};  // the run's axis's last stop when the abort came
};
