#pragma once
// Run at a velocity in one direction, for as long as the axis is not stopped or, with
// "Continous" ticked, for the time set.
#include "drivers/manipulator/ui/continuous_run_timer.h"
#include "drivers/manipulator/ui/tabstractmoveform.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class TZMTimeEdit;

class TMoveContinousForm : public TAbstractMoveForm {
 public:
  explicit TMoveContinousForm(QWidget* parent = nullptr);

  int TypeNumber() const override { return kContinuous; }
  void SetAxis(Axis* axis) override;
  void ApplyParameters() override;
  void ApplyVelocity() override { SendVelocity(deVelocity); }
  void UpdateLimits() override { SetVelocityLimits(deVelocity); }
  void LoadSettings(TZMAbstractIniFile* ini, const AnsiString& section) override;
  void SaveSettings(TZMAbstractIniFile* ini, const AnsiString& section) override;
  void TimerUpdateTimer() override;

  // The run time set, in seconds.
  uint32_t GetRunTime() const;
  void UpdateTiming();

  QGroupBox* GroupContinuous = nullptr;
  QGroupBox* GroupInfo = nullptr;
  TZMTimeEdit* DateTime = nullptr;
  TZMDoubleEdit* deVelocity = nullptr;
  QLabel* lbCurrentVelocityUnit2 = nullptr;
  QRadioButton* rdBtnCCW = nullptr;
  QRadioButton* rdBtnCW = nullptr;
  QCheckBox* chckBoxContinous = nullptr;
  QLabel* lbCurrentPos = nullptr;
  QLabel* lbCurrentVelocity = nullptr;
  QLabel* lbTime = nullptr;
  QLabel* lbCurrentPosUnit = nullptr;
  QLabel* lbCurrentVelocityUnit = nullptr;

 protected:
  void FormShow() override;

 private:
  void ApplyDirection();
  void TimedClick();

  bool timed_ = false;
  ContinuousRunTimer runTimer_;
};
