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
  std::atomic<Axis*> axis_{nullptr};
  std::atomic<bool> aborted_{false};
};
