// The dialog service: one backend per process, headless answers when none is installed.
#include "platform/dialog_service.h"

#include "gui/gui_internal.h"
#include "platform/gui_dialogs.h"
#include "platform/gui_thread.h"
#include "platform/vcl_form.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

std::mutex& BackendMutex() {
  static std::mutex mutex;
  return mutex;
}

// Read and replaced only with BackendMutex held. It starts with each function empty, which is the
// state Empty() takes as nothing installed.
DialogBackend& Backend() {
  static DialogBackend backend;
  return backend;
}

// One function set is enough for a backend to count as installed, and BackendFunction then returns
// its empty members as they are, with no screen dialog in their place. With only openFile set, a
// message box gets the stderr line and its default answer.
bool Empty(const DialogBackend& b) {
  return !b.messageBox && !b.showMessage && !b.inputBox && !b.openFile && !b.saveFile && !b.openFiles &&
         !b.modalForm && !b.notice;
}

// What a process that installed nothing gets on a display: the Qt dialogs on the GUI thread,
// whoever the host is (a C or Python host never installs any).
const DialogBackend& ScreenDialogs() {
  // Built once, on first use, and kept apart from Backend(), so Backend() stays empty and a
  // backend installed later takes over from the next call.
  static const DialogBackend screen = QtDialogBackend();
  return screen;
}

// A copy taken under the lock, so the call itself runs unlocked (it may block for a person). With
// no backend installed, the screen's dialogs where there is a display; else the headless answer
// (an empty function).
template <typename F>
F BackendFunction(F DialogBackend::*member) {
  {
    std::lock_guard<std::mutex> lock(BackendMutex());
    if (!Empty(Backend())) return Backend().*member;
  }
  if (!DisplayAvailable()) return F();
  return ScreenDialogs().*member;
}

// A notice held back by HeldNotices: a message box (with its owner and flags) or a ShowMessage, and
// the module that asked for it.
struct Notice {
  // Decides which function the replay calls. When false, the owner, caption and flags are left at
  // their defaults.
  bool box = false;
  HWND owner = nullptr;
  std::string text, caption;
  uint32_t flags = 0;
  ModuleId module = nullptr;
};
// The notices held on this thread; null outside any HeldNotices scope.
thread_local std::vector<Notice>* t_held = nullptr;
// Inside a NoticesWithoutWaiting scope on this thread.
thread_local bool t_noWait = false;

// The line is put together first and written with one call, so output of other threads does not
// land between its parts. Caption "Save" and text "Disk full" give "[MessageBox] Save: Disk full";
// an empty caption drops the "Save: " part.
void ToStderr(const char* kind, const std::string& caption, const std::string& text) {
  std::string line = std::string("[") + kind + "] ";
  if (!caption.empty()) line += caption + ": ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Ending for good (BeginEnding), and the ending scopes alive per module.
std::atomic<bool> g_endingForGood{false};
// A module has an entry only while its count is above zero, so Ending() need only test for
// presence. The mutex guards the map.
struct EndingModules {
  std::mutex mutex;
  std::unordered_map<ModuleId, int> scopes;
};
EndingModules& Endings() {
  static EndingModules* endings = new EndingModules;  // reachable from late static destructors
  return *endings;
}

// The module whose code asked for the dialog this thread runs (gui_internal::AskingModule).
thread_local ModuleId t_askingModule = nullptr;

}  // namespace

ModuleId gui_internal::AskingModule() { return t_askingModule; }

// Keeps the module set before, so a dialog raised from inside another dialog gives the outer one
// its module back. The value is per thread: a scope must end on the thread that began it,
// innermost first.
gui_internal::AskingModuleScope::AskingModuleScope(ModuleId module) : previous_(t_askingModule) {
  t_askingModule = module;
}

gui_internal::AskingModuleScope::~AskingModuleScope() { t_askingModule = previous_; }

// Once the process-wide flag is set, each module counts as ending, whatever its own scopes say.
bool for_module::Ending(ModuleId module) {
  if (g_endingForGood.load()) return true;
  EndingModules& e = Endings();
  std::lock_guard<std::mutex> hold(e.mutex);
  return e.scopes.count(module) > 0;
}

// The flag is set before the dismissal, so a dialog asked for in between is answered by Ending()
// instead of opening after the sweep. A null module dismisses those of every module.
void BeginEnding() {
  g_endingForGood = true;
  for_module::DismissOpenDialogs(nullptr);
}

void for_module::EnterEndingScope(ModuleId module) {
  {
    // The block lets go of the mutex before DismissOpenDialogs: closing a dialog can run handlers
    // that ask Ending(), which locks this same non-recursive mutex.
    EndingModules& e = Endings();
    std::lock_guard<std::mutex> hold(e.mutex);
    ++e.scopes[module];
  }
  DismissOpenDialogs(module);
}

void for_module::LeaveEndingScope(ModuleId module) {
  EndingModules& e = Endings();
  std::lock_guard<std::mutex> hold(e.mutex);
  // Scopes nest by count: after two enters and one leave the count is 1 and the module is still
  // ending. A leave without an entry changes nothing.
  auto it = e.scopes.find(module);
  if (it != e.scopes.end() && --it->second <= 0) e.scopes.erase(it);
}

// The answer of a box that ends without a button being pressed: Cancel where the box has one,
// otherwise the choice that declines. It can differ from DefaultMessageBoxAnswer: a plain MB_YESNO
// box gives IDNO here and IDYES there.
int32_t ClosedMessageBoxAnswer(uint32_t flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
  }
}

// Each table lists its buttons in display order, because the default-button bits of the flags
// select by position.
int32_t DefaultMessageBoxAnswer(uint32_t flags) {
  static const int32_t kOk[] = {IDOK};
  static const int32_t kOkCancel[] = {IDOK, IDCANCEL};
  static const int32_t kAbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE};
  static const int32_t kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
  static const int32_t kYesNo[] = {IDYES, IDNO};
  static const int32_t kRetryCancel[] = {IDRETRY, IDCANCEL};
  const int32_t* buttons = kOk;
  size_t count = 1;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = kOkCancel; count = 2; break;
    case MB_ABORTRETRYIGNORE: buttons = kAbortRetryIgnore; count = 3; break;
    case MB_YESNOCANCEL: buttons = kYesNoCancel; count = 3; break;
    case MB_YESNO: buttons = kYesNo; count = 2; break;
    case MB_RETRYCANCEL: buttons = kRetryCancel; count = 2; break;
    default: break;
  }
  // A default button beyond the last one falls back to the first, as the system's box does.
  size_t index = (flags & MB_DEFMASK) >> 8;
  // MB_YESNO with MB_DEFBUTTON2 has index 1 and gives IDNO. With MB_DEFBUTTON3 the index is 2,
  // which is not below the count of 2, so the answer is IDYES.
  return buttons[index < count ? index : 0];
}

// Hands the replaced backend to the caller, who can put it back later, as ScriptedDialogs does.
// Installing an empty one returns to the screen or headless answers. A call that has already
// copied its function finishes with the old backend.
DialogBackend SetDialogBackend(DialogBackend backend) {
  std::lock_guard<std::mutex> lock(BackendMutex());
  return std::exchange(Backend(), std::move(backend));
}

// The order of the tests matters: an ending module never opens a box, then come the ways to put a
// notice off, and the blocking box is last. Only MB_OK boxes can be put off, since their answer,
// IDOK, is known before anyone has seen them.
int32_t for_module::MessageBox(ModuleId module, HWND owner, const std::string& text, const std::string& caption,
                               uint32_t flags) {
  if (Ending(module)) {
    ToStderr("MessageBox", caption, text);
    return ClosedMessageBoxAnswer(flags);
  }
  // The backend functions have no module parameter; the GUI-thread wrappers read it from this
  // scope through AskingModule().
  gui_internal::AskingModuleScope asking(module);
  if (t_noWait && (flags & MB_TYPEMASK) == MB_OK) {
    // Tried before the held list, so inside both kinds of scope the notice goes out at once. A
    // backend without a notice function falls through to holding or blocking.
    if (auto f = BackendFunction(&DialogBackend::notice)) {
      f(owner, text, caption, flags);
      return IDOK;
    }
  }
  if (t_held != nullptr && (flags & MB_TYPEMASK) == MB_OK) {
    t_held->push_back(Notice{true, owner, text, caption, flags, module});
    return IDOK;
  }
  if (auto f = BackendFunction(&DialogBackend::messageBox)) return f(owner, text, caption, flags);
  ToStderr("MessageBox", caption, text);
  return DefaultMessageBoxAnswer(flags);
}

void for_module::ShowMessage(ModuleId module, const std::string& text) {
  if (Ending(module)) return ToStderr("ShowMessage", "", text);
  // Held before the backend is looked up, so even a headless notice reaches stderr only when the
  // outermost HeldNotices ends.
  if (t_held != nullptr) {
    t_held->push_back(Notice{false, nullptr, text, "", 0, module});
    return;
  }
  gui_internal::AskingModuleScope asking(module);
  if (auto f = BackendFunction(&DialogBackend::showMessage)) return f(text);
  ToStderr("ShowMessage", "", text);
}

// An ending module and a missing backend both give def, so the caller cannot tell these from a
// user who accepted the suggested text.
std::string for_module::InputBox(ModuleId module, const std::string& caption, const std::string& prompt,
                                 const std::string& def) {
  if (Ending(module)) {
    ToStderr("InputBox", caption, prompt);
    return def;
  }
  gui_internal::AskingModuleScope asking(module);
  if (auto f = BackendFunction(&DialogBackend::inputBox)) return f(caption, prompt, def);
  ToStderr("InputBox", caption, prompt);
  return def;
}

std::optional<std::string> for_module::OpenFileDialog(ModuleId module, const std::string& title,
                                                      const std::string& filter, const std::string& initialPath) {
  if (Ending(module)) {
    ToStderr("OpenFile", title, initialPath);
    return std::nullopt;
  }
  gui_internal::AskingModuleScope asking(module);
  if (auto f = BackendFunction(&DialogBackend::openFile)) return f(title, filter, initialPath);
  ToStderr("OpenFile", title, initialPath);
  return std::nullopt;
}

std::vector<std::string> for_module::OpenFilesDialog(ModuleId module, const std::string& title,
                                                     const std::string& filter, const std::string& initialPath) {
  std::vector<std::string> files;
  if (Ending(module)) {
    ToStderr("OpenFile", title, initialPath);
    return files;
  }
  gui_internal::AskingModuleScope asking(module);
  // A backend with only openFile, such as ScriptedDialogs, can still answer with several files,
  // one path to a line. The answer "a.txt", an empty line and "b.txt" gives two files, and a
  // cancelled dialog gives an empty list.
  if (auto f = BackendFunction(&DialogBackend::openFiles)) return f(title, filter, initialPath);
  if (auto f = BackendFunction(&DialogBackend::openFile)) {
    if (std::optional<std::string> answer = f(title, filter, initialPath)) {
      std::istringstream lines(*answer);
      for (std::string line; std::getline(lines, line);)
        if (!line.empty()) files.push_back(line);
    }
    return files;
  }
  ToStderr("OpenFile", title, initialPath);
  return files;
}

std::optional<std::string> for_module::SaveFileDialog(ModuleId module, const std::string& title,
                                                      const std::string& filter, const std::string& initialPath) {
  if (Ending(module)) {
    ToStderr("SaveFile", title, initialPath);
    return std::nullopt;
  }
  gui_internal::AskingModuleScope asking(module);
  if (auto f = BackendFunction(&DialogBackend::saveFile)) return f(title, filter, initialPath);
  ToStderr("SaveFile", title, initialPath);
  return std::nullopt;
}

// Unlike the other dialogs, the form itself names its module, and the whole call is moved to the
// GUI thread here, whichever backend is installed.
int32_t for_module::ShowModalForm(VclForm& form) {
  const ModuleId module = form.Module();
  if (Ending(module)) {
    ToStderr("Form", form.Caption(), "");
    return mrCancel;
  }
  if (auto f = BackendFunction(&DialogBackend::modalForm)) {
    // Stays mrCancel when the GUI thread cannot run the form. Capturing by reference is sound
    // because this thread waits for the lambda to finish.
    int32_t result = mrCancel;
    if (!RunOnGuiAndWait([&] {
          // Opened inside the lambda because the asking module is thread-local and the form runs
          // on the GUI thread.
          gui_internal::AskingModuleScope asking(module);
          result = f(form);
        }))
      ToStderr("Form", form.Caption(), "");
    return result;
  }
  ToStderr("Form", form.Caption(), "");
  return mrCancel;
}

// Only the outermost scope on a thread makes the list; an inner one adds to it and shows nothing
// when it ends.
HeldNotices::HeldNotices() : outermost_(t_held == nullptr) {
  if (outermost_) t_held = new std::vector<Notice>;
}

HeldNotices::~HeldNotices() {
  if (!outermost_) return;
  // The list is detached before the replay; otherwise MessageBox and ShowMessage would append to
  // the vector being walked. Notices come out in the order asked, and a module that began ending
  // meanwhile gets its text on stderr.
  std::unique_ptr<std::vector<Notice>> held(std::exchange(t_held, nullptr));
  for (const Notice& n : *held) {
    if (n.box)
      for_module::MessageBox(n.module, n.owner, n.text, n.caption, n.flags);
    else
      for_module::ShowMessage(n.module, n.text);
  }
}

// Remembers whether the flag was off, so the end of an inner scope does not switch it off for the
// outer one.
NoticesWithoutWaiting::NoticesWithoutWaiting() : outermost_(!t_noWait) { t_noWait = true; }

NoticesWithoutWaiting::~NoticesWithoutWaiting() {
  if (outermost_) t_noWait = false;
}

// Shared by the ScriptedDialogs object and its backend functions, so a function copied out before
// the object is destroyed still has valid queues. The mutex guards all four containers.
struct ScriptedDialogs::State {
  mutable std::mutex mutex;
  std::deque<int32_t> answers;
  std::deque<std::string> texts;
  std::deque<std::function<void(VclForm&)>> forms;
  std::vector<DialogRecord> shown;

  // The caller must hold the mutex. The same goes for NextText; locking again inside either would
  // deadlock.
  void Record(const char* kind, const std::string& text, const std::string& caption, uint32_t flags) {
    shown.push_back(DialogRecord{kind, text, caption, flags});
  }
  std::optional<std::string> NextText() {
    if (texts.empty()) return std::nullopt;
    std::string t = std::move(texts.front());
    texts.pop_front();
    return t;
  }
  std::optional<std::string> FileAnswer(const char* kind, const std::string& title, const std::string& filter) {
    std::lock_guard<std::mutex> lock(mutex);
    Record(kind, filter, title, 0);
    auto t = NextText();
    // A queued empty text plays a cancelled file dialog, and it is used up like any other. An
    // empty queue also counts as cancelled.
    if (!t || t->empty()) return std::nullopt;
    return t;
  }
};

ScriptedDialogs::ScriptedDialogs() : state_(std::make_shared<State>()) {
  std::shared_ptr<State> s = state_;
  DialogBackend b;
  b.messageBox = [s](HWND, const std::string& text, const std::string& caption, uint32_t flags) {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->Record("MessageBox", text, caption, flags);
    // An unscripted box gets the same answer as a headless one. A queued answer is returned as it
    // stands, even if the box has no such button.
    if (s->answers.empty()) return DefaultMessageBoxAnswer(flags);
    int32_t a = s->answers.front();
    s->answers.pop_front();
    return a;
  };
  b.notice = [box = b.messageBox](HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
    box(owner, text, caption, flags);  // recorded, and answered, as any box
  };
  b.showMessage = [s](const std::string& text) {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->Record("ShowMessage", text, "", 0);
  };
  b.inputBox = [s](const std::string& caption, const std::string& prompt, const std::string& def) {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->Record("InputBox", prompt, caption, 0);
    // Here a queued empty text is a real, empty input; only an empty queue gives def. This differs
    // from FileAnswer.
    return s->NextText().value_or(def);
  };
  b.openFile = [s](const std::string& title, const std::string& filter, const std::string&) {
    return s->FileAnswer("OpenFile", title, filter);
  };
  b.saveFile = [s](const std::string& title, const std::string& filter, const std::string&) {
    return s->FileAnswer("SaveFile", title, filter);
  };
  b.modalForm = [s](VclForm& form) -> int32_t {
    std::function<void(VclForm&)> play;
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      s->Record("Form", "", form.Caption(), 0);
      if (s->forms.empty()) return mrCancel;
      // Taken off the queue before it runs, so a form shown from within this play gets the next
      // one.
      play = std::move(s->forms.front());
      s->forms.pop_front();
    }
    // Unlocked: the play may raise dialogs of its own.
    return gui_internal::PlayModal(form, play);
  };
  // The backend replaced here comes back in the destructor, so nested ScriptedDialogs must be
  // destroyed in reverse order of creation.
  previous_ = SetDialogBackend(std::move(b));
}

ScriptedDialogs::~ScriptedDialogs() {
  SetDialogBackend(std::move(previous_));
}

void ScriptedDialogs::QueueAnswer(int32_t messageBoxAnswer) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->answers.push_back(messageBoxAnswer);
}

void ScriptedDialogs::QueueText(std::string inputOrPath) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->texts.push_back(std::move(inputOrPath));
}

void ScriptedDialogs::QueueForm(std::function<void(VclForm& form)> play) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->forms.push_back(std::move(play));
}

// Returns a copy made under the lock, which later dialogs do not change.
std::vector<DialogRecord> ScriptedDialogs::Shown() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->shown;
}

void ScriptedDialogs::Clear() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->shown.clear();
  state_->answers.clear();
  state_->texts.clear();
  state_->forms.clear();
}

}  // namespace platform
