// Two modules of one host on a real X screen, each asking the dialog service for boxes and forms:
// the ending of one answers and dismisses its own and leaves the other's shown and waiting for a
// person; work one module leaves for an unwound GUI thread runs while only the other's box is open.
// The host runs no Qt application (as a C or Python host): the GUI thread is the platform's own,
// and this program looks at the screen through it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/dialog_service.h"
#include "platform/gui_thread.h"
#include "platform/vcl_form.h"

namespace {

using namespace std::chrono_literals;

// One copy of the module, loaded from its own file.
struct Module {
  explicit Module(const char* path) : handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (handle == nullptr) return;
    ask = Get<void (*)(const char*)>("module_ask");
    runForm = Get<void (*)(const char*)>("module_run_form");
    answer = Get<int (*)()>("module_answer");
    beginEnding = Get<void (*)()>("module_begin_ending");
    endEnding = Get<void (*)()>("module_end_ending");
    ending = Get<int (*)()>("module_ending");
    whenUnwound = Get<void (*)()>("module_when_unwound");
    unwoundRuns = Get<int (*)()>("module_unwound_runs");
    finish = Get<void (*)()>("module_finish");
    setTailQuestion = Get<void (*)(const char*)>("module_set_tail_question");
    askByTailCall = Get<int (*)()>("module_ask_by_tail_call");
    relay = Get<void (*)(int (*)())>("module_relay");
    identity = Get<const void* (*)()>("module_identity");
  }
  template <typename F>
  F Get(const char* name) {
    return reinterpret_cast<F>(::dlsym(handle, name));
  }
  void* handle;
  void (*ask)(const char*) = nullptr;
  void (*runForm)(const char*) = nullptr;
  int (*answer)() = nullptr;
  void (*beginEnding)() = nullptr;
  void (*endEnding)() = nullptr;
  int (*ending)() = nullptr;
  void (*whenUnwound)() = nullptr;
  int (*unwoundRuns)() = nullptr;
  void (*finish)() = nullptr;
  void (*setTailQuestion)(const char*) = nullptr;
  int (*askByTailCall)() = nullptr;
  void (*relay)(int (*)()) = nullptr;
  const void* (*identity)() = nullptr;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  return platform::WaitServingEvents(done, limit);
}

// Looks for a while; false if done() ever held meanwhile.
bool StaysFalse(const std::function<bool()>& done, std::chrono::milliseconds span = 500ms) {
  return !platform::WaitServingEvents(done, span);
}

// GUI thread: the question box on the screen that shows text, null when none does.
QMessageBox* FindBox(const std::string& text) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible() && box->text().toStdString() == text)
      return box;
  return nullptr;
}

bool BoxShown(const std::string& text) {
  bool shown = false;
  platform::RunOnGuiAndWait([&] { shown = FindBox(text) != nullptr; });
  return shown;
}

// A person clicks one of the box's buttons.
void Click(const std::string& text, QMessageBox::StandardButton button) {
  platform::RunOnGuiAndWait([&] {
    if (QMessageBox* box = FindBox(text)) box->button(button)->click();
  });
}

// GUI thread: the form on the screen with that caption, null when none is.
platform::VclForm* FindForm(const std::string& caption) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* form = dynamic_cast<platform::VclForm*>(w); form != nullptr && form->isVisible() && form->Caption() == caption)
      return form;
  return nullptr;
}

bool FormShown(const std::string& caption) {
  bool shown = false;
  platform::RunOnGuiAndWait([&] { shown = FindForm(caption) != nullptr; });
  return shown;
}

class ModuleEndings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::EnsureGuiThread());
    ASSERT_NE(a.handle, nullptr) << ::dlerror();
    ASSERT_NE(b.handle, nullptr) << ::dlerror();
    ASSERT_NE(a.handle, b.handle);
    ASSERT_NE(a.finish, nullptr);
    ASSERT_NE(a.relay, nullptr);
    // Each module (the two copies of the library, and this program) has an identity of its own.
    ASSERT_NE(a.identity(), b.identity());
    ASSERT_NE(a.identity(), platform::ThisModule());
    ASSERT_NE(b.identity(), platform::ThisModule());
  }
  void TearDown() override {
    a.endEnding();
    b.endEnding();
    for (Module* m : {&a, &b}) {
      // Whatever is still open is answered by a person.
      while (m->answer() == -1) {
        platform::RunOnGuiAndWait([] {
          for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) box->reject();
            if (auto* form = dynamic_cast<platform::VclForm*>(w); form != nullptr && form->Modal())
              form->SetModalResult(platform::mrCancel);
          }
        });
        std::this_thread::sleep_for(20ms);
      }
    }
    a.finish();
    b.finish();
  }
  Module a{ENDING_MODULE_A};
  Module b{ENDING_MODULE_B};
};

TEST_F(ModuleEndings, AnotherModulesEndingLeavesABoxShownAndWaitingForAPerson) {
  b.ask("B: go on?");
  ASSERT_TRUE(WaitFor([] { return BoxShown("B: go on?"); }));

  a.beginEnding();
  EXPECT_EQ(a.ending(), 1);
  EXPECT_EQ(b.ending(), 0) << "the other module is not ending";
  EXPECT_TRUE(StaysFalse([&] { return !BoxShown("B: go on?") || b.answer() != -1; }))
      << "the other module's box was answered or hidden by an ending that is not its own";

  // The ending module's own questions and forms are answered at once, never shown.
  a.ask("A: move?");
  ASSERT_TRUE(WaitFor([&] { return a.answer() != -1; }, 5s));
  EXPECT_EQ(a.answer(), platform::IDNO);
  EXPECT_FALSE(BoxShown("A: move?"));
  a.runForm("A's form");
  ASSERT_TRUE(WaitFor([&] { return a.answer() != -1; }, 5s));
  EXPECT_EQ(a.answer(), platform::mrCancel);

  // A box the other module asks for now is shown as well, and a person answers it.
  Click("B: go on?", QMessageBox::Yes);
  ASSERT_TRUE(WaitFor([&] { return b.answer() == platform::IDYES; }));
  b.runForm("B's form");
  ASSERT_TRUE(WaitFor([] { return FormShown("B's form"); }));
  EXPECT_TRUE(StaysFalse([&] { return b.answer() != -1; }));
  platform::RunOnGuiAndWait([] {
    if (platform::VclForm* form = FindForm("B's form")) form->SetModalResult(platform::mrOk);
  });
  ASSERT_TRUE(WaitFor([&] { return b.answer() == platform::mrOk; }));
}

// Nested either way on the GUI thread, a module's ending dismisses its own box and never the
// other's. The one beneath returns only once the one above it has (a loop cannot end under
// another), so the other's stays until a person answers it.
TEST_F(ModuleEndings, AModulesEndingDismissesItsOwnOpenBoxOnly) {
  for (const bool ownFirst : {true, false}) {
    SCOPED_TRACE(ownFirst ? "the ending module's box beneath" : "the ending module's box above");
    Module& first = ownFirst ? a : b;
    Module& second = ownFirst ? b : a;
    first.ask(ownFirst ? "A: open" : "B: open");
    ASSERT_TRUE(WaitFor([&] { return BoxShown(ownFirst ? "A: open" : "B: open"); }));
    second.ask(ownFirst ? "B: open" : "A: open");
    ASSERT_TRUE(WaitFor([&] { return BoxShown(ownFirst ? "B: open" : "A: open"); }));

    a.beginEnding();
    ASSERT_TRUE(WaitFor([] { return !BoxShown("A: open"); }, 5s)) << "the ending module's box stays";
    if (!ownFirst) {
      ASSERT_TRUE(WaitFor([&] { return a.answer() != -1; }, 5s));
      EXPECT_EQ(a.answer(), platform::IDNO);
    }
    EXPECT_TRUE(StaysFalse([&] { return !BoxShown("B: open") || b.answer() != -1; }))
        << "the other module's box was dismissed";
    Click("B: open", QMessageBox::Yes);
    ASSERT_TRUE(WaitFor([&] { return b.answer() == platform::IDYES && a.answer() == platform::IDNO; }));
    a.endEnding();
  }
}

// Work a module leaves for the GUI thread (deleting its window) waits while its own box is open,
// and runs while only another module's box is.
TEST_F(ModuleEndings, WorkForAnUnwoundGuiThreadWaitsOnlyForTheModulesOwnBoxes) {
  b.ask("B: still there?");
  ASSERT_TRUE(WaitFor([] { return BoxShown("B: still there?"); }));
  const int aBefore = a.unwoundRuns(), bBefore = b.unwoundRuns();
  a.whenUnwound();
  b.whenUnwound();
  ASSERT_TRUE(WaitFor([&] { return a.unwoundRuns() == aBefore + 1; }, 10s)) << "held by the other module's box";
  EXPECT_TRUE(StaysFalse([&] { return b.unwoundRuns() != bBefore; })) << "ran under the module's own box";
  Click("B: still there?", QMessageBox::No);
  ASSERT_TRUE(WaitFor([&] { return b.unwoundRuns() == bBefore + 1 && b.answer() == platform::IDNO; }));
}

// A box belongs to the module whose code asked for it, also when the asking call is that code's
// last act (a jump at -O2: the platform is entered with the return address of the code that
// called the asking function, here another module's).
TEST_F(ModuleEndings, ABoxAskedByATailCallBelongsToTheModuleThatAsked) {
  b.setTailQuestion("B: asked through A");

  b.beginEnding();
  a.relay(b.askByTailCall);
  ASSERT_TRUE(WaitFor([&] { return a.answer() != -1; }, 5s)) << "the ending module's box waits for a person";
  EXPECT_EQ(a.answer(), platform::IDNO);
  EXPECT_FALSE(BoxShown("B: asked through A"));
  b.endEnding();

  a.beginEnding();
  a.relay(b.askByTailCall);
  ASSERT_TRUE(WaitFor([] { return BoxShown("B: asked through A"); })) << "answered by the caller's ending";
  EXPECT_TRUE(StaysFalse([&] { return a.answer() != -1; }));
  Click("B: asked through A", QMessageBox::Yes);
  ASSERT_TRUE(WaitFor([&] { return a.answer() == platform::IDYES; }));
}

}  // namespace
