#pragma once
// Move by a distance: the distance (limited to what the axis's range or counter allows) and the
// velocity, with the option to clear the distance once the move is done.
#include "drivers/manipulator/ui/tabstractmoveform.h"

class QCheckBox;
class QGroupBox;
class QLabel;

class TMoveRelativeForm : public TAbstractMoveForm {
 public:
  explicit TMoveRelativeForm(QWidget* parent = nullptr);

  int TypeNumber() const override { return kRelative; }
  void SetAxis(Axis* axis) override;
  void ApplyParameters() override;
  void ApplyVelocity() override { SendVelocity(deVelocity); }
  void UpdateLimits() override;
  void LoadSettings(TZMAbstractIniFile* ini, const AnsiString& section) override;
  void SaveSettings(TZMAbstractIniFile* ini, const AnsiString& section) override;
  void TimerUpdateTimer() override;

  // The target as shown: the folded target plus the backlash overshoot of the coming move.
  double GetDisplayTarget();
  double GetBacklashOvershoot();
  int64_t CounterRangeUnits();
  void UpdateDistanceLimits();
  // True once, on the first tick at rest after a move.
  bool IsMoveJustFinished();

  QGroupBox* GroupRelative = nullptr;
  QGroupBox* GroupInfo = nullptr;
  TZMDoubleEdit* deDistance = nullptr;
  TZMDoubleEdit* deVelocity = nullptr;
  QLabel* lbDistanceUnit = nullptr;
  QLabel* lbVelocityUnit = nullptr;
  QCheckBox* cboxClearDistance = nullptr;
  QLabel* lbCurrentPos = nullptr;
  QLabel* lbTargetPos = nullptr;
  QLabel* lbCurrPositionUnit = nullptr;
  QLabel* lbTargetPosUnit = nullptr;

 protected:
  void FormShow() override;

 private:
  void DistanceAccess();
  void ShowTarget();

  double lastDistance_ = 0.0;
  bool sawMotion_ = false;
};
