/*
 * Moves the axis to the position typed into the target edit. The edit holds a position as shown to
 * the user, while the axis takes a raw target, so UpdateTarget converts between the two from the
 * present position. That happens when the edit is accepted and again in ApplyParameters just
 * before a start. The timer's tick shows the present and target positions and locks the edits
 * during a move.
 */
#include "drivers/manipulator/ui/tmoveabsoluteform.h"

#include <QHBoxLayout>
#include <QTimer>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/ui/move_arithmetic.h"
#include "drivers/manipulator/ui/move_form_layout.h"
#include "framework/tzmabstractinifile.h"
#include "platform/runtime_text.h"

TMoveAbsoluteForm::TMoveAbsoluteForm(QWidget* parent) : TAbstractMoveForm(parent) {
  typeName_ = TypeNameOf(kAbsolute);
  SetCaption("Absolut Move");
  setFixedSize(333, 85);
  using namespace move_form_layout;
  QGridLayout* g = nullptr;
  GroupAbsolute = Group(this, "Absolute", &g);
  deTarget = ValueEdit(GroupAbsolute);
  deVelocity = ValueEdit(GroupAbsolute);
  labUnitPos = Row(g, 0, "Position:", deTarget, GroupAbsolute);
  labUnitVelocity = Row(g, 1, "Velocity:", deVelocity, GroupAbsolute);
  QGridLayout* info = nullptr;
  GroupInfo = Group(this, "Info", &info);
  lbCurrentPos = new QLabel("0.000", GroupInfo);
  lbTargetPos = new QLabel("0.000", GroupInfo);
  labUnitPosCurrent = Row(info, 0, "Current pos:", lbCurrentPos, GroupInfo);
  labUnitTarget = Row(info, 1, "Target pos:", lbTargetPos, GroupInfo);
  SideBySide(this, GroupAbsolute, GroupInfo);
  deTarget->OnAccess = [this](QObject*) { UpdateTarget(); };
  deVelocity->OnAccess = [this](QObject*) { ApplyVelocity(); };
}

void TMoveAbsoluteForm::SetAxis(Axis* axis) {
  TAbstractMoveForm::SetAxis(axis);
  if (axis_ == nullptr) return;
  ShowUnits({labUnitPos, labUnitPosCurrent, labUnitTarget}, {labUnitVelocity});
  UpdateLimits();
}

void TMoveAbsoluteForm::UpdateLimits() {
  if (axis_ == nullptr) return;
  SetVelocityLimits(deVelocity);
  deTarget->SetMinimum(axis_->GetMinPosition());
  deTarget->SetMaximum(axis_->GetMaxPosition());
  deTarget->SetValue(deTarget->GetValue());
}

double TMoveAbsoluteForm::ShorterDistance(double c, double d) {
  if (axis_ == nullptr) return 0.0;
  return MoveArithmetic::ShorterDistance(c, d, axis_->GetMinPosition(), axis_->GetMaxPosition());
}

void TMoveAbsoluteForm::UpdateTarget() {
  if (axis_ == nullptr) return;
  const double t = deTarget->GetValue();
  const double r = axis_->GetPosition(true);
  const double p = axis_->GetPosition(false);
  // The shorter way needs both the axis's setting and a rotary axis; any other axis goes straight
  // to the target.
  const bool shorter = axis_->GetShorterRoad() && dynamic_cast<RotatoricAxis*>(axis_) != nullptr;
  // The difference between target and shown position is added to the raw position. With raw 12,
  // shown 2 and target 5, the plain way gives 12 + 5 - 2 = 15.
  const double target = shorter ? r + ShorterDistance(p, t) : r + t - p;
  axis_->SetTargetPosition(target);
  axis_->SetSavedTarget(target);
}

void TMoveAbsoluteForm::ApplyParameters() {
  if (axis_ == nullptr) return;
  // The target is worked out again because it depends on the present position, which may have
  // changed since the edit was accepted.
  UpdateTarget();
  ApplyVelocity();
  axis_->SetContinuousMove(false);
}

void TMoveAbsoluteForm::FormShow() {
  if (axis_ != nullptr) {
    // Only the axis's targets are zeroed, not the edit; ApplyParameters sets them from the edit
    // before a move.
    axis_->SetTargetPosition(0.0);
    axis_->SetSavedTarget(0.0);
    axis_->SetContinuousMove(false);
  }
  TimerUpdate->start();
}

void TMoveAbsoluteForm::TimerUpdateTimer() {
  if (axis_ == nullptr) return;
  lbCurrentPos->setText(QString::fromStdString(platform::FormatFloat("0.000", axis_->GetPosition(false))));
  lbTargetPos->setText(QString::fromStdString(platform::FormatFloat("0.000", axis_->GetTargetPosition(false))));
  ShowAxisVelocity(deVelocity);
  ApplyEditLock({deTarget, deVelocity}, deVelocity);
}

void TMoveAbsoluteForm::LoadSettings(TZMAbstractIniFile* ini, const AnsiString& section) {
  // For this form the "Distance" key holds the target position, not a length of travel.
  LoadDistanceAndVelocity(ini, section, deTarget, deVelocity);
}

void TMoveAbsoluteForm::SaveSettings(TZMAbstractIniFile* ini, const AnsiString& section) {
  SaveDistanceAndVelocity(ini, section, deTarget, deVelocity);
}
