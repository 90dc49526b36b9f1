// Walks over an axis's masters and dependants, and the branch predicates the poll decides by.
#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"

// Scans the whole list and keeps the first member that is an Axis; other objects fail the cast and
// are passed over. Null when there is none.
Axis* Axis::FirstMaster() {
  Axis* master = nullptr;
  GetConnectedToObjectList()->ForEach([&master](Zelmar::Object* member) {
    if (master == nullptr) master = dynamic_cast<Axis*>(member);
  });
  return master;
}

// Climbs by the first master at each level, so further masters of an axis are not looked at. The
// seen set ends the climb in a ring: with A under B and B under A, the walk from A stops at B.
// Without a master the axis itself is returned.
Axis* Axis::TopMaster() {
  Axis* axis = this;
  std::unordered_set<Axis*> seen{this};
  for (Axis* master = FirstMaster(); master != nullptr && seen.insert(master).second; master = master->FirstMaster())
    axis = master;
  return axis;
}

bool Axis::HasDependants() {
  bool any = false;
  ForEachDependant([&any](Axis*) { any = true; });
  return any;
}

bool Axis::HasMasters() { return FirstMaster() != nullptr; }

bool Axis::MovingBelow(bool withPending) {
  bool moving = false;
  ForEachBelow([&moving, withPending](Axis* axis) {
    if (withPending ? axis->IsMoving() : axis->IsMovingNow()) moving = true;
  });
  return moving;
}

// Unlike TopMaster this branches into all the masters until one is found moving, and it tests the
// axis itself before them. The set is shared by the whole recursion, so an axis reached by two
// paths is tested once and a ring ends.
bool Axis::MovingAbove() {
  struct Walk {
    static bool Up(Axis* axis, std::unordered_set<Axis*>& seen) {
      if (!seen.insert(axis).second) return false;
      if (axis->IsMoving()) return true;
      bool moving = false;
      axis->GetConnectedToObjectList()->ForEach([&moving, &seen](Zelmar::Object* member) {
        if (auto* master = dynamic_cast<Axis*>(member); master != nullptr && !moving) moving = Up(master, seen);
      });
      return moving;
    }
  };
  std::unordered_set<Axis*> seen;
  return Walk::Up(this, seen);
}

// kStopped counts as a fault here just as kError does.
bool Axis::BranchFaultFree() {
  bool faultFree = true;
  ForEachBelow([&faultFree](Axis* axis) {
    const int state = axis->GetState();
    if (state == kStopped || state == kError) faultFree = false;
  });
  return faultFree;
}

bool Axis::BranchAtRest() { return !MovingBelow(true); }

bool Axis::BranchPaused() {
  bool paused = false;
  ForEachBelow([&paused](Axis* axis) { paused = paused || axis->IsPaused(); });
  return paused;
}

bool Axis::DependantInBacklash() {
  bool inBacklash = false;
  ForEachDependant([&inBacklash](Axis* dependant) {
    const int state = dependant->GetState();
    // A dependant still in kMoving counts when a backlash is planned, because its way back is yet
    // to come.
    if (state == kBacklashPending || state == kBacklashMoving || (state == kMoving && dependant->IsBacklashPlanned())) {
      inBacklash = true;
    }
  });
  return inBacklash;
}

bool Axis::FaultyDependant() {
  bool faulty = false;
  ForEachDependant([&faulty](Axis* dependant) {
    if (DriverStatus::IsDependantFault(dependant->GetDriverStatus())) faulty = true;
  });
  return faulty;
}

bool Axis::IsBranchIdle(Axis* axis) {
  Axis* from = axis != nullptr ? axis : this;
  return !from->MovingBelow(true) && !from->MovingAbove();
}

// An empty list counts as idle, and entries without an axis are skipped.
bool Axis::IsCompensationBranchIdle() {
  bool idle = true;
  Zelmar::ObjectGuard guard(&compensationAxes_);
  for (auto it = *compensationAxes_.Begin(); ++it != *compensationAxes_.End();) {
    if ((*it)->axis != nullptr && !(*it)->axis->IsBranchIdle()) idle = false;
  }
  return idle;
}

std::vector<Axis*> Axis::Dependants() {
  std::vector<Axis*> dependants;
  ForEachDependant([&dependants](Axis* dependant) { dependants.push_back(dependant); });
  return dependants;
}

std::vector<Axis*> Axis::Below() {
  std::vector<Axis*> below;
  ForEachBelow([&below](Axis* axis) { below.push_back(axis); });
  return below;
}
