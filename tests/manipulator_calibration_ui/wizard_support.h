/*
 * Gives the calibration tests short ways to open the window and reach into it. OpenCalibration
 * makes the window, binds it to a manipulator and hands the caller ownership. From its form Row
 * reaches one axis's panel. WizardOf starts from the axis instead, going through its motor driver
 * and that driver's calibration to the wizard, whose text Memo reads.
 */
#pragma once
// The calibration window and the dock wizard as the tests open and read them.
#include <memory>
#include <string>

#include <QTextEdit>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/calibration/calibration.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/calibration/calibration_windows.h"
#include "drivers/manipulator/ui/calibration/taxiscalibrationform.h"
#include "drivers/manipulator/ui/calibration/tdockcalibration.h"
#include "drivers/manipulator/ui/calibration/tmanipulatorcalibrationform.h"
#include "drivers/manipulator/ui/secondary_windows.h"

namespace calib_test {

inline constexpr const char* kDockKeys = "VisualAutoCalibration=1\nDockCalibration=1\n";

inline TAxisCalibrationForm* Row(TManipulatorCalibrationForm* window, int i) { return window->GetPanels()->Get(i); }

// The calibration window the factory makes, on the rig's manipulator, shown.
inline std::unique_ptr<ManipulatorCalibrationWindow> OpenCalibration(Manipulator* m) {
  std::unique_ptr<ManipulatorCalibrationWindow> window = SecondaryWindows::MakeCalibration(nullptr);
  window->SetManipulator(m);
  window->Form()->Show();
  return window;
}

inline std::string Memo(TDockCalibration* wizard) { return wizard->memTxt->toPlainText().toStdString(); }

inline TDockCalibration* WizardOf(Axis* axis) {
  // The cast gives null both when no wizard is set and when it is of another type, so callers need
  // one null check.
  auto* link = dynamic_cast<DockWizardLink*>(axis->GetMotorDriver()->GetCalibration()->GetDockWizard());
  return link != nullptr ? link->Form() : nullptr;
}

}  // namespace calib_test
