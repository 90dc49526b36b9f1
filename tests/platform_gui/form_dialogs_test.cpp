// The form base and the dialog service's trip to the GUI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <future>
#include <thread>

#include "platform/dialog_service.h"
#include "platform/gui_dialogs.h"
#include "platform/gui_thread.h"
#include "platform/vcl_form.h"
#include "platform/win_window.h"
#include "tests/support/wait_for.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// A form that answers one message of its own and sets its modal result from another.
class ProbeForm : public VclForm {
 public:
  int pings = 0;
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_APP + 1) {
      ++pings;
      m.Result = 5;
      return;
    }
    if (m.Msg == WM_APP + 2) {
      SetModalResult(static_cast<TModalResult>(m.WParam));
      return;
    }
    VclForm::Dispatch(m);
  }
};

}  // namespace

TEST(Form, HandleReceivesMessagesFromAnyThread) {
  ProbeForm f;
  EXPECT_FALSE(f.HandleAllocated());
  HWND h = f.Handle();
  ASSERT_TRUE(IsWindow(h));
  EXPECT_TRUE(f.HandleAllocated());
  EXPECT_EQ(f.Handle(), h);
  EXPECT_EQ(WindowFromWidget(&f), h);
  auto sent = std::async(std::launch::async, [&] { return SendMessage(h, WM_APP + 1, 0, 0); });
  ASSERT_TRUE(WaitServingEvents(sent, 30s));
  EXPECT_EQ(sent.get(), 5);
  ASSERT_TRUE(PostMessage(h, WM_APP + 1, 0, 0));
  ASSERT_TRUE(WaitServingEvents([&] { return f.pings == 2; }, 30s));
}

TEST(Form, HandleDiesWithTheForm) {
  auto* f = new ProbeForm;
  HWND h = f->Handle();
  PostMessage(h, WM_APP + 1, 0, 0);
  delete f;
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(CountPostedMessages(h, 0), 0);
  ServePendingEvents();  // the dropped message reaches nobody
}

TEST(Form, CloseAsksCloseQueryThenOnClose) {
  ProbeForm f;
  f.SetCaption("Probe");
  EXPECT_EQ(f.Caption(), "Probe");
  int shows = 0;
  f.OnShow = [&](QObject* sender) {
    EXPECT_EQ(sender, &f);
    ++shows;
  };
  f.Show();
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(shows, 1);

  bool allow = false;
  f.OnCloseQuery = [&](QObject*, bool& canClose) { canClose = allow; };
  f.Close();
  EXPECT_TRUE(f.Visible());

  allow = true;
  TCloseAction given = TCloseAction::caNone;
  f.OnClose = [&](QObject*, TCloseAction& action) {
    given = action;
    action = TCloseAction::caNone;
  };
  f.Close();
  EXPECT_EQ(given, TCloseAction::caHide);
  EXPECT_TRUE(f.Visible());

  f.OnClose = nullptr;
  PostMessage(f.Handle(), WM_CLOSE, 0, 0);  // posted WM_CLOSE closes as the form's Close does
  ASSERT_TRUE(WaitServingEvents([&] { return !f.Visible(); }, 30s));
}

TEST(Form, CloseActionFreeDeletesTheForm) {
  QPointer<ProbeForm> f = new ProbeForm;
  f->Show();
  f->OnClose = [](QObject*, TCloseAction& action) { action = TCloseAction::caFree; };
  f->close();  // the window manager's close goes the same way
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(f.isNull());
}

TEST(Form, ShowModalEndsWithTheModalResult) {
  ProbeForm f;
  PostMessage(f.Handle(), WM_APP + 2, mrOk, 0);
  EXPECT_EQ(f.ShowModal(), mrOk);
  EXPECT_FALSE(f.Visible());

  // Close during a modal run gives mrCancel; a refusing CloseQuery keeps the run going.
  int asked = 0;
  f.OnCloseQuery = [&](QObject*, bool& canClose) { canClose = ++asked > 1; };
  PostMessage(f.Handle(), WM_CLOSE, 0, 0);
  PostMessage(f.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(f.ShowModal(), mrCancel);
  EXPECT_EQ(asked, 2);
}

TEST(Dialogs, ModalFormsArePlayedByTheScriptOrNotShown) {
  ProbeForm f;
  f.SetCaption("Probe");
  {
    ScriptedDialogs script;
    bool shownWhilePlayed = false;
    script.QueueForm([&](VclForm& form) {
      shownWhilePlayed = form.Visible() && form.Modal();
      form.SetModalResult(mrOk);
    });
    script.QueueForm([](VclForm&) {});  // leaves the form open: cancelled
    EXPECT_EQ(ShowModalForm(f), mrOk);
    EXPECT_TRUE(shownWhilePlayed);
    EXPECT_EQ(ShowModalForm(f), mrCancel);
    EXPECT_EQ(ShowModalForm(f), mrCancel);  // nothing queued: not shown
    ASSERT_EQ(script.Shown().size(), 3u);
    EXPECT_EQ(script.Shown()[2].kind, "Form");
    EXPECT_EQ(script.Shown()[2].caption, "Probe");
  }
  // No script and no display: not shown, cancelled.
  EXPECT_EQ(ShowModalForm(f), mrCancel);
  EXPECT_FALSE(f.Visible());
}

TEST(Dialogs, WorkerMessageBoxWhileGuiWaitsForTheWorker) {
  ScriptedDialogs script;
  script.QueueAnswer(IDNO);
  // The scripted answers, behind the same trip to the GUI thread that the Qt dialogs take.
  DialogBackend scripted = SetDialogBackend({});
  std::thread::id shownOn;
  DialogBackend probe = scripted;
  probe.messageBox = [&](HWND o, const std::string& t, const std::string& c, uint32_t f) {
    shownOn = std::this_thread::get_id();
    return scripted.messageBox(o, t, c, f);
  };
  SetDialogBackend(RunDialogsOnGuiThread(probe));

  auto worker = std::async(std::launch::async,
                           [] { return MessageBox(nullptr, "Stop the heater?", "Question", MB_YESNO | MB_ICONQUESTION); });
  // The GUI thread waits for the worker as a join would, serving events meanwhile.
  ASSERT_TRUE(WaitServingEvents(worker, 30s));
  EXPECT_EQ(worker.get(), IDNO);
  EXPECT_EQ(shownOn, std::this_thread::get_id());
  auto shown = script.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Stop the heater?");
  EXPECT_EQ(shown[0].caption, "Question");
  SetDialogBackend(scripted);  // the script restores what was there before it
}

// A shutdown answers what nobody has: each open dialog closes with the answer that starts nothing.
TEST(Dialogs, DismissedDialogsAnswerAsClosed) {
  const DialogBackend previous = SetDialogBackend(QtDialogBackend());  // Qt's boxes, on the offscreen screen
  // The boxes run their own loops on this thread: a timer, served inside them, dismisses what
  // it finds open, from another thread (as a shutdown does) or from this one.
  bool fromGuiThread = false;
  QTimer dismisser;
  QObject::connect(&dismisser, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    bool open = modal != nullptr && modal->isVisible();
    for (QWidget* w : QApplication::topLevelWidgets())
      open = open || (qobject_cast<QDialog*>(w) && w->isVisible());
    if (!open) return;
    if (fromGuiThread)
      DismissOpenDialogs();
    else
      std::thread([] { DismissOpenDialogs(); }).join();
  });
  dismisser.start(10);
  struct Row {
    uint32_t flags;
    int32_t answer;
  };
  const Row rows[] = {
      {MB_YESNO | MB_ICONQUESTION, IDNO},  // even where Yes is the default button
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_OKCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_OK | MB_SYSTEMMODAL, IDOK},
  };
  for (const Row& r : rows) {
    auto worker = std::async(std::launch::async, [&r] { return MessageBox(nullptr, "Move?", "Question", r.flags); });
    ASSERT_TRUE(WaitServingEvents(worker, 30s)) << std::hex << r.flags;
    EXPECT_EQ(worker.get(), r.answer) << std::hex << r.flags;
  }
  // An input box keeps its default; a form of ours is cancelled; dismissed on the GUI thread itself.
  fromGuiThread = true;
  auto typed = std::async(std::launch::async, [] { return InputBox("Name", "Enter a name", "kept"); });
  ASSERT_TRUE(WaitServingEvents(typed, 30s));
  EXPECT_EQ(typed.get(), "kept");
  ProbeForm form;
  auto modal = std::async(std::launch::async, [&form] { return ShowModalForm(form); });
  ASSERT_TRUE(WaitServingEvents(modal, 30s));
  EXPECT_EQ(modal.get(), mrCancel);
  dismisser.stop();
  DismissOpenDialogs();  // nothing open: nothing happens
  SetDialogBackend(previous);
}

// An ending that begins while a worker's box waits for its turn on the GUI thread (the GUI thread
// busy elsewhere, so nothing is open yet to dismiss): the box never opens, and the worker is
// answered as closed once the GUI thread comes to it.
TEST(Dialogs, ABoxWaitingForTheGuiThreadWhenTheEndingBeginsNeverOpens) {
  const DialogBackend previous = SetDialogBackend(QtDialogBackend());
  std::atomic<bool> asked{false};
  auto worker = std::async(std::launch::async, [&] {
    asked = true;
    return MessageBox(nullptr, "Calibration failed", "Calibration: X", MB_OKCANCEL | MB_SYSTEMMODAL);
  });
  ASSERT_TRUE(WaitFor([&] { return asked.load(); }));
  std::this_thread::sleep_for(50ms);  // the worker's request is on its way to this (busy) thread
  bool opened = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) opened = opened || (qobject_cast<QDialog*>(w) && w->isVisible());
  });
  watch.start(1);
  // A box that opened anyway runs its own loop on this thread: this ends it, so the test ends.
  bool nobodyCame = false;
  QTimer person;
  person.setSingleShot(true);
  QObject::connect(&person, &QTimer::timeout, [&] {
    nobodyCame = true;
    DismissOpenDialogs();
  });
  person.start(10s);
  {
    EndingScope ending;
    ASSERT_TRUE(WaitServingEvents(worker, 60s));
  }
  person.stop();
  watch.stop();
  EXPECT_FALSE(nobodyCame) << "the box opened and waited for a person";
  EXPECT_EQ(worker.get(), IDCANCEL);
  EXPECT_FALSE(opened);
  SetDialogBackend(previous);
}

// A release from another thread while a box runs inside one of its window's handlers (a menu's
// About): the box is answered as closed, and the window goes only once that handler has returned,
// which still uses its window after the box.
TEST(Dialogs, AWindowReleasedUnderItsBoxGoesOnceTheBoxsHandlerHasReturned) {
  bool ranAtOnce = false;
  ASSERT_TRUE(RunWhenUnwound([&] { ranAtOnce = true; }));
  EXPECT_TRUE(ranAtOnce) << "nothing runs on this thread: the task runs at once";

  const DialogBackend previous = SetDialogBackend(QtDialogBackend());
  QPointer<ProbeForm> owner = new ProbeForm;
  QPointer<ProbeForm> box = new ProbeForm;
  box->setParent(owner, Qt::Window);  // goes with its owner, as the main window's About does
  bool handlerHadItsWindow = false, handlerDone = false;
  std::future<bool> release;
  QTimer::singleShot(0, owner.data(), [&] {
    release = std::async(std::launch::async, [&] {
      WaitFor([&] {
        bool modal = false;
        RunOnGuiAndWait([&] { modal = box && box->Modal(); });
        return modal;
      });
      RunOnGuiAndWait([&] {
        DismissOpenDialogs();
        RunWhenUnwound([&] { delete owner.data(); });
      });
      return WaitForUnwoundWork(30s);
    });
    EXPECT_EQ(ShowModalForm(*box), mrCancel);
    handlerHadItsWindow = !owner.isNull();
    if (owner) ++owner->pings;
    handlerDone = true;
  });
  // The application's loop, at its outermost level.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (handlerDone && release.valid() && release.wait_for(0s) == std::future_status::ready) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(60s, &loop, [&] { loop.quit(); });
  loop.exec();
  ASSERT_TRUE(handlerDone);
  EXPECT_TRUE(handlerHadItsWindow) << "the window went under its handler";
  ASSERT_TRUE(release.valid());
  EXPECT_TRUE(release.get()) << "the release's wait did not end";
  EXPECT_TRUE(owner.isNull()) << "the window was never deleted";
  EXPECT_TRUE(box.isNull());
  SetDialogBackend(previous);
}

TEST(Dialogs, NoQtDialogsWithoutADisplay) {
  EXPECT_FALSE(DisplayAvailable());  // tests run offscreen
  EXPECT_FALSE(InstallGuiDialogs());
}

TEST(Dialogs, FileFilterInQtForm) {
  EXPECT_EQ(QtFileFilter("LUA files (*.lua)|*.LUA"), "LUA files (*.lua) (*.LUA)");
  EXPECT_EQ(QtFileFilter("Text|*.txt;*.log|All|*"), "Text (*.txt *.log);;All (*)");
  EXPECT_EQ(QtFileFilter(""), "");
}
