#pragma once
// Threads kept between short pieces of work that must not wait for a thread to be made or to end:
// a stop's work for each controller. Making and ending a thread take locks every other thread's
// start and end take too (the C library's stack cache; under ThreadSanitizer its thread registry,
// held for seconds while it writes a report), so a stop that made threads of its own could wait
// behind them. Work handed over while a spare thread waits runs on that thread at once.
#include <functional>

#include "platform/api.h"

namespace platform {

// Runs the work on a thread of its own: one that finished earlier work and waits for more, or a
// new one. The work names the thread itself if it wants a name; once it returns (and the function
// object is destroyed) the thread is named "Spare" and waits for more, or ends when enough others
// wait already. False when no thread could be made: the work has not run and is dropped.
PLATFORM_API bool RunOnSpareThread(std::function<void()> work);
// Spare threads waiting for work now (for tests and diagnostics).
PLATFORM_API int SpareThreadsWaiting();

}  // namespace platform
