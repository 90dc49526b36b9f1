#pragma once
// A calibration strategy: drives one axis onto its reference limit switch and gives it its zero.
#include <atomic>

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

 protected:
  // The run begins: a stop or pause of the axis from now on ends it as failed.
  void BeginRun(Axis* axis);
  // The axis was stopped or paused since the run began (by the user, an outside program, or the
  // manipulator after a fault), and the run was not aborted. Whatever the controller shows after
  // a stop, the move it broke off did not reach its end.
  bool StoppedSinceBegin() const;

  std::atomic<Axis*> axis_{nullptr};
  std::atomic<bool> aborted_{false};

 private:
  std::atomic<Axis*> runAxis_{nullptr};
  std::atomic<unsigned> stopsAtBegin_{0};
};
