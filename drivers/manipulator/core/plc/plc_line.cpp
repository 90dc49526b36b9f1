#include "drivers/manipulator/core/plc/plc_line.h"

#include "framework/zelmar_thread_id.h"

namespace {

thread_local int t_stopDepth = 0;

}  // namespace

PLCLine::Stop::Stop() { ++t_stopDepth; }
PLCLine::Stop::~Stop() { --t_stopDepth; }

PLCLine::Turn::Turn(PLCLine& line, Zelmar::RWSync* lock) : line_(line), lock_(lock), stop_(t_stopDepth > 0) {
  if (stop_) {
    line_.stopsWaiting_.fetch_add(1);
    lock_->Lock();
    return;
  }
  if (lock_->OwnerThreadId() == Zelmar::CurrentThreadId()) {  // nested: the link is this thread's already
    lock_->Lock();
    return;
  }
  for (;;) {
    // Never waits holding the link: a stop that wants it would wait for this call in turn.
    for (int32_t waiting = line_.stopsWaiting_.load(); waiting != 0; waiting = line_.stopsWaiting_.load())
      line_.stopsWaiting_.wait(waiting);
    lock_->Lock();
    if (line_.stopsWaiting_.load() == 0) return;
    lock_->Unlock();  // a stop came while this call waited for the link: it goes first
  }
}

PLCLine::Turn::~Turn() {
  lock_->Unlock();
  if (stop_) {
    line_.stopsWaiting_.fetch_sub(1);
    line_.stopsWaiting_.notify_all();
  }
}
