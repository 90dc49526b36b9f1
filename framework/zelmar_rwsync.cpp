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
  const uint32_t seen = TryAcquire(self);
  if (seen != 0 && seen != self) AcquireContended(self);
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
