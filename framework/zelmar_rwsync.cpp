#include "framework/zelmar_rwsync.h"

#include "framework/zelmar_thread_id.h"

namespace Zelmar {

RWSync::ReadScope::ReadScope(RWSync* sync, int sleepMs) : sync_(sync) {
  if (sync_) sync_->BeginRead(sleepMs);
}

RWSync::ReadScope::~ReadScope() {
  if (sync_) sync_->EndRead();
}

RWSync::~RWSync() = default;

void RWSync::Lock(int /*sleepMs*/) {
  const uint32_t self = CurrentThreadId();
  // A re-entry needs no atomic operation: nested holds are as cheap as a counter.
  if (!HeldBy(self) && TryAcquire(self) != 0) AcquireContended(self);
  ++depth_;
}

void RWSync::Unlock() {
  if (--depth_ == 0) ReleaseOwner();
}

void RWSync::BeginRead(int sleepMs) { Lock(sleepMs); }

void RWSync::EndRead() {
  if (--depth_ == 0) ReleaseOwner();
}

}  // namespace Zelmar
