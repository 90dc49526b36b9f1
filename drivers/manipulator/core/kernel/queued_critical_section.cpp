/*
 * Routes the virtual lock calls of CriticalSection to the ticket queue.
 */
#include "drivers/manipulator/core/kernel/queued_critical_section.h"

namespace Zelmar {

void QueuedCriticalSection::Lock(int /*sleepMs*/) { queue_.Lock(); }

void QueuedCriticalSection::Unlock() { queue_.Unlock(); }

}  // namespace Zelmar
