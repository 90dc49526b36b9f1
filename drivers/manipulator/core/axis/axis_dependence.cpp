// Dependence: a dependant follows every move of its master, scaled by its FactorDependency. Its
// controller counters are shifted back by the scaled master move and its target is the position
// it had, so it travels the scaled distance and ends where its reading began.
#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"

namespace {

double Clamp(double value, double min, double max) {
  if (value < min) value = min;
  if (value > max) value = max;
  return value;
}

}  // namespace

void Axis::NotifyDependants() { Zelmar::Object::Notify(static_cast<Zelmar::Object*>(this)); }

void Axis::Notify(void* data) {
  OnMasterMoved(dynamic_cast<Axis*>(static_cast<Zelmar::Object*>(data)));
}

void Axis::OnMasterMoved(Axis* master) {
  if (master != nullptr && !IsFollowing()) {
    SetFollowing(true);
    if (!IsInBacklashBranch()) SaveMoveParameters();
    SetBacklashReleased(false, false);
    const double masterDifference = master->GetTargetPosition(true) - master->GetPosition(true);
    ShiftForFollow(GetFactorDependency(), masterDifference);
    if (MasterBacklashCovers(master))
      Write(backlashCut_, -1.0);  // no plan of its own this move: an earlier plan's cut no longer counts
    else
      PlanBacklash(true);
    const double ownDifference = GetTargetPosition(true) - GetPosition(true);
    FollowRamps(master);
    FollowVelocity(master, master->GetVelocity(), masterDifference, ownDifference);
  }
  NotifyDependants();
}

void Axis::ShiftForFollow(double factor, double masterDifference) {
  std::lock_guard<std::mutex> counters(countersMutex_);  // no rezero between the reading and the shift
  const double position = GetPosition(true);
  SetFollowStartPosition(position);
  const double shifted = position - factor * masterDifference;
  int steps = 0;
  MotorDriver* driver = GetMotorDriver();
  // A shift that gives no step count (not finite, out of range) is not made: the axis stays.
  if (driver != nullptr && ToSteps(shifted, &steps) == MotorDriver::kDone) {
    driver->SetMotorPosition(steps);
    driver->SetEncoderPosition(steps);
    SetPosition(shifted);
  }
  SetTargetPosition(position);
}

// The master's overshoot takes this axis along by the factor: it covers this axis's own backlash
// when it reaches as far, as much of it as the master's range let it make.
bool Axis::MasterBacklashCovers(Axis* master) {
  if (master == nullptr) return false;
  const double factor = GetFactorDependency();
  if (master->IsMovingForward()) {
    return master->GetBacklashType() == kBacklashBackward && GetBacklashType() == kBacklashBackward &&
           GetBacklashDistance(kBacklashBackward) <= master->BacklashCoverage(kBacklashBackward) * factor;
  }
  return master->GetBacklashType() == kBacklashForward && GetBacklashType() == kBacklashForward &&
         GetBacklashDistance(kBacklashForward) <=
             std::fabs(std::trunc(master->BacklashCoverage(kBacklashForward) * factor));
}

bool Axis::IsInBacklashBranch() {
  auto inBacklash = [](Axis* axis) {
    const int state = axis->GetState();
    return state == kBacklashMoving || state == kBacklashPending;
  };
  if (HasDependants() && inBacklash(this)) return true;
  std::unordered_set<Axis*> seen{this};
  for (Axis* axis = this;;) {
    bool found = false;
    Axis* next = nullptr;
    axis->GetConnectedToObjectList()->ForEach([&](Zelmar::Object* member) {
      auto* master = dynamic_cast<Axis*>(member);
      if (master == nullptr) return;
      if (inBacklash(master)) found = true;
      if (next == nullptr) next = master;
    });
    if (found) return true;
    if (next == nullptr || !seen.insert(next).second) break;
    axis = next;
  }
  return false;
}

void Axis::FollowRamps(Axis* master) {
  const double factor = std::fabs(GetFactorDependency());
  const double acceleration = Clamp(factor * master->GetAcceleration(), GetMinAcceleration(), GetMaxAcceleration());
  SetAcceleration(acceleration, true);
  const double deceleration = Clamp(factor * master->GetDeceleration(), GetMinDeceleration(), GetMaxDeceleration());
  SetDeceleration(deceleration, true);
}

void Axis::FollowVelocity(Axis* /*master*/, double masterVelocity, double masterDifference, double ownDifference) {
  double velocity = GetVelocity();
  if (masterDifference != 0.0) velocity = ownDifference / masterDifference * masterVelocity;
  velocity = std::fabs(velocity);
  const double min = GetMinVelocity();
  const double max = GetMaxVelocity();
  if (velocity >= min - 0.001 && velocity <= max + 0.001) {
    SetVelocity(velocity);
  } else if (velocity > max) {
    SetVelocity(max);
  } else {
    SetVelocity(min);  // also a velocity that is not a number
  }
}

void Axis::RestoreFollowPosition() {
  std::lock_guard<std::mutex> counters(countersMutex_);
  MotorDriver* driver = GetMotorDriver();
  int steps = 0;
  if (driver == nullptr || ToSteps(GetFollowStartPosition(), &steps) != MotorDriver::kDone) return;
  driver->SetMotorPosition(steps);
  driver->SetEncoderPosition(steps);
}

void Axis::SaveMoveParameters() {
  Zelmar::ObjectGuard guard(this);
  savedAcceleration_ = acceleration_;
  savedDeceleration_ = deceleration_;
  savedVelocity_ = velocity_;
  savedTarget_ = targetPosition_;
  hasSavedParameters_ = true;
}

void Axis::RestoreSavedParameters() {
  double acceleration, deceleration, velocity;
  {
    Zelmar::ObjectGuard guard(this);
    // Nothing was saved yet: zeros would stall the axis or drive it to 0.
    if (!hasSavedParameters_) return;
    acceleration = savedAcceleration_;
    deceleration = savedDeceleration_;
    velocity = savedVelocity_;
  }
  SetVelocity(velocity);
  SetAcceleration(acceleration, true);
  SetDeceleration(deceleration, true);
  RestoreSavedTarget();
}

void Axis::RestoreSavedTarget() {
  double target;
  {
    Zelmar::ObjectGuard guard(this);
    if (!hasSavedParameters_) return;
    target = savedTarget_;
  }
  SetTargetPosition(target);
}

void Axis::RestoreSavedParametersBranch() {
  for (Axis* axis : Below()) axis->RestoreSavedParameters();
}

void Axis::SetSavedTarget(double v) {
  Zelmar::ObjectGuard guard(this);
  savedTarget_ = v;
  hasSavedParameters_ = true;
}
void Axis::SetSavedVelocity(double v) {
  Zelmar::ObjectGuard guard(this);
  savedVelocity_ = v;
  hasSavedParameters_ = true;
}
void Axis::SetSavedAcceleration(double v) {
  Zelmar::ObjectGuard guard(this);
  savedAcceleration_ = v;
  hasSavedParameters_ = true;
}
void Axis::SetSavedDeceleration(double v) {
  Zelmar::ObjectGuard guard(this);
  savedDeceleration_ = v;
  hasSavedParameters_ = true;
}
double Axis::GetSavedTarget() { return Read(savedTarget_); }
double Axis::GetSavedVelocity() { return Read(savedVelocity_); }
double Axis::GetSavedAcceleration() { return Read(savedAcceleration_); }
double Axis::GetSavedDeceleration() { return Read(savedDeceleration_); }
