// Backlash elimination: the final approach to a target is always made from one configured side,
// by overshooting the target and coming back over the accumulated offset.
#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"

void Axis::PlanBacklash(bool followUp) {
  const int type = GetBacklashType();
  if (type != kBacklashForward && type != kBacklashBackward) return;
  const double position = GetPosition(true);
  const double target = GetTargetPosition(true);
  const bool near = std::fabs(position - target) < 0.001;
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
  const double distance = GetBacklashDistance(type);
  Zelmar::ObjectGuard guard(this);
  backlashPlanned_ = true;
  backlashDone_ = false;
  backlashOffset_ += distance;
  backlashOffsetApplied_ = true;
  targetPosition_ = type == kBacklashForward ? target - distance : target + distance;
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
