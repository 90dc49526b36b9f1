// A library that asks the dialog service for boxes and forms and ends on its own. Two copies of it
// loaded into one process stand for two modules of one host (a driver library beside another).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/dialog_service.h"
#include "platform/gui_thread.h"
#include "platform/vcl_form.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> g_answer{-1};
std::thread g_asker;
std::unique_ptr<platform::EndingScope> g_ending;
std::atomic<int> g_unwoundRuns{0};
platform::VclForm* g_form = nullptr;

void Ask(std::function<int()> ask) {
  if (g_asker.joinable()) g_asker.join();
  g_answer = -1;
  g_asker = std::thread([ask = std::move(ask)] { g_answer = ask(); });
}
}  // namespace

// A Yes/No question asked on a thread of the module's own; module_answer gives the answer once it
// is there (-1 before).
MODULE_EXPORT void module_ask(const char* text) {
  const std::string question = text;
  Ask([question] { return platform::MessageBox(nullptr, question, "Question", platform::MB_YESNO); });
}

// A form the module made, run modally through the service on a thread of its own; module_answer
// gives its modal result.
MODULE_EXPORT void module_run_form(const char* caption) {
  const std::string title = caption;
  platform::RunOnGuiAndWait([title] {
    delete g_form;
    g_form = new platform::VclForm();
    g_form->SetCaption(title);
  });
  Ask([] { return static_cast<int>(platform::ShowModalForm(*g_form)); });
}

// A Yes/No question whose call is this function's last act: the compiler makes it a jump, so the
// platform is entered with the return address of whoever called this function, maybe another
// module's code. The texts are the module's own, so nothing is left to destroy after the call.
const std::string g_tailCaption = "Question";
std::string g_tailQuestion;
MODULE_EXPORT void module_set_tail_question(const char* text) { g_tailQuestion = text; }
MODULE_EXPORT int module_ask_by_tail_call() {
  return platform::MessageBox(nullptr, g_tailQuestion, g_tailCaption, platform::MB_YESNO);
}

// Runs another module's asking function from this module's code, on a thread of this module's own;
// module_answer gives its answer.
MODULE_EXPORT void module_relay(int (*ask)()) {
  Ask([ask] { return ask(); });
}

MODULE_EXPORT int module_answer() { return g_answer.load(); }
MODULE_EXPORT const void* module_identity() { return platform::ThisModule(); }

MODULE_EXPORT void module_begin_ending() { g_ending = std::make_unique<platform::EndingScope>(); }
MODULE_EXPORT void module_end_ending() { g_ending.reset(); }
MODULE_EXPORT int module_ending() { return platform::Ending() ? 1 : 0; }

// Work for the GUI thread once no handler or box of this module is on its stack.
MODULE_EXPORT void module_when_unwound() {
  platform::RunWhenUnwound([] { ++g_unwoundRuns; });
}
MODULE_EXPORT int module_unwound_runs() { return g_unwoundRuns.load(); }

MODULE_EXPORT void module_finish() {
  if (g_asker.joinable()) g_asker.join();
  platform::RunOnGuiAndWait([] {
    delete g_form;
    g_form = nullptr;
  });
}
