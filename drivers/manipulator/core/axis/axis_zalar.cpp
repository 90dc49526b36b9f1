// Zalar rotation: rotation axes R1, R2, R3 turn a shared transform; when one of them moves, the
// translation axes X, Y, Z move the configured pivot point back by its displacement.
#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/object_zalar.h"

// Tracks how far the rotation axes have turned and converts a planned rotation into targets for
// the translation axes. Each answered poll reading feeds R1 and R3 turns into the shared
// transform, while R2 is kept as a separate angle. ApplyZalarCompensation combines both to place
// the pivot before and after the move. The remaining methods hand the steps of a move on to the
// listed axes.
void Axis::UpdateZalarCompensation() {
  ObjectZalar* zalar = GetObjectZalar();
  if (zalar == nullptr) return;
  const int role = GetZalarTypeAxis();
  if (role != kZalarR1 && role != kZalarR2 && role != kZalarR3) return;
  const double position = GetPosition(false);
  if (!std::isfinite(position)) return;
  if (role == kZalarR2) {
    const double difference = position - r2Reference_.load();
    // Whole turns are dropped and the sign is kept: 370 becomes 10, -370 becomes -10.
    r2Angle_.store(difference - 360.0 * std::trunc(difference / 360.0));
    return;
  }
  std::atomic<double>& last = role == kZalarR1 ? lastR1_ : lastR3_;
  if (position == last.load()) return;
  // RotateCurrent gets only the increment since the last reading, so the position must be stored
  // after each turn or the same turn would be added again. From 10 to 12 the turn is 2, or -2 with
  // GetRotationCCW; the stored position keeps its own sign.
  double turn = position - last.load();
  if (GetRotationCCW()) turn = -turn;
  zalar->RotateCurrent(turn, role == kZalarR1, role == kZalarR3, false);
  last.store(position);
}

void Axis::MatrixMultiply(const double* a16, const double* b16, double* out16) { ObjectZalar::Multiply(a16, b16, out16); }

void Axis::RotateMatrixAboutZ(double degrees, double* out16) {
  // Built apart from the shared work matrix, so two axes preparing moves cannot mix their steps.
  ObjectZalar::Rotation(degrees, false, false, true, out16);
}

void Axis::TransformZalarPoint(const double* m16, double* out4) {
  // The fourth coordinate is fixed at 1, so elements 3, 7 and 11 of the matrix act as a
  // translation.
  const double point[4] = {zalarPoint_[0].load(), zalarPoint_[1].load(), zalarPoint_[2].load(), 1.0};
  for (int i = 0; i < 4; ++i) {
    out4[i] = 0.0;
    for (int k = 0; k < 4; ++k) out4[i] += m16[i * 4 + k] * point[k];
  }
}

void Axis::ApplyZalarCompensation() {
  ObjectZalar* zalar = GetObjectZalar();
  const int role = GetZalarTypeAxis();
  if (zalar == nullptr || !GetZalarMove() || (role != kZalarR1 && role != kZalarR2 && role != kZalarR3)) return;
  double delta = GetTargetPosition(true) - GetPosition(true);
  double a5 = r2Angle_.load();
  // r2Angle_ is stored without regard to direction, so it changes sign here together with delta.
  // The R1 and R3 turns already got theirs on the way into the transform.
  if (GetRotationCCW()) {
    delta = -delta;
    a5 = -a5;
  }
  double current[16];
  zalar->GetCurrent(current, 16);
  double before[4];
  double after[4];
  if (role == kZalarR2) {
    double rotation[16];
    double m[16];
    RotateMatrixAboutZ(a5, rotation);
    // The R2 rotation stands on the right, so it acts on the point before the shared transform
    // does.
    MatrixMultiply(current, rotation, m);
    TransformZalarPoint(m, before);
    RotateMatrixAboutZ(a5 + delta, rotation);
    MatrixMultiply(current, rotation, m);
    TransformZalarPoint(m, after);
  } else {
    TransformZalarPoint(current, before);
    double rotated[16];
    zalar->RotatedCurrent(delta, role == kZalarR1, role == kZalarR3, false, rotated);
    TransformZalarPoint(rotated, after);
  }
  // Before minus after: if the rotation takes the pivot from 10 to 7 along X, the shift is 3 and
  // an X axis at 50 gets the target 53.
  double shift[3] = {before[0] - after[0], before[1] - after[1], before[2] - after[2]};
  // A displacement that is not a number must not drive the translation axes.
  if (!std::isfinite(shift[0]) || !std::isfinite(shift[1]) || !std::isfinite(shift[2])) return;
  for (Axis* axis : ZalarAxisList()) {
    const int axisRole = axis->GetZalarTypeAxis();
    if (axisRole != kZalarX && axisRole != kZalarY && axisRole != kZalarZ) continue;
    // Works only while the role constants for X, Y and Z follow one another in this order.
    double& d = shift[axisRole - kZalarX];
    if (axis->GetRotationCCW()) d = -d;  // the changed sign stays for later axes
    axis->SetTargetPosition(axis->GetPosition(true) + d);
    axis->SetContinuousMove(false);
  }
}

void Axis::SetZalarMove(bool on) {
  zalarMove_.store(on);
  // R2 angles count from the position held at this moment.
  if (on) r2Reference_.store(GetPosition(false));
}

void Axis::SetZalarPoint(double value, int index) {
  // Counts from 1, whereas GetZalarPoint counts from 0: a value set with index 1 is read back with
  // 0. Other indices are ignored.
  if (index >= 1 && index <= 3) zalarPoint_[index - 1].store(value);
}

double Axis::GetZalarPoint(int index) { return index >= 0 && index < 4 ? zalarPoint_[index].load() : 0.0; }

void Axis::ClearZalarAxes() { zalarAxes_.Clear(); }
void Axis::AddZalarAxis(Axis* axis) {
  if (axis != nullptr) zalarAxes_.PushBack(axis);
}

// Returns a copy made under the list's lock, so callers can work on the axes without holding it.
std::vector<Axis*> Axis::ZalarAxisList() {
  std::vector<Axis*> axes;
  Zelmar::ObjectGuard guard(&zalarAxes_);
  // The iterator is advanced before the first comparison, since Begin stands ahead of the first
  // element.
  for (auto it = *zalarAxes_.Begin(); ++it != *zalarAxes_.End();) axes.push_back(*it);
  return axes;
}

// As the compensation: this axis notifies its dependants once per Zalar axis, with that axis.
void Axis::NotifyZalarAxes() {
  for (Axis* axis : ZalarAxisList()) Zelmar::Object::Notify(static_cast<Zelmar::Object*>(axis));
}
void Axis::ReleaseBacklashZalarAxes() {
  // StartPendingBacklash holds a pending backlash move until this release is given.
  for (Axis* axis : ZalarAxisList()) axis->SetBacklashReleased(true, false);
}
void Axis::PrepareZalarAxes() {
  for (Axis* axis : ZalarAxisList()) axis->SetBacklashOffset(0.0);
}
void Axis::SetFollowingZalarAxes() {
  for (Axis* axis : ZalarAxisList()) {
    // Covers the whole branch under each axis's top master; while an axis counts as following,
    // RezeroAfterOwnMove does not fold its counters.
    for (Axis* below : axis->TopMaster()->Below()) below->SetFollowing(false);
  }
}
void Axis::PlanBacklashZalarAxes() {
  for (Axis* axis : ZalarAxisList()) axis->PlanBacklash(true);
}
void Axis::SendZalarAxesParameters() {
  for (Axis* axis : ZalarAxisList()) axis->SendMoveParameters();
}
void Axis::RunZalarAxes(const MoveAsk& ask) {
  const int role = GetZalarTypeAxis();
  // The same switch and role test as in ApplyZalarCompensation, which has to set the targets
  // beforehand: this only starts the axes.
  if (!GetZalarMove() || (role != kZalarR1 && role != kZalarR2 && role != kZalarR3)) return;
  for (Axis* axis : ZalarAxisList()) axis->Run(false, true, ask);
}
