// Compensation: when the rotation axis turns, its X and Y axes move so that a point on a sample
// of the configured thickness stays in place.
#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"

// Copies the axis pointers under the list lock and leaves out entries without an axis, so callers
// can work on the axes after the lock is released.
std::vector<Axis*> Axis::CompensationAxisList() {
  std::vector<Axis*> axes;
  Zelmar::ObjectGuard guard(&compensationAxes_);
  for (auto it = *compensationAxes_.Begin(); ++it != *compensationAxes_.End();) {
    if ((*it)->axis != nullptr) axes.push_back((*it)->axis);
  }
  return axes;
}

// Treats the thickness as the radius of a circle and moves X by its sine part and Y by its 1 -
// cosine part. With radius 10 and a turn of +30 degrees, dx is 5 and dy about -1.34; a turn of -30
// gives -5 and +1.34.
void Axis::ApplyCompensation() {
  double radius;
  bool move;
  {
    Zelmar::ObjectGuard guard(this);
    radius = simpleThiskness_;
    move = compensationMove_;
  }
  if (!move) return;
  const double delta = GetTargetPosition(true) - GetPosition(true);
  const double sx = delta > 0.0 ? 1.0 : -1.0;
  const double sy = -sx;
  const double angle = ToRadians(std::fabs(delta));
  const double dx = std::sin(angle) * radius * sx;
  const double dy = (1.0 - std::cos(angle)) * radius * sy;
  // A rotation or radius that is not a number must not drive the X and Y axes.
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  // Copied by value so that the axis setters below run without the list lock.
  std::vector<CompensationAxis> entries;
  {
    Zelmar::ObjectGuard guard(&compensationAxes_);
    for (auto it = *compensationAxes_.Begin(); ++it != *compensationAxes_.End();) entries.push_back(**it);
  }
  for (const CompensationAxis& entry : entries) {
    if (entry.axis == nullptr || (entry.kind != kCompensationX && entry.kind != kCompensationY)) continue;
    // The offset is added to where the axis stands now, so it covers this one turn and not an
    // absolute angle.
    const double target = entry.axis->GetPosition(true) + (entry.kind == kCompensationX ? dx : dy);
    entry.axis->SetTargetPosition(target);
    entry.axis->SetContinuousMove(false);
    entry.axis->SetHalt(false);
  }
  SetCompensationRunning(true);
  SetHalt(false);
}

// The list owns the new entry; RemoveCompensationEntries and ClearCompensationAxes delete it.
void Axis::AddCompensationAxis(Axis* axis, int kind) {
  if (axis != nullptr) axis->SetHalt(false);
  if (kind != kCompensationX && kind != kCompensationY) return;
  compensationAxes_.PushBack(new CompensationAxis{axis, kind});
}

void Axis::SetCompensationAxisOfKind(Axis* axis, int kind) {
  bool found = false;
  {
    Zelmar::ObjectGuard guard(&compensationAxes_);
    for (auto it = *compensationAxes_.Begin(); ++it != *compensationAxes_.End();) {
      if ((*it)->kind != kind) continue;
      found = true;
      (*it)->axis = axis;
      if (axis != nullptr) axis->SetHalt(false);
    }
    // Done after the loop, since it rebuilds the list the iterator walks. It takes the list guard
    // a second time on this thread, so the guard has to be re-entrant.
    if (axis == nullptr) RemoveCompensationEntries([kind](const CompensationAxis& e) { return e.kind == kind; });
  }
  if (!found) AddCompensationAxis(axis, kind);
}

void Axis::RemoveCompensationAxis(Axis* axis) {
  RemoveCompensationEntries([axis](const CompensationAxis& e) { return e.axis == axis; });
}

// Rebuilds the list instead of erasing in place: dropped entries are deleted, kept pointers go
// back in their old order. The predicate runs under the list lock.
void Axis::RemoveCompensationEntries(const std::function<bool(const CompensationAxis&)>& drop) {
  Zelmar::ObjectGuard guard(&compensationAxes_);
  std::vector<CompensationAxis*> kept;
  for (auto it = *compensationAxes_.Begin(); ++it != *compensationAxes_.End();) {
    if (drop(**it)) {
      delete *it;
    } else {
      kept.push_back(*it);
    }
  }
  compensationAxes_.Clear();
  for (CompensationAxis* entry : kept) compensationAxes_.PushBack(entry);
}

void Axis::ClearCompensationAxes() {
  Zelmar::ObjectGuard guard(&compensationAxes_);
  for (auto it = *compensationAxes_.Begin(); ++it != *compensationAxes_.End();) delete *it;
  compensationAxes_.Clear();
}

Axis* Axis::GetCompensationAxisX() {
  Axis* found = nullptr;
  Zelmar::ObjectGuard guard(&compensationAxes_);
  for (auto it = *compensationAxes_.Begin(); ++it != *compensationAxes_.End();) {
    // No early exit: with several X entries the last one wins.
    if ((*it)->kind == kCompensationX) found = (*it)->axis;
  }
  return found;
}

Axis* Axis::GetCompensationAxisY() {
  Axis* found = nullptr;
  Zelmar::ObjectGuard guard(&compensationAxes_);
  for (auto it = *compensationAxes_.Begin(); ++it != *compensationAxes_.End();) {
    if ((*it)->kind == kCompensationY) found = (*it)->axis;
  }
  return found;
}

void Axis::SetCompensationMove(bool on) { Write(compensationMove_, on); }
bool Axis::IsCompensationMove() { return Read(compensationMove_); }
void Axis::SetCompensationX0(double v) { Write(compensationX0_, v); }
double Axis::GetCompensationX0() { return Read(compensationX0_); }
void Axis::SetCompensationY0(double v) { Write(compensationY0_, v); }
double Axis::GetCompensationY0() { return Read(compensationY0_); }
void Axis::SetCompensationTeta0(double v) { Write(compensationTeta0_, v); }
double Axis::GetCompensationTeta0() { return Read(compensationTeta0_); }
void Axis::SetSimpleThiskness(double v) { Write(simpleThiskness_, v); }
double Axis::GetSimpleThiskness() { return Read(simpleThiskness_); }

// The notification of this (main) axis once per compensation axis, with that axis as the master
// its dependants follow.
void Axis::NotifyCompensationAxes() {
  for (Axis* axis : CompensationAxisList()) Zelmar::Object::Notify(static_cast<Zelmar::Object*>(axis));
}
void Axis::ReleaseBacklashCompensationAxes() {
  for (Axis* axis : CompensationAxisList()) axis->SetBacklashReleased(true, false);
}
// PlanBacklash adds to the offset, so it must be zeroed before a new plan: two plans with a reach
// of 2 would otherwise leave 4 to travel back.
void Axis::PrepareCompensationAxes() {
  for (Axis* axis : CompensationAxisList()) axis->SetBacklashOffset(0.0);
}
// Goes up to the top master first, so the flag is cleared below the whole first-master chain and
// not just below the compensation axis.
void Axis::SetFollowingCompensationAxes() {
  for (Axis* axis : CompensationAxisList()) {
    for (Axis* below : axis->TopMaster()->Below()) below->SetFollowing(false);
  }
}
// Planned as a follow-up: for a continuous move PlanBacklash then plans at most when the axis is
// already near its target.
void Axis::PlanBacklashCompensationAxes() {
  for (Axis* axis : CompensationAxisList()) axis->PlanBacklash(true);
}
void Axis::RunCompensationAxes(const MoveAsk& ask) {
  for (Axis* axis : CompensationAxisList()) axis->Run(false, true, ask);
}
