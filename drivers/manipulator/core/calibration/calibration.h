#pragma once
// The calibration runner of one motor driver: carries out one calibration request at a time on a
// thread of its own with the strategy the request names.
#include <atomic>
#include <memory>

#include "drivers/manipulator/core/calibration/auto_calibration.h"
#include "drivers/manipulator/core/kernel/zelmar_thread.h"

class Axis;
class CalibrationQSD;

class Calibration : public Zelmar::Thread {
 public:
  Calibration();
  ~Calibration() override;

  void SetAxis(Axis* axis);
  // The entry of a calibration request (1 and 4 stepper standard and base; the servo requests and
  // 7, the docking wizard, are not run by this runner). Refusals are told in a message box.
  void Start(int request);
  void Select(int request);
  void StopAndWait();
  int GetMode() const { return mode_.load(); }
  AutoCalibration* GetCurrentStrategy() const { return current_.load(); }

 protected:
  void Poll() override;

 private:
  std::atomic<Axis*> axis_{nullptr};
  std::atomic<int> mode_{-1};
  std::atomic<AutoCalibration*> current_{nullptr};
  std::unique_ptr<CalibrationQSD> qsd_;
};
