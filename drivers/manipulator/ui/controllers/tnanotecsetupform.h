#pragma once
// The page of a controller behind the stepper library: the common page (whose ramps are shown and
// read back but not set here) plus encoder window and error correction, steps per revolution,
// currents, the behaviour at a limit switch and the direction bits.
#include "drivers/manipulator/ui/controllers/tmotorsetupform.h"

class QCheckBox;
class QListWidget;

class TNanotecSetupForm : public TMotorSetupForm {
 public:
  explicit TNanotecSetupForm(QWidget* parent = nullptr);

  void UpdateLimits() override;
  void ReadFromDevice() override;
  void ShowValues() override;

  void rdBtnStopClick() { SendBehaviour(1); }
  void rdBtnMoveClick() { SendBehaviour(2); }
  void ieWindowSizeAccess();
  void btnWindowSizeClick();
  void cboxEncoderClick();
  void btnNormalCurrentClick();
  void btnMotionCurrentClick();
  void btnStepPerRevClick() { SendStepsPerRevolution(cbStepsPerRev); }
  void cbStepsPerRevChange() { StoreStepsPerRevolution(cbStepsPerRev); }
  void btnDirectionsClick() { SendDirections(checkListBoxDirection); }
  void checkListBoxDirectionClick() { StoreDirections(checkListBoxDirection); }

  QGroupBox* gbEncoder = nullptr;
  TZMDoubleEdit* ieWindowSize = nullptr;
  QLabel* lbWindowUnit = nullptr;
  QPushButton* btnWindowSize = nullptr;
  QCheckBox* cboxEncoder = nullptr;
  QGroupBox* gbSteps = nullptr;
  QComboBox* cbStepsPerRev = nullptr;
  QPushButton* btnStepPerRev = nullptr;
  QGroupBox* gbCurrent = nullptr;
  TZMDoubleEdit* ieNormalCurrent = nullptr;
  QPushButton* btnNormalCurrent = nullptr;
  TZMDoubleEdit* ieMotionCurrent = nullptr;
  QPushButton* btnMotionCurrent = nullptr;
  QGroupBox* gbBehaviour = nullptr;
  QRadioButton* rdBtnStop = nullptr;
  QRadioButton* rdBtnMove = nullptr;
  QListWidget* checkListBoxDirection = nullptr;
  QPushButton* btnDirections = nullptr;

 private:
  void ShowOwnValues();
  void ShowBehaviour(int behaviour);
  void SendBehaviour(int behaviour);
};
