#pragma once
// The one GUI thread of the process and the ways other threads reach it.
// A program of ours creates its QApplication on the main thread first and that thread is adopted;
// a library of ours loaded by a host without a Qt application gets a GUI thread of its own.
#include <chrono>
#include <functional>
#include <future>
#include <utility>

#include "platform/api.h"
#include "platform/module_identity.h"

namespace platform {

// Makes sure a GUI thread runs: adopts the existing Qt application or starts a thread that owns
// one (offscreen when there is no display). False when the application has already gone.
PLATFORM_API bool EnsureGuiThread();
// Called on the main thread: takeDown runs when that thread ends the process (exit() or a return
// from main), before any exit handler or static destructor and before our own GUI thread is ended,
// so it may still run work on the GUI thread. Take-downs run newest first, each once however often
// it was registered. False (and nothing registered) on any other thread.
PLATFORM_API bool AtMainThreadExit(void (*takeDown)());
// True on the GUI thread (false when there is none yet).
PLATFORM_API bool IsGuiThread();
// True while a GUI thread can run work (started or adopted, and its application not yet gone).
PLATFORM_API bool GuiAvailable();

// Fire and forget: runs task on the GUI thread later (in order of posting). False when no GUI thread
// can run it; the task is then dropped.
PLATFORM_API bool RunOnGui(std::function<void()> task);
// Runs task on the GUI thread and waits for it; on the GUI thread itself it runs at once. An exception
// of the task is rethrown to the caller. False when no GUI thread could run it.
PLATFORM_API bool RunOnGuiAndWait(const std::function<void()>& task);

// Waits until done() answers true or the time-out passes; on the GUI thread the wait keeps serving GUI
// events (posted messages, timers, dialogs asked for by workers), elsewhere it simply blocks and polls.
// Returns done()'s last answer. Every GUI-thread wait for another thread goes through here. done()
// may be asked again after it answered true: one that takes something (a lock) says true once it
// holds it, without taking it twice.
PLATFORM_API bool WaitServingEvents(const std::function<bool()>& done, std::chrono::milliseconds timeout);
template <class T>
bool WaitServingEvents(const std::future<T>& future, std::chrono::milliseconds timeout) {
  return WaitServingEvents([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           timeout);
}
template <class T>
bool WaitServingEvents(const std::shared_future<T>& future, std::chrono::milliseconds timeout) {
  return WaitServingEvents([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           timeout);
}
// Serves the GUI events pending now (GUI thread only; does nothing elsewhere).
PLATFORM_API void ServePendingEvents();

// The two below for the module given (module_identity.h); they pass the caller's. The wait takes
// null for every module's work.
namespace for_module {
PLATFORM_API bool RunWhenUnwound(ModuleId module, std::function<void()> task);
PLATFORM_API bool WaitForUnwoundWork(ModuleId module, std::chrono::milliseconds timeout);
}  // namespace for_module

// Runs task on the GUI thread once its stack has unwound for the calling module: no modal loop
// runs there (a dialog, a modal form, a wait serving events, a popup menu) and no handler that
// opened one is still on it, except another module's dialogs and forms with nothing beneath them.
// For deleting a window a running loop or handler may still use. On the GUI thread with nothing
// running it runs at once. False when no GUI thread can run it (the task is then dropped).
PLATFORM_MODULE_LOCAL inline bool RunWhenUnwound(std::function<void()> task) {
  return for_module::RunWhenUnwound(ThisModule(), std::move(task));
}
// Waits until every task the calling module gave to RunWhenUnwound has run or been dropped,
// answering that module's dialogs opened meanwhile as closed (DismissOpenDialogs) so that no person
// holds the loops. False when the time-out passed first, or when called on the GUI thread with
// work still pending (it cannot unwind under its own wait).
PLATFORM_MODULE_LOCAL inline bool WaitForUnwoundWork(std::chrono::milliseconds timeout) {
  return for_module::WaitForUnwoundWork(ThisModule(), timeout);
}

// Ends the message loop of the program's own Qt application with this exit code, as a program's
// "Exit" does. In a host without a Qt application (the GUI thread is ours) nothing is ended and
// false is returned: stopping our thread would take every window of the process with it.
PLATFORM_API bool EndHostApplication(int exitCode);

// Ends the application of a GUI thread we started (destroying our windows on it first) and waits
// until it is gone; the thread itself stays parked until the process ends, since Qt's exit handlers
// still read its data. An adopted application is left to its program. Runs by itself when the main
// thread that started the GUI thread exits the process, and at unload; safe to call twice.
PLATFORM_API void ShutdownGui();

}  // namespace platform
