#pragma once
// The QSD controller's page: the common page plus encoder ratio and window, currents, limit-switch
// distances and velocity, steps per revolution, counter size, protocol time-out and direction bits.
#include "drivers/manipulator/ui/controllers/tmotorsetupform.h"

class QCheckBox;
class QListWidget;

class TQSDSetupForm : public TMotorSetupForm {
 public:
  explicit TQSDSetupForm(QWidget* parent = nullptr);

  void UpdateLimits() override;
  void ReadFromDevice() override;
  void ShowValues() override;

  void btnNumeratorClick();
  void btnWindowSizeClick();
  void btnNormalCurrentClick();
  void btnMotionCurrentClick();
  void btnBackwardOffsetClick();
  void btnFowrwardOffsetClick();
  void btnVelocityLSClick();
  void btnStepPerRevClick();
  void btnClearStepsClick();
  void btnDirectionsClick();
  void btnSetTimeOutClick();
  void cboxEncoderClick();
  void cbStepsPerRevChange();
  void checkListBoxDirectionClick();

  QGroupBox* gbEncoder = nullptr;
  TZMIntegerEdit* ieNumerator = nullptr;
  TZMIntegerEdit* ieDenominator = nullptr;
  QPushButton* btnNumerator = nullptr;
  TZMDoubleEdit* ieWindowSize = nullptr;
  QLabel* lbWindowUnit = nullptr;
  QPushButton* btnWindowSize = nullptr;
  QCheckBox* cboxEncoder = nullptr;
  QGroupBox* gbCurrent = nullptr;
  TZMDoubleEdit* ieNormalCurrent = nullptr;
  QPushButton* btnNormalCurrent = nullptr;
  TZMDoubleEdit* ieMotionCurrent = nullptr;
  QPushButton* btnMotionCurrent = nullptr;
  QGroupBox* gbOffset = nullptr;
  TZMDoubleEdit* ieBackwardOffset = nullptr;
  QLabel* lbBackwardUnit = nullptr;
  QPushButton* btnBackwardOffset = nullptr;
  TZMDoubleEdit* ieForwardOffset = nullptr;
  QLabel* lbForwardUnit = nullptr;
  QPushButton* btnFowrwardOffset = nullptr;
  TZMDoubleEdit* ieVelocityOffset = nullptr;
  QLabel* lbVelocityUnit = nullptr;
  QPushButton* btnVelocityLS = nullptr;
  QGroupBox* gbSteps = nullptr;
  QComboBox* cbStepsPerRev = nullptr;
  QPushButton* btnStepPerRev = nullptr;
  TZMIntegerEdit* ieClearSteps = nullptr;
  QPushButton* btnClearSteps = nullptr;
  TZMIntegerEdit* ieTimeOut = nullptr;
  QPushButton* btnSetTimeOut = nullptr;
  QListWidget* checkListBoxDirection = nullptr;
  QPushButton* btnDirections = nullptr;

 private:
  // The page's own values from the axis (events off).
  void ShowOwnValues();
  // The steps of a limit-switch velocity, or nothing after the message that they do not fit.
  std::optional<int> VelocityLSSteps(double velocity);
};
