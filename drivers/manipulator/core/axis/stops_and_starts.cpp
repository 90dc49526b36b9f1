#include "drivers/manipulator/core/axis/stops_and_starts.h"

#include <atomic>
#include <mutex>

namespace {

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
};

MoveAsk::MoveAsk() : MoveAsk(StopSequence::Latest(), true) {}
MoveAsk::MoveAsk(StopNumber askedAt) : MoveAsk(askedAt, true) {}
MoveAsk::MoveAsk(StopNumber askedAt, bool checked)
    : askedAt_(askedAt), checked_(checked), record_(std::make_shared<Record>()) {}

MoveAsk MoveAsk::Unchecked() { return MoveAsk(StopSequence::Latest(), false); }

bool MoveAsk::Admit(StopNumber lastStop) const {
  std::lock_guard<std::mutex> lock(record_->mutex);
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

int MoveAsk::Begun() const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  return record_->begun;
}

StopNumber MoveAsk::RefusedBy() const {
  std::lock_guard<std::mutex> lock(record_->mutex);
  return record_->refusedBy;
}
