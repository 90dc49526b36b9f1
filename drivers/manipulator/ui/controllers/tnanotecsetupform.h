#pragma once
// The page of a controller behind the stepper library: the stepper page (whose ramps are shown
// and read back but not set here) plus encoder error correction and the behaviour at a limit
// switch.
#include "drivers/manipulator/core/axis/axis_codes.h"
#include "drivers/manipulator/ui/controllers/tsteppersetupform.h"

class TNanotecSetupForm : public TStepperSetupForm {
 public:
  explicit TNanotecSetupForm(QWidget* parent = nullptr);

  void ReadFromDevice() override;

  void rdBtnStopClick() { SendBehaviour(kLimitSwitchStop); }
  void rdBtnMoveClick() { SendBehaviour(kLimitSwitchSlow); }
  void ieWindowSizeAccess();
  void cboxEncoderClick();

  QGroupBox* gbBehaviour = nullptr;
  QRadioButton* rdBtnStop = nullptr;
  QRadioButton* rdBtnMove = nullptr;

 protected:
  void ShowPageValues(Axis& axis, MotorDriver* driver) override;

 private:
  // The page's own values read from the controller into the axis and the page (within the
  // read-back's use).
  motor_page::ReadBackCollector ReadOwnValues(MotorDriver& driver, Axis& axis);
  void SendBehaviour(int behaviour);
};
