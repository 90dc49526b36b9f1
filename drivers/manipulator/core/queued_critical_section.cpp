/*
 * Passes locking straight to the queue; the sleep time is ignored.
 */
#include "drivers/manipulator/core/queued_critical_section.h"

namespace Zelmar {

void QueuedCriticalSection::Lock(int /*sleepMs*/) { queue_.Lock(); }

void QueuedCriticalSection::Unlock() { queue_.Unlock(); }

}  // namespace Zelmar
