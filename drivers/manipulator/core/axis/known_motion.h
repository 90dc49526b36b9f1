#pragma once
// What is known of an axis's motion: moving, at rest, or not known, from what its controller
// confirmed. Axis::Motion works it out in one place; every door that asks whether an axis moves
// (the status codes, the windows' Stop, the pause, the end, a change of controller) reads it and
// decides there what "not known" means for it. Not known is never at rest: a controller may be
// driving a move it was sent and no reading has seen yet.
#include "drivers/manipulator/core/axis/driver_status.h"

struct KnownMotion {
  enum class Is { kAtRest, kMoving, kNotKnown };
  enum class Why {
    kKnown,           // a reading of the controller said so
    kStartUnread,     // a start went out and no reading begun after it has come back
    kSilentInMotion,  // the controller stopped answering while it moved (or ran a move's later part)
    kStopUnconfirmed  // a stop to it went unanswered and is owed until it answers one
  };

  // Moving: which part of the move is under way.
  enum class Part {
    kNone,
    kRunning,           // its controller runs the move now (the main move or the backlash move)
    kBacklashWaiting,   // its backlash move waits for its turn; the controller stands meanwhile
    kDependantsWaiting  // its own part is over; its dependants still have theirs to make after it
  };

  Is is = Is::kAtRest;
  Why why = Why::kKnown;
  Part part = Part::kNone;

  bool AtRest() const { return is == Is::kAtRest; }
  bool NotKnown() const { return is == Is::kNotKnown; }
  // Moving or not known: what must not be taken for rest (Stop stays offered, nothing is changed
  // under it, the move is not over).
  bool MayMove() const { return is != Is::kAtRest; }
  // Its controller may be driving right now: it runs a move as last read, or it is not known.
  bool MayRunNow() const { return part == Part::kRunning || NotKnown(); }
  // Its own controller may have part of the move still to make: it runs it, its backlash move is
  // to come, or it is not known.
  bool OwnMoveLeft() const { return MayMove() && part != Part::kDependantsWaiting; }
  // The status code a door shows for a controller whose last status was `status`: a start no
  // reading has come back from shows as moving ("Moving..."), never as the rest read before it.
  int ShownStatus(int status) const {
    return why == Why::kStartUnread && status != DriverStatus::kNoCommunication ? DriverStatus::kMoving : status;
  }
};
