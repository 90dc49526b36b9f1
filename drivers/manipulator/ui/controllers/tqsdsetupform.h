#pragma once
// The QSD controller's page: the stepper page plus encoder ratio, limit-switch distances and
// velocity, counter size, protocol time-out, and a read-back of all of them.
#include "drivers/manipulator/ui/controllers/tsteppersetupform.h"

class TQSDSetupForm : public TStepperSetupForm {
 public:
  explicit TQSDSetupForm(QWidget* parent = nullptr);

  void ReadFromDevice() override;

  void btnNumeratorClick();
  void btnBackwardOffsetClick();
  void btnForwardOffsetClick();
  void btnVelocityLSClick();
  void btnClearStepsClick();
  void btnSetTimeOutClick();
  void cboxEncoderClick();
  void ieVelocityOffsetAccess();

  TZMIntegerEdit* ieNumerator = nullptr;
  TZMIntegerEdit* ieDenominator = nullptr;
  QPushButton* btnNumerator = nullptr;
  QGroupBox* gbOffset = nullptr;
  TZMDoubleEdit* ieBackwardOffset = nullptr;
  QLabel* lbBackwardUnit = nullptr;
  QPushButton* btnBackwardOffset = nullptr;
  TZMDoubleEdit* ieForwardOffset = nullptr;
  QLabel* lbForwardUnit = nullptr;
  QPushButton* btnForwardOffset = nullptr;
  TZMDoubleEdit* ieVelocityOffset = nullptr;
  QLabel* lbVelocityUnit = nullptr;
  QPushButton* btnVelocityLS = nullptr;
  TZMIntegerEdit* ieClearSteps = nullptr;
  QPushButton* btnClearSteps = nullptr;
  TZMIntegerEdit* ieTimeOut = nullptr;
  QPushButton* btnSetTimeOut = nullptr;

 protected:
  void ShowPageValues(Axis& axis, MotorDriver* driver) override;

 private:
  // The page's own values read from the controller into the axis and the page (within the
  // read-back's use).
  motor_page::ReadBackCollector ReadOwnValues(MotorDriver& driver, Axis& axis);
  // The limit-switch velocity in whole steps per second (a speed, by the axis's step rules), or
  // nothing when they do not fit.
  static std::optional<int> VelocityLSSteps(Axis& axis, double velocity);
};
