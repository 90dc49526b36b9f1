#pragma once
// Go to a position: the target and velocity edits, and the axis's present and target positions.
#include "drivers/manipulator/ui/tabstractmoveform.h"

class QGroupBox;
class QLabel;

class TMoveAbsoluteForm : public TAbstractMoveForm {
 public:
  explicit TMoveAbsoluteForm(QWidget* parent = nullptr);

  void SetAxis(Axis* axis) override;
  void ApplyParameters() override;
  void ApplyVelocity() override { SendVelocity(deVelocity); }
  void UpdateLimits() override;
  void LoadSettings(TZMAbstractIniFile* ini, const AnsiString& section) override;
  void SaveSettings(TZMAbstractIniFile* ini, const AnsiString& section) override;
  void TimerUpdateTimer() override;

  // The target edit's value becomes the axis's raw target (the shorter way on a rotary axis that
  // asks for it).
  void UpdateTarget();
  // The way from c to d on this axis's range; 0 without an axis.
  double ShorterDistance(double c, double d);

  QGroupBox* GroupAbsolute = nullptr;
  QGroupBox* GroupInfo = nullptr;
  TZMDoubleEdit* deTarget = nullptr;
  TZMDoubleEdit* deVelocity = nullptr;
  QLabel* labUnitPos = nullptr;
  QLabel* labUnitVelocity = nullptr;
  QLabel* lbCurrentPos = nullptr;
  QLabel* lbTargetPos = nullptr;
  QLabel* labUnitPosCurrent = nullptr;
  QLabel* labUnitTarget = nullptr;

 protected:
  void FormShow() override;
};
