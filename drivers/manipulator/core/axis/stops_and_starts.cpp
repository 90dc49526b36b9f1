/*
 * Numbers stops from one atomic counter and keeps, for each move, a mutex-guarded record that all
 * copies of its ask share. Admit weighs an axis's last stop against the number the move was asked
 * at, then counts the start. NoteStart collects the outcomes, which AllStarted judges once
 * EndStarts has been called.
 */
#include "drivers/manipulator/core/axis/stops_and_starts.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

namespace {

// Numbering begins at 1, which leaves 0 free to mean no stop.
std::atomic<StopNumber> g_latest{0};

}  // namespace

namespace StopSequence {

StopNumber Latest() { return g_latest.load(); }
StopNumber Next() { return ++g_latest; }

}  // namespace StopSequence

struct MoveAsk::Record {
  std::mutex mutex;
  bool withdrawn = false;
  int begun = 0;
  StopNumber refusedBy = 0;
  // The pointers serve only as identities and are not dereferenced here; an axis noted twice
  // counts once.
  std::set<const void*> expected, started;
  bool failed = false;
  bool over = false;
};

MoveAsk::MoveAsk() : MoveAsk(StopSequence::Latest(), true) {}
MoveAsk::MoveAsk(StopNumber askedAt) : MoveAsk(askedAt, true) {}
MoveAsk::MoveAsk(StopNumber askedAt, bool checked)
    : askedAt_(askedAt), checked_(checked), record_(std::make_shared<Record>()) {}

MoveAsk MoveAsk::Unchecked() { return MoveAsk(StopSequence::Latest(), false); }

bool MoveAsk::Admit(StopNumber lastStop) const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  // A move asked at 5 admits an axis last stopped at 5 and refuses one at 6. Testing this before
  // the withdrawal lets even a withdrawn move record its stop.
  if (StoppedSince(lastStop)) {
    if (record_->refusedBy == 0) record_->refusedBy = lastStop;
    return false;
  }
  if (record_->withdrawn) return false;
  ++record_->begun;
  return true;
}

void MoveAsk::Withdraw() const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  record_->withdrawn = true;
}

bool MoveAsk::Withdrawn() const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  return record_->withdrawn;
}

bool MoveAsk::WithdrawUnlessBegun() const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  // Admit counts under this same mutex, so no start can slip in between this test and the
  // withdrawal.
  if (record_->begun > 0) return false;
  record_->withdrawn = true;
  return true;
}

int MoveAsk::Begun() const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  return record_->begun;
}

StopNumber MoveAsk::RefusedBy() const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  return record_->refusedBy;
}

void MoveAsk::Expect(const void* axis) const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  record_->expected.insert(axis);
}

void MoveAsk::NoteStart(const void* axis, bool taken) const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  // A failure sticks: a later start that is taken does not clear it.
  if (taken)
    record_->started.insert(axis);
  else
    record_->failed = true;
}

void MoveAsk::EndStarts() const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  record_->over = true;
}

bool MoveAsk::StartFailed() const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  return record_->failed;
}

bool MoveAsk::AllStarted() const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  const Record& r = *record_;
  // Both sets share one ordering, as std::includes requires. Extra started axes do no harm, and an
  // empty expected set passes once the starts are over.
  return r.over && !r.failed &&
         std::includes(r.started.begin(), r.started.end(), r.expected.begin(), r.expected.end());
}
