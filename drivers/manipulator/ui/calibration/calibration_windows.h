#pragma once
// Installs the calibration window (for the main window and the object interface) and the
// sample-transfer wizard (for the calibration runners' dock requests).
#include <memory>

#include "drivers/manipulator/core/calibration/calibration.h"

class TDockCalibration;

// The wizard as a calibration runner holds it. Its window lives on the GUI thread and is made
// there on the first start; a start asked for on another thread (a host's) is carried to the GUI
// thread, and the caller does not wait for it.
class DockWizardLink : public DockCalibrationWizard {
 public:
  DockWizardLink();
  ~DockWizardLink() override;

  void SetAxis(Axis* axis) override;
  void StartCalibration() override;
  bool IsRunning() override;
  // The window, once a start has made it (GUI thread).
  TDockCalibration* Form() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

class CalibrationWindows {
 public:
  static void Register();
};
