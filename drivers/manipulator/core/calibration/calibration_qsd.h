#pragma once
// Calibration of a stepper axis (QSD and Nanotec controllers): a fast search for the backward
// limit switch, a slow approach onto it, the counters zeroed there, then the move to the
// configured distance from it.
#include "drivers/manipulator/core/calibration/auto_calibration.h"
#include "drivers/manipulator/core/kernel/timer.h"

class MotorDriver;

class CalibrationQSD : public AutoCalibration {
 public:
  void Run(int mode) override;
  void ReportStopped(Axis* axis) override;

  // Waits are counted in timer ticks of 10 ms.
  static constexpr int kStartTicks = 800;
  static constexpr int kSwitchTicks = 48000;
  static constexpr int kStopTicks = 12000;
  static constexpr int kRezeroTicks = 5000;

 private:
  void MoveToward(int kind);
  void WaitForStatus(int status, int ticks);
  void WaitForBackwardSwitch(int ticks);
  // Starts the limit of a wait for the controller's answer.
  void StartWait(int ticks);
  // The limit has passed and the axis thread has read the controller since the wait began (the
  // status it holds may be older than the command), or no read came for a long while after it.
  bool WaitRanOut() const;
  void BackOff();
  bool IsFailed(bool stopCounts);
  void RecoverDriver();
  void ZeroCounters();
  int Status();
  // The run has failed (a stop of the axis counts as a failure) or was aborted.
  bool Busy();
  // The final move ended, at rest, on the step the distance from the reference point rounds to,
  // give or take the end tolerance.
  bool ReachedDistance();
  // Steps a move may end off its target: one, or the controller's encoder window when it
  // positions by its encoder.
  double EndTolerance();

  // A wait whose axis thread reads nothing (paused, or its line gone) still ends this much later.
  static constexpr uint64_t kNoReadGraceMs = 30000;

  Timer timer_;
  unsigned readsAtWaitStart_ = 0;
  uint64_t noReadDeadlineMs_ = 0;  // the limit plus the grace
  Axis* axis_run_ = nullptr;
  MotorDriver* driver_ = nullptr;
  bool failed_ = false;
  bool zeroLost_ = false;  // the counters were set to 0 on the switch and the run has not yet ended well
  double distance_ = 0.0;  // from the reference point
  int blsCalibration_ = 0;
};
