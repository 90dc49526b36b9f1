#pragma once
// Stops and starts of the axes: once a stop has returned, no start of a move it covers reaches a
// controller, and a controller that did not hear its stop is owed it.
//
// What a stop does. A stop (a group stop, one axis's or one branch's stop, a group pause or one
// axis's, Axis::Pause) takes a number from the one stop sequence for each axis it stops
// (Axis::NoteStop), after a start on its way to that axis's controller, waited for one exchange at
// most (MotorDriver::ExchangeBound): the stop then follows that start on the line. Every controller
// is then sent its stop at once, each from a thread of its own (StopTogether): a spare one an
// earlier stop left waiting, so a stop ends no thread and starts one only when none waits. A
// stop's first try goes to the line ahead of the commands that wait for it there; a stop asked
// while another stop's frame to the same controller is under way (and no start has been sent to it
// since that stop was asked) takes that frame's answer instead of sending one more. The stop
// returns once every controller has had one try of it. A calibration run's own stop at its end
// goes the same way to the run's driver (StopTogether::StopDriver), without a number: the run
// starts nothing after it.
//
// What "owed" means. From the moment a controller leaves a stop's try unanswered until it answers
// one, the stop is owed to it (MotorDriver::OweStop): its axis reads "No Communication" (driver
// status 4, state 7; its motion not known, Axis::Motion), never stopped or at rest; the stop is sent again, by
// the stop's own re-sends and then by the axis's poll before anything else, until the controller
// answers; and a driver that replaces this one on the same controller owes it in turn (OwedStops).
// Only the QSD driver also holds its other commands back meanwhile, from the moment the try goes
// unanswered, before the line serves another frame (FrameData::holdsWhenUnanswered): they answer
// kNoAnswer without a frame, also one that was waiting for its command lock or its turn on the line
// then (FrameData::withheldWhile); the other drivers send them as usual.
//
// What a start checks. A move notes the stop number it was asked at (MoveAsk) and hands it to each
// of its starts (Axis::StartMove, Axis::Run, Axis::SendStart). A start goes out only while its axis
// has had no stop numbered after it and the move has not been withdrawn, checked in one step with
// the count of starts on their way that a stop waits for. A refused start answers
// MotorDriver::kWrongState, and its move keeps the number of the stop that refused it. Before it
// goes, a start pays a stop still owed to its controller, and does not go while that stays
// unanswered. The starts of no move (a resume of paused axes) go unchecked. The move's record also
// keeps which axes it asked to move and which of its starts their controllers took: a move is
// "done" only once every one of them was started (MoveAsk::AllStarted).
//
// Lock order. The axis lock is never held across a controller exchange, nor while a stop waits for
// a start; an axis's start-stop lock is never taken with the axis lock held, nor the axis lock
// under it. A MoveAsk's lock nests inside the start-stop lock and takes nothing itself. An axis's
// counters lock (countersMutex_) is taken before the axis lock and held while the controller's
// counters are written, commands with all their tries; no stop takes it. The group stop's record
// of the drivers (StopTogether) and a driver's owed-stop lock may be taken with the axis lock
// held; they take nothing under them but the QSD's hold flag (an atomic), and neither is held
// across a frame. The spare threads' lock is taken with none of these held and takes nothing.
//
// The transport's locks come last. A QSD protocol's command lock is held across all the tries of
// one command; its stop lock across the tries of one stop frame, and every stop the axes send is
// one try (its re-sends are frames of their own, StopTogether), so a stop waits there for one try
// at most. Under either lock the line's turn is held for one try, a stop's first try's turn coming
// before those of the commands waiting. A PLC's link (PLCLine: its lane's turn, then the PLC
// unit's lock) is held for one control call, or for all the parts of a composite one; a servo's
// stop carries the stop lane and waits for the call on the link only.
#include <cstdint>
#include <memory>

using StopNumber = uint64_t;

namespace StopSequence {

// The latest number given (0 before the first stop of the process).
StopNumber Latest();
// Numbers one stop: higher than every number given before.
StopNumber Next();

}  // namespace StopSequence

// One move as it was asked: the stop number when it was asked for, handed to each of its starts,
// and what became of those starts. Copies share that record, so the request server can withdraw a
// move that runs on another thread and see whether any of its starts went out.
class MoveAsk {
 public:
  // Asked now: a stop numbered from now on covers the move.
  MoveAsk();
  explicit MoveAsk(StopNumber askedAt);
  // The starts of no move (a resume of paused axes): they go whatever stops came.
  static MoveAsk Unchecked();

  StopNumber AskedAt() const { return askedAt_; }
  // Whether its starts are checked against the stops (all but the unchecked ones are).
  bool Checked() const { return checked_; }
  // Whether the axis was stopped after this move was asked (its last stop's number given).
  bool StoppedSince(StopNumber lastStop) const { return checked_ && lastStop > askedAt_; }
  // A start of this move to an axis whose last stop has number lastStop: refused (false) when that
  // stop came after the ask (its number kept, see RefusedBy) or the move was withdrawn; else counted
  // as begun. The caller holds that axis's start-stop lock: a stop of the axis waits for the start.
  bool Admit(StopNumber lastStop) const;
  // No start of this move goes out from now on; one admitted before still counts as begun.
  void Withdraw() const;
  bool Withdrawn() const;
  // Withdraws the move when none of its starts has been admitted yet (true); one whose starts have
  // begun is left to send the rest (false). In one step with Admit.
  bool WithdrawUnlessBegun() const;
  // Starts admitted so far.
  int Begun() const;
  // The stop that refused the first start refused by a stop (0: none).
  StopNumber RefusedBy() const;

  // What the move's starts came to, for its answer: the move names each axis it asks to move
  // before its starts (Expect), each start it sends tells whether the controller took it
  // (NoteStart), and the move says when it has sent all it was to send (EndStarts).
  void Expect(const void* axis) const;
  void NoteStart(const void* axis, bool taken) const;
  void EndStarts() const;
  // A controller did not take a start of this move.
  bool StartFailed() const;
  // Its starts are over, every one was taken and every axis it asked to move was started.
  bool AllStarted() const;

 private:
  struct Record;
  MoveAsk(StopNumber askedAt, bool checked);

  StopNumber askedAt_;
  bool checked_;
  std::shared_ptr<Record> record_;
};
