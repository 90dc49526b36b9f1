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
  void ShowPageValues() override;

 private:
  // The page's own values read from the controller into the axis and the page (under a use).
  motor_page::ReadBackCollector ReadOwnValues();
  // The steps of a limit-switch velocity, or nothing after the message that they do not fit.
  std::optional<int> VelocityLSSteps(double velocity);
};
