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

  QGroupBox* grBoxComm = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* Label7 = nullptr;
  QRadioButton* rBtnPLC_Q = nullptr;
  QRadioButton* rBtnPLC_FX = nullptr;
  QWidget* Panel2 = nullptr;
  QLabel* Label6 = nullptr;
  QRadioButton* rBtnCOM = nullptr;
  QRadioButton* rBtnTCP = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* labSteps = nullptr;
  TZMIntegerEdit* iePulse = nullptr;
  QPushButton* btnStepPerRev = nullptr;
};
