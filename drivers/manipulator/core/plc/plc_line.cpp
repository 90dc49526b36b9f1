/*
 * Takes a turn in the queue before the lock, while a nested call on the owning thread only locks
 * again.
 */
#include "drivers/manipulator/core/plc/plc_line.h"

#include "framework/zelmar_thread_id.h"

PLCLine::Turn::Turn(PLCLine& line, Zelmar::RWSync* lock, Lane lane) : line_(line), lock_(lock) {
  if (lock_->OwnerThreadId() == Zelmar::CurrentThreadId()) {  // nested: the link is this thread's already
    lock_->Lock();
    return;
  }
  ownTurn_ = true;
  stop_ = lane == kStop;
  // Counted before queuing, so StopsWaiting includes stops still waiting.
  if (stop_) line_.stopsWaiting_.fetch_add(1);
  line_.turns_.Take(static_cast<Zelmar::LineTurns::Lane>(lane));
  lock_->Lock();
}

PLCLine::Turn::~Turn() {
  // Unlocked first, so the next turn finds the link free.
  lock_->Unlock();
  if (!ownTurn_) return;
  line_.turns_.Give();
  if (stop_) line_.stopsWaiting_.fetch_sub(1);
}
