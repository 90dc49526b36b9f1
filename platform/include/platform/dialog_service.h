#pragma once
// Every modal interaction goes through this service, so tests can script the answers and
// a run without a display never blocks on a person.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/module_identity.h"
#include "platform/win_types.h"

namespace platform {

class VclForm;

// Message box flags and answers with the Win32 values.
enum : uint32_t {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF,
  MB_ICONERROR = 0x10, MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30, MB_ICONEXCLAMATION = 0x30, MB_ICONINFORMATION = 0x40,
  MB_ICONASTERISK = 0x40, MB_ICONMASK = 0xF0,
  MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00,
  // Stays on top but leaves the application's windows usable (a box owned by no window).
  MB_SYSTEMMODAL = 0x1000,
};
enum : int32_t { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// One modal interaction as it was asked for; tests read these back.
struct DialogRecord {
  std::string kind;     // "MessageBox", "ShowMessage", "InputBox", "OpenFile", "SaveFile", "Form"
  std::string text;     // message or prompt; the filter of a file dialog
  std::string caption;  // caption or title
  uint32_t flags = 0;   // MB_* flags of a message box
};

// The function table behind the service. A GUI backend installs Qt dialogs; tests install scripts.
struct DialogBackend {
  std::function<int32_t(HWND owner, const std::string& text, const std::string& caption, uint32_t flags)> messageBox;
  std::function<void(const std::string& text)> showMessage;
  // Returns the edited text, or the default when cancelled.
  std::function<std::string(const std::string& caption, const std::string& prompt, const std::string& def)> inputBox;
  // filter in the Win32 form "Text files|*.txt|All|*". Empty optional when cancelled.
  std::function<std::optional<std::string>(const std::string& title, const std::string& filter,
                                           const std::string& initialPath)> openFile;
  std::function<std::optional<std::string>(const std::string& title, const std::string& filter,
                                           const std::string& initialPath)> saveFile;
  // Several files at once; empty when cancelled. Without it, openFile answers one name a line.
  std::function<std::vector<std::string>(const std::string& title, const std::string& filter,
                                         const std::string& initialPath)> openFiles;
  // A module's own modal form (a dialog with its own controls): runs it and returns its modal result.
  std::function<int32_t(VclForm& form)> modalForm;
  // A message box that only informs (one OK button), shown without the caller waiting for it.
  // Without it, the service asks messageBox and takes its answer.
  std::function<void(HWND owner, const std::string& text, const std::string& caption, uint32_t flags)> notice;
};

// The default answer of a message box: its default button (IDOK, IDYES, IDRETRY, IDABORT ...).
PLATFORM_API int32_t DefaultMessageBoxAnswer(uint32_t flags);
// The answer of a box closed without a choice, the one that starts nothing: Cancel, No or Abort
// where the box has one, else its only button.
PLATFORM_API int32_t ClosedMessageBoxAnswer(uint32_t flags);

// Install a backend (a null member falls back to the headless behaviour); returns the previous one.
// With none installed (an empty backend) a process on a display gets the Qt dialogs, shown on the
// GUI thread, whoever its host is; without a display the headless answers.
PLATFORM_API DialogBackend SetDialogBackend(DialogBackend backend);

// Every box and dialog belongs to the module (the program, or one of the libraries in it) whose
// code asked for it, and a modal form to the module whose code made it (module_identity.h);
// several modules in one host end on their own. The functions below are compiled into the calling
// module and pass its identity to these. DismissOpenDialogs takes null for every module's.
namespace for_module {
PLATFORM_API int32_t MessageBox(ModuleId module, HWND owner, const std::string& text, const std::string& caption,
                                uint32_t flags);
PLATFORM_API void ShowMessage(ModuleId module, const std::string& text);
PLATFORM_API std::string InputBox(ModuleId module, const std::string& caption, const std::string& prompt,
                                  const std::string& def);
PLATFORM_API std::optional<std::string> OpenFileDialog(ModuleId module, const std::string& title,
                                                       const std::string& filter, const std::string& initialPath);
PLATFORM_API std::vector<std::string> OpenFilesDialog(ModuleId module, const std::string& title,
                                                      const std::string& filter, const std::string& initialPath);
PLATFORM_API std::optional<std::string> SaveFileDialog(ModuleId module, const std::string& title,
                                                       const std::string& filter, const std::string& initialPath);
PLATFORM_API int32_t ShowModalForm(VclForm& form);  // the form's own module (VclForm::Module)
PLATFORM_API void DismissOpenDialogs(ModuleId module);
PLATFORM_API bool Ending(ModuleId module);
PLATFORM_API void EnterEndingScope(ModuleId module);
PLATFORM_API void LeaveEndingScope(ModuleId module);
}  // namespace for_module

PLATFORM_MODULE_LOCAL inline int32_t MessageBox(HWND owner, const std::string& text, const std::string& caption,
                                                uint32_t flags) {
  return for_module::MessageBox(ThisModule(), owner, text, caption, flags);
}
PLATFORM_MODULE_LOCAL inline void ShowMessage(const std::string& text) { for_module::ShowMessage(ThisModule(), text); }
PLATFORM_MODULE_LOCAL inline std::string InputBox(const std::string& caption, const std::string& prompt,
                                                  const std::string& def) {
  return for_module::InputBox(ThisModule(), caption, prompt, def);
}
PLATFORM_MODULE_LOCAL inline std::optional<std::string> OpenFileDialog(const std::string& title,
                                                                       const std::string& filter,
                                                                       const std::string& initialPath) {
  return for_module::OpenFileDialog(ThisModule(), title, filter, initialPath);
}
// An open dialog in which the user may choose several files: their paths in the order given,
// none when cancelled.
PLATFORM_MODULE_LOCAL inline std::vector<std::string> OpenFilesDialog(const std::string& title,
                                                                      const std::string& filter,
                                                                      const std::string& initialPath) {
  return for_module::OpenFilesDialog(ThisModule(), title, filter, initialPath);
}
PLATFORM_MODULE_LOCAL inline std::optional<std::string> SaveFileDialog(const std::string& title,
                                                                       const std::string& filter,
                                                                       const std::string& initialPath) {
  return for_module::SaveFileDialog(ThisModule(), title, filter, initialPath);
}
// Runs a form of ours modally (on the GUI thread) and returns its modal result; without a display
// and without a script the form is not shown and the answer is mrCancel.
PLATFORM_MODULE_LOCAL inline int32_t ShowModalForm(VclForm& form) { return for_module::ShowModalForm(form); }

// Answers every message box, input or file dialog, modal form and popup menu of the calling
// module that is open on the screen as closed without a choice (Cancel, No, or the only button),
// so the threads waiting for them go on: for shutting down while a person has not answered.
// Another module's stay open. Returns at once; the dialogs close on the GUI thread.
PLATFORM_MODULE_LOCAL inline void DismissOpenDialogs() { for_module::DismissOpenDialogs(ThisModule()); }

// Ending: once a program, or a library inside its host, has begun to end, nothing waits for a
// person. Every box, input or file dialog and modal form asked for, on any thread, is answered at
// once as closed (ClosedMessageBoxAnswer, the input's default, no file, mrCancel) without being
// shown, its text written to standard error; the ones already open are dismissed
// (DismissOpenDialogs). BeginEnding is a program's end: every module's, for the rest of the
// process.
PLATFORM_API void BeginEnding();
// True, for the calling module, from BeginEnding on and while an EndingScope of that module lives.
PLATFORM_MODULE_LOCAL inline bool Ending() { return for_module::Ending(ThisModule()); }
// The same for the module that makes the scope (a library that lets its windows go while the host
// and its other libraries go on), for as long as the scope lives: boxes that other modules ask for
// meanwhile are shown, and theirs stay open. Scopes may nest and overlap across threads.
class PLATFORM_MODULE_LOCAL EndingScope {
 public:
  EndingScope() : module_(ThisModule()) { for_module::EnterEndingScope(module_); }
  ~EndingScope() { for_module::LeaveEndingScope(module_); }
  EndingScope(const EndingScope&) = delete;
  EndingScope& operator=(const EndingScope&) = delete;

 private:
  ModuleId module_;
};

// Within its scope, the message boxes this thread asks for that only inform (one OK button) and
// its ShowMessage texts are held back and shown, in order, when the outermost such scope on the
// thread ends. For code that has something to tell while it holds locks the GUI thread takes too:
// the box comes once they are free, so neither thread waits for the other. Questions are asked at
// once (their answer is needed). Place it before the locks it is meant to outlast.
class PLATFORM_API HeldNotices {
 public:
  HeldNotices();
  ~HeldNotices();
  HeldNotices(const HeldNotices&) = delete;
  HeldNotices& operator=(const HeldNotices&) = delete;

 private:
  bool outermost_;
};

// Within its scope, the message boxes this thread asks for that only inform (one OK button) are
// shown without waiting for a person: on the screen they stay open while
// the thread goes on; scripts and standard error take them at once. For the outside callers' paths
// (the exported functions, the object interface, the request server): what answers a caller never
// waits for a box to be dismissed. Questions are still asked and waited for.
class PLATFORM_API NoticesWithoutWaiting {
 public:
  NoticesWithoutWaiting();
  ~NoticesWithoutWaiting();
  NoticesWithoutWaiting(const NoticesWithoutWaiting&) = delete;
  NoticesWithoutWaiting& operator=(const NoticesWithoutWaiting&) = delete;

 private:
  bool outermost_;
};

// Test mode: answers are taken from a queue in order (default answers when it runs dry) and
// every interaction is recorded. Installing it replaces the backend until it is destroyed.
class PLATFORM_API ScriptedDialogs {
 public:
  ScriptedDialogs();
  ~ScriptedDialogs();
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  void QueueAnswer(int32_t messageBoxAnswer);
  // For InputBox, OpenFile, SaveFile; "" cancels a file dialog; several files one a line.
  void QueueText(std::string inputOrPath);
  // For the next modal form: the form is shown modally and `play` acts in it as a person would
  // (types, clicks); a form that play leaves open is cancelled. Without a queued play a form is
  // recorded, not shown, and answers mrCancel.
  void QueueForm(std::function<void(VclForm& form)> play);
  std::vector<DialogRecord> Shown() const;  // a copy, safe to call from any thread
  void Clear();

 private:
  struct State;
  std::shared_ptr<State> state_;  // shared with the installed backend, so a call in flight outlives us
  DialogBackend previous_;
};

}  // namespace platform
