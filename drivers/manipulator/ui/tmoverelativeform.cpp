/*
 * Turns a distance into an absolute target on the axis by adding it to the position read with
 * GetPosition(true). The target is set when the form is shown, when the distance edit reports
 * access, and again by ApplyParameters, which also sends the velocity and switches continuous
 * motion off. Timer ticks refresh the position, adjust the distance limits and watch for the end
 * of a move, which prepares the display for the next one. Steps that need an axis are skipped, or
 * give a fallback value, until one is set.
 */
#include "drivers/manipulator/ui/tmoverelativeform.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QTimer>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/core/axis/travel_rules.h"
#include "drivers/manipulator/ui/move_arithmetic.h"
#include "drivers/manipulator/ui/move_form_layout.h"
#include "framework/tzmabstractinifile.h"
#include "platform/runtime_text.h"

namespace {
// Positions and distances are worked in the three decimals the form shows.
double ToShownDecimals(double x) { return MoveArithmetic::TruncateDecimals(x, 3); }
}  // namespace

TMoveRelativeForm::TMoveRelativeForm(QWidget* parent) : TAbstractMoveForm(parent) {
  typeName_ = TypeNameOf(kRelative);
  SetCaption("Move Relative");
  setFixedSize(333, 85);
  using namespace move_form_layout;
  QGridLayout* g = nullptr;
  GroupRelative = Group(this, "Relative", &g);
  deDistance = ValueEdit(GroupRelative);
  // Wide opening limits, in force until UpdateDistanceLimits replaces them with ones worked out
  // from the axis.
  deDistance->SetMinimum(-1e9);
  deDistance->SetMaximum(1e9);
  deDistance->SetValue(0.0);
  deVelocity = ValueEdit(GroupRelative);
  lbDistanceUnit = Row(g, 0, "Distance:", deDistance, GroupRelative);
  lbVelocityUnit = Row(g, 1, "Velocity:", deVelocity, GroupRelative);
  cboxClearDistance = new QCheckBox("Clear distance after motion", GroupRelative);
  g->addWidget(cboxClearDistance, 2, 0, 1, 3);
  QGridLayout* info = nullptr;
  GroupInfo = Group(this, "Info", &info);
  lbCurrentPos = new QLabel("0.000", GroupInfo);
  lbTargetPos = new QLabel("0.000", GroupInfo);
  lbCurrPositionUnit = Row(info, 0, "Current pos:", lbCurrentPos, GroupInfo);
  lbTargetPosUnit = Row(info, 1, "Target pos:", lbTargetPos, GroupInfo);
  SideBySide(this, GroupRelative, GroupInfo);
  deDistance->OnAccess = [this](QObject*) { DistanceAccess(); };
  deVelocity->OnAccess = [this](QObject*) { ApplyVelocity(); };
  // Also when code sets the box, as a click would.
  QObject::connect(cboxClearDistance, &QCheckBox::toggled, this, [this](bool on) {
    // The box can change before SetAxis has run, hence the null check. When FormShow changes the
    // box, the value it has just read from the axis is written back here.
    if (axis_ != nullptr) axis_->SetClearAfterDistance(on);
  });
}

void TMoveRelativeForm::SetAxis(Axis* axis) {
  // The base call comes first, since the null check and the calls after it work on axis_.
  TAbstractMoveForm::SetAxis(axis);
  if (axis_ == nullptr) return;
  ShowUnits({lbDistanceUnit, lbCurrPositionUnit, lbTargetPosUnit}, {lbVelocityUnit});
  SetVelocityLimits(deVelocity);
}

void TMoveRelativeForm::UpdateLimits() {
  if (axis_ == nullptr) return;
  SetVelocityLimits(deVelocity);
  deDistance->SetValue(deDistance->GetValue());
}

// As far past the target as the axis will overshoot it: no farther than its range lets it.
double TMoveRelativeForm::GetBacklashOvershoot() {
  if (axis_ == nullptr) return 0.0;
  const double target = axis_->GetTargetPosition(false);
  const double beyond = MoveArithmetic::BacklashOvershoot(target, axis_->GetPosition(true), axis_->GetBacklashType(),
                                                          axis_->GetBacklashDistance(1), axis_->GetBacklashDistance(2));
  // The result is an offset, not a position: with a target of 10 and a limited overshoot point of
  // 10.5 it is 0.5, and it is negative when that point lies below the target. GetDisplayTarget
  // adds it back to the target.
  return axis_->OvershootWithinRange(target, beyond) - target;
}

double TMoveRelativeForm::GetDisplayTarget() {
  if (axis_ == nullptr) return 0.0;
  return axis_->GetTargetPosition(false) + GetBacklashOvershoot();
}

// Reads the target back from the axis, so callers must set the new target first or the label shows
// the previous one.
void TMoveRelativeForm::ShowTarget() { lbTargetPos->setText(move_form_layout::NumberText(GetDisplayTarget())); }

void TMoveRelativeForm::ApplyParameters() {
  if (axis_ == nullptr) return;
  // Each term is cut to three decimals before adding: 1.2345 and 2.3456 give 1.234 + 2.345 =
  // 3.579.
  const double target = ToShownDecimals(deDistance->GetValue()) + ToShownDecimals(axis_->GetPosition(true));
  ApplyVelocity();
  axis_->SetTargetPosition(target);
  axis_->SetSavedTarget(target);
  axis_->SetContinuousMove(false);
  ShowTarget();
}

void TMoveRelativeForm::DistanceAccess() {
  if (axis_ == nullptr) return;
  // Here the sum is cut once, so 1.2345 and 2.3456 give 3.580. Velocity and continuous motion are
  // left to ApplyParameters.
  const double target = ToShownDecimals(deDistance->GetValue() + axis_->GetPosition(true));
  axis_->SetTargetPosition(target);
  axis_->SetSavedTarget(target);
  ShowTarget();
}

void TMoveRelativeForm::FormShow() {
  if (axis_ != nullptr) {
    const double target = deDistance->GetValue() + axis_->GetPosition(true);
    axis_->SetTargetPosition(target);
    axis_->SetSavedTarget(target);
    axis_->SetContinuousMove(false);
    ShowTarget();
    cboxClearDistance->setChecked(axis_->GetClearAfterDistance());
  }
  lastDistance_ = 0.0;
  // Started even without an axis; the ticks then return at once until one is set.
  TimerUpdate->start();
}

int64_t TMoveRelativeForm::CounterRangeUnits() {
  if (axis_ == nullptr) return TravelRules::kFallbackCounterRange;
  return MoveArithmetic::CounterRangeUnits(axis_->GetGear(), axis_->GetMotorStepsPerRev(),
                                           axis_->GetUnitsPerRevolution());
}

void TMoveRelativeForm::UpdateDistanceLimits() {
  if (axis_ == nullptr) return;
  const double min = axis_->GetMinPosition(), max = axis_->GetMaxPosition();
  const bool bounded = MoveArithmetic::IsBoundedRange(dynamic_cast<RotatoricAxis*>(axis_) != nullptr,
                                                      dynamic_cast<LinearAxis*>(axis_) != nullptr, min, max);
  // Starts from the limits the edit has now. When the calculation returns false the edit is not
  // touched, so such ticks leave the user's entry alone.
  MoveArithmetic::Limits limits{deDistance->GetMinimum(), deDistance->GetMaximum()};
  // The counter range is worked out just for an axis without a bounded range; a bounded one passes
  // 0 instead.
  if (!MoveArithmetic::UpdateDistanceLimits(&limits, bounded, axis_->GetPosition(false), axis_->GetPosition(true),
                                            min, max, bounded ? 0 : CounterRangeUnits()))
    return;
  deDistance->SetMinimum(limits.minimum);
  deDistance->SetMaximum(limits.maximum);
  // Entered again after both limits are in place, so that SetValue runs with the new ones.
  deDistance->SetValue(deDistance->GetValue());
}

bool TMoveRelativeForm::IsMoveJustFinished() {
  if (axis_ == nullptr) return false;
  const int state = axis_->GetState();
  // Remembers that motion was seen, so an axis already at rest when the form opens does not count
  // as finished. Ticks that see moving, finished, finished return false, true, false. The true
  // result uses up the memory, so a second call in the same tick would get false.
  if (Axis::IsMovingNowState(state)) sawMotion_ = true;
  if (sawMotion_ && (state == Axis::kFinished || state == Axis::kStopped)) {
    sawMotion_ = false;
    return true;
  }
  return false;
}

void TMoveRelativeForm::TimerUpdateTimer() {
  if (axis_ == nullptr) return;
  lbCurrentPos->setText(move_form_layout::NumberText(ToShownDecimals(axis_->GetPosition(false))));
  ShowAxisVelocity(deVelocity);
  UpdateDistanceLimits();
  // During the backlash part of a move the label follows the target read with true instead of the
  // folded target plus overshoot.
  if (axis_->GetState() == Axis::kBacklashMoving) lbTargetPos->setText(move_form_layout::NumberText(axis_->GetTargetPosition(true)));
  if (IsMoveJustFinished()) {
    // Cleared before the distance is read below, so the target shown next already counts with 0.
    if (cboxClearDistance->isChecked()) deDistance->SetValue(0.0);
    lastDistance_ = deDistance->GetValue();
    // Shows where a repeat of the move would lead: position 10, distance 5 and overshoot 0.2 pass
    // 15.2 to ToRangePosition, or 10.2 if the distance was cleared. This sets the label only;
    // ApplyParameters works out the target again from the position at that time.
    lbTargetPos->setText(
        move_form_layout::NumberText(axis_->ToRangePosition(GetBacklashOvershoot() + ToShownDecimals(axis_->GetPosition(true)) + lastDistance_)));
  }
  ApplyEditLock({deDistance, deVelocity}, deVelocity);
}

void TMoveRelativeForm::LoadSettings(TZMAbstractIniFile* ini, const AnsiString& section) {
  // The check box is not passed along: its state is kept by the axis, and FormShow reads it from
  // there.
  LoadDistanceAndVelocity(ini, section, deDistance, deVelocity);
}

void TMoveRelativeForm::SaveSettings(TZMAbstractIniFile* ini, const AnsiString& section) {
  SaveDistanceAndVelocity(ini, section, deDistance, deVelocity);
}
