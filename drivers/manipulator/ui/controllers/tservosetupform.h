#pragma once
// The page of a servo axis behind a PLC: the common page plus the PLC kind and link, and the
// servo's pulses per motor revolution.
#include "drivers/manipulator/ui/controllers/tmotorsetupform.h"

class TServoSetupForm : public TMotorSetupForm {
 public:
  explicit TServoSetupForm(QWidget* parent = nullptr);

  void ReadFromDevice() override;
  void ShowValues() override;

  void iePulseAccess();
  void btnStepPerRevClick();
  // Any of the four PLC buttons.
  void PlcTypeClick();

  QGroupBox* grBoxPlc = nullptr;
  QWidget* pnlPlcType = nullptr;
  QLabel* lbPlcType = nullptr;
  QRadioButton* rBtnPLC_Q = nullptr;
  QRadioButton* rBtnPLC_FX = nullptr;
  QWidget* pnlLink = nullptr;
  QLabel* lbLink = nullptr;
  QRadioButton* rBtnCOM = nullptr;
  QRadioButton* rBtnTCP = nullptr;
  QGroupBox* grBoxPulses = nullptr;
  QLabel* labSteps = nullptr;
  TZMIntegerEdit* iePulse = nullptr;
  QPushButton* btnStepPerRev = nullptr;
};
