// Backlash elimination: the final approach to a target is always made from one configured side,
// by overshooting the target and coming back over the accumulated offset.
#include <algorithm>
#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/travel_rules.h"

namespace {

constexpr double kNear = 0.001;  // a target this close to the position needs no overshoot

}  // namespace

void Axis::PlanBacklash(bool followUp) {
  Write(backlashCut_, -1.0);
  const int type = GetBacklashType();
  if (type != kBacklashForward && type != kBacklashBackward) return;
  const double position = GetPosition(true);
  const double target = GetTargetPosition(true);
  const bool near = std::fabs(position - target) < kNear;
  const bool own = !followUp || near;
  const bool continuous = IsContinuousMove();
  const bool forward = GetDirection();
  const bool continuousDo = GetBacklashContinousDo();
  const bool directionConst = GetDirectionConst();
  bool planned;
  if (type == kBacklashForward) {
    planned = (!continuous && !forward && !near) || (continuous && continuousDo && !directionConst && own);
  } else {
    planned = (!continuous && forward && !near) ||
              (continuous && continuousDo && ((directionConst && !followUp) || (forward && own)));
  }
  if (!planned) {
    SetBacklashPlanned(false);
    return;
  }
  // The overshoot to a target stays within the range: past its end the axis would run into its
  // limit switch or leave the range it is kept in. What the range leaves of it is the way back. (A
  // continuous move has no target to overshoot: its way back starts where it is stopped.)
  const double distance = GetBacklashDistance(type);
  const double beyond = type == kBacklashForward ? -distance : distance;
  const double start = continuous ? target + beyond : OvershootWithinRange(target, beyond);
  const bool cut = start != target + beyond;
  const double reach = cut ? std::fabs(start - target) : distance;
  if (cut) Write(backlashCut_, reach);
  if (cut && reach < kNear) {
    SetBacklashPlanned(false);  // no room: the target is approached from the side it lies on
    return;
  }
  Zelmar::ObjectGuard guard(this);
  backlashPlanned_ = true;
  backlashDone_ = false;
  backlashOffset_ += reach;
  backlashOffsetApplied_ = true;
  backlashAim_ = target;
  targetPosition_ = start;
}

double Axis::OvershootWithinRange(double target, double beyond) {
  if (IsFullCircle()) return target + beyond;  // a full turn has no end to run into
  double min, max;
  {
    Zelmar::ObjectGuard guard(this);
    min = minPosition_;
    max = maxPosition_;
  }
  return TravelRules::OvershootWithinRange(target, beyond, min, max);
}

double Axis::BacklashCoverage(int id) {
  const double distance = GetBacklashDistance(id);
  const double cut = Read(backlashCut_);
  return cut < 0.0 ? distance : std::min(distance, cut);
}

void Axis::RestoreAskedTarget() {
  double aim = 0.0;
  {
    Zelmar::ObjectGuard guard(this);
    if (!backlashPlanned_) return;
    aim = backlashAim_;
  }
  SetTargetPosition(aim);
}

void Axis::StartBacklashMove() {
  if (IsBacklashDone()) return;
  StopReaction(false);
  const int type = GetBacklashType();
  const double offset = GetBacklashOffset();
  const double position = GetPosition(true);
  if (type == kBacklashForward) {
    SetTargetPosition(position + offset);
  } else if (type == kBacklashBackward) {
    SetTargetPosition(position - offset);
  } else {
    return;
  }
  MotorDriver* driver = GetMotorDriver();
  const bool continuous = IsContinuousMove();
  Write(continuous_, false);
  if (continuous && driver != nullptr) driver->SetMoveMode(false);
  SetBacklashMove(true);
  if (StartMove(false, false) == 0) SetBacklashFinished(false);
  Write(continuous_, continuous);
  if (continuous && driver != nullptr) driver->SetMoveMode(true);
}
