// Qt dialogs behind the dialog service, shown on the GUI thread.
#include "platform/gui_dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gui_internal.h"
#include "platform/gui_thread.h"
#include "platform/vcl_form.h"
#include "platform/win_window.h"

namespace platform {
namespace {
// With no GUI thread left (the application has gone) nothing can be shown: the default answer is
// taken and the text goes to standard error, as without a display.
void Unshown(const char* kind, const std::string& caption, const std::string& text) {
  std::string line = std::string("[") + kind + "] ";
  if (!caption.empty()) line += caption + ": ";
  line += text + '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}
}  // namespace

// Each dialog runs on the GUI thread as the module's that asked for it (taken on the asking thread):
// an ending of that module that began while the dialog waited for its turn closes it unshown.
DialogBackend RunDialogsOnGuiThread(DialogBackend inner) {
  using gui_internal::AskingModule;
  using gui_internal::AskingModuleScope;
  using for_module::Ending;
  // Only functions that inner has are wrapped. The others stay empty, so the service still sees
  // them as not provided.
  DialogBackend b;
  if (inner.messageBox) {
    b.messageBox = [f = inner.messageBox](HWND owner, const std::string& text, const std::string& caption,
                                          uint32_t flags) {
      // The answer if the GUI thread cannot run the box. The lambda replaces it in the normal
      // case.
      int32_t answer = DefaultMessageBoxAnswer(flags);
      // Read before the change of thread: the asking module is thread-local, so the GUI thread
      // would see its own value.
      const ModuleId module = AskingModule();
      // The lambda uses the caller's variables by reference, which holds because the caller waits
      // until it has run.
      if (!RunOnGuiAndWait([&] {
            AskingModuleScope asking(module);
            answer = Ending(module) ? ClosedMessageBoxAnswer(flags) : f(owner, text, caption, flags);
          }))
        Unshown("MessageBox", caption, text);
      return answer;
    };
  }
  if (inner.showMessage) {
    b.showMessage = [f = inner.showMessage](const std::string& text) {
      const ModuleId module = AskingModule();
      if (!RunOnGuiAndWait([&] {
            AskingModuleScope asking(module);
            if (!Ending(module)) f(text);
          }))
        Unshown("ShowMessage", "", text);
    };
  }
  if (inner.inputBox) {
    b.inputBox = [f = inner.inputBox](const std::string& caption, const std::string& prompt, const std::string& def) {
      // Starts as def, so both an ending module and a GUI thread that is gone return the suggested
      // text.
      std::string answer = def;
      const ModuleId module = AskingModule();
      if (!RunOnGuiAndWait([&] {
            AskingModuleScope asking(module);
            if (!Ending(module)) answer = f(caption, prompt, def);
          }))
        Unshown("InputBox", caption, prompt);
      return answer;
    };
  }
  // One wrapper serves opening and saving, which share a signature. An ending module or a failed
  // run leaves the answer empty, the same as a cancelled dialog.
  auto wrapFile = [](auto f) {
    return [f](const std::string& title, const std::string& filter, const std::string& initial) {
      std::optional<std::string> answer;
      const ModuleId module = AskingModule();
      if (!RunOnGuiAndWait([&] {
            AskingModuleScope asking(module);
            if (!Ending(module)) answer = f(title, filter, initial);
          }))
        Unshown("FileDialog", title, initial);
      return answer;
    };
  };
  if (inner.openFile) b.openFile = wrapFile(inner.openFile);
  if (inner.saveFile) b.saveFile = wrapFile(inner.saveFile);
  if (inner.openFiles) {
    b.openFiles = [f = inner.openFiles](const std::string& title, const std::string& filter, const std::string& initial) {
      std::vector<std::string> answer;
      const ModuleId module = AskingModule();
      if (!RunOnGuiAndWait([&] {
            AskingModuleScope asking(module);
            if (!Ending(module)) answer = f(title, filter, initial);
          }))
        Unshown("FileDialog", title, initial);
      return answer;
    };
  }
  if (inner.notice) {
    // Posted: the caller goes on at once, the box is opened on the GUI thread when it comes to it.
    b.notice = [f = inner.notice](HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
      const ModuleId module = AskingModule();
      // Captures by value, unlike the waiting dialogs: the caller's strings may be gone by the
      // time the box opens. A false result therefore only means that the notice could not be
      // posted.
      if (!RunOnGui([=] {
            AskingModuleScope asking(module);
            if (!Ending(module)) f(owner, text, caption, flags);
          }))
        Unshown("MessageBox", caption, text);
    };
  }
  if (inner.modalForm) {
    b.modalForm = [f = inner.modalForm](VclForm& form) {
      // An ending module gets mrCancel without the form being shown, as does a run that fails.
      int32_t answer = mrCancel;
      const ModuleId module = AskingModule();
      if (!RunOnGuiAndWait([&] {
            AskingModuleScope asking(module);
            if (!Ending(module)) answer = f(form);
          }))
        Unshown("Form", form.Caption(), "");
      return answer;
    };
  }
  return b;
}

std::string QtFileFilter(const std::string& win32Filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The test is "<=" so that the part after the last bar is kept, even when empty. For "a|b" start
  // goes 0, 2, 4: the second part ends at size 3, and 4 ends the loop.
  while (start <= win32Filter.size()) {
    size_t bar = win32Filter.find('|', start);
    if (bar == std::string::npos) bar = win32Filter.size();
    parts.push_back(win32Filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::string out;
  // Steps by pairs and drops a last label without a pattern, so "Text" alone gives an empty
  // filter.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns)
      if (c == ';') c = ' ';
    if (!out.empty()) out += ";;";
    out += parts[i] + " (" + patterns + ")";
  }
  return out;
}

namespace {

// The dialogs the service has open, each with the module that asked for it, so that an ending can
// answer them (GUI thread only).
struct OpenEntry {
  // Turns null by itself when the widget is destroyed, so an entry left behind can be recognised
  // and never dangles.
  QPointer<QWidget> widget;
  ModuleId module;
};
std::vector<OpenEntry>& OpenDialogs() {
  static std::vector<OpenEntry> open;
  return open;
}

// The null test is needed for notices: when QObject::destroyed is emitted the QPointer is already
// cleared, so comparing with the address would no longer find the entry.
void ForgetOpenDialog(const QWidget* dialog) {
  std::erase_if(OpenDialogs(), [dialog](const OpenEntry& e) { return e.widget.isNull() || e.widget == dialog; });
}

// Keeps a dialog in that list while it runs, as the asking module's.
class OpenDialog {
 public:
  // Takes the module from the current thread, so it must be created inside the AskingModuleScope
  // of the dialog's request.
  explicit OpenDialog(QWidget* dialog) : dialog_(dialog) {
    OpenDialogs().push_back({dialog, gui_internal::AskingModule()});
  }
  ~OpenDialog() { ForgetOpenDialog(dialog_); }
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;

 private:
  // Used only to find the entry again, never dereferenced.
  QWidget* dialog_;
};

// Runs a dialog of Qt's modally while it is in the list; its result code.
int Run(QDialog& dialog) {
  gui_internal::ModalRun running(gui_internal::AskingModule());
  OpenDialog open(&dialog);
  return dialog.exec();
}

// Empty when the user cancels and also when the dialog is accepted with nothing selected. Only the
// first selected file is returned.
std::optional<std::string> RunFileDialog(QFileDialog& dialog) {
  if (Run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

int32_t QtMessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
  QMessageBox box(WindowWidget(owner));
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Button {
    QMessageBox::StandardButton qt;
    int32_t id;
  };
  // One table drives three steps: which buttons are shown, which is the default, and which id the
  // clicked one stands for.
  std::vector<Button> buttons;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons set;
  for (const auto& b : buttons) set |= b.qt;
  box.setStandardButtons(set);
  // The same choice as without a display, so the highlighted button and the headless answer agree.
  // MB_YESNO with MB_DEFBUTTON2 highlights No.
  const int32_t def = DefaultMessageBoxAnswer(flags);
  for (const auto& b : buttons)
    if (b.id == def) box.setDefaultButton(b.qt);
  int clicked = 0;
  if (flags & MB_SYSTEMMODAL) {
    // Owned by no window and blocking no window: the application stays usable while it waits.
    box.setWindowModality(Qt::NonModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // exec() would make the box modal, so it is shown plainly and a local loop keeps this function
    // waiting. The loop ends on finished, which reject() emits too, so DismissOpenDialogs can also
    // end it.
    QEventLoop loop;
    QObject::connect(&box, &QMessageBox::finished, &loop, [&](int result) {
      clicked = result;
      loop.quit();
    });
    gui_internal::ModalRun running(gui_internal::AskingModule());
    OpenDialog open(&box);
    box.show();
    loop.exec();
  } else {
    clicked = Run(box);
  }
  // A box dismissed through reject() has result 0, which equals no button, so it falls through to
  // the closed answer.
  for (const auto& b : buttons)
    if (clicked == b.qt) return b.id;
  // Closed without a button (only a shutdown does that to a question).
  return ClosedMessageBoxAnswer(flags);
}

// An informing box left open without a loop of its own: it closes and deletes itself when
// answered, and a shutdown dismisses it as any open dialog.
void QtNotice(HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
  // On the heap because it outlives this call; WA_DeleteOnClose frees it once it is answered.
  auto* box = new QMessageBox(WindowWidget(owner));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QString::fromStdString(caption));
  box->setText(QString::fromStdString(text));
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: break;
  }
  box->setStandardButtons(QMessageBox::Ok);
  box->setWindowModality(Qt::NonModal);
  // Entered by hand instead of through OpenDialog, whose destructor would take the entry out as
  // soon as this function returns.
  OpenDialogs().push_back({box, gui_internal::AskingModule()});
  // Follows destruction rather than the answer, so the entry also goes when the owner window is
  // deleted and takes the box with it. The captured pointer is only compared.
  QObject::connect(box, &QObject::destroyed, [box] { ForgetOpenDialog(box); });
  box->show();
}

}  // namespace

DialogBackend QtDialogBackend() {
  DialogBackend b;
  b.messageBox = QtMessageBox;
  b.notice = QtNotice;
  b.showMessage = [](const std::string& text) {
    // A null owner and MB_OK: there is one button and the answer is not needed.
    QtMessageBox(nullptr, text, QGuiApplication::applicationDisplayName().toStdString(), MB_OK);
  };
  b.inputBox = [](const std::string& caption, const std::string& prompt, const std::string& def) {
    QInputDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(caption));
    dialog.setLabelText(QString::fromStdString(prompt));
    dialog.setTextValue(QString::fromStdString(def));
    // Cancelling returns def, not an empty text, and so looks the same as accepting the suggestion
    // unchanged.
    return Run(dialog) == QDialog::Accepted ? dialog.textValue().toStdString() : def;
  };
  // Returns a pointer because a QFileDialog cannot be copied, and each caller still has to set its
  // mode before running it.
  auto fileDialog = [](const std::string& title, const std::string& filter, const std::string& initial) {
    return std::make_unique<QFileDialog>(nullptr, QString::fromStdString(title), QString::fromStdString(initial),
                                         QString::fromStdString(QtFileFilter(filter)));
  };
  b.openFile = [fileDialog](const std::string& title, const std::string& filter, const std::string& initial) {
    auto dialog = fileDialog(title, filter, initial);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return RunFileDialog(*dialog);
  };
  b.openFiles = [fileDialog](const std::string& title, const std::string& filter, const std::string& initial) {
    auto dialog = fileDialog(title, filter, initial);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    std::vector<std::string> files;
    if (Run(*dialog) == QDialog::Accepted)
      for (const QString& file : dialog->selectedFiles()) files.push_back(file.toStdString());
    return files;
  };
  b.saveFile = [fileDialog](const std::string& title, const std::string& filter, const std::string& initial) {
    auto dialog = fileDialog(title, filter, initial);
    // The file mode is left alone, so a name that does not exist yet can be chosen.
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    return RunFileDialog(*dialog);
  };
  b.modalForm = [](VclForm& form) {
    // Listed while it runs, so that an ending of the asking module can give it a modal result and
    // let ShowModal return.
    OpenDialog open(&form);
    return form.ShowModal();
  };
  // The functions above touch widgets directly and must run on the GUI thread; this wrapping lets
  // them be called from other threads.
  return RunDialogsOnGuiThread(std::move(b));
}

bool DisplayAvailable() {
  auto headless = [](const QString& name) {
    return name.isEmpty() || name == "offscreen" || name == "minimal";
  };
  // A running application knows its platform for certain, so the environment is consulted only
  // before one exists.
  if (QGuiApplication::instance()) return !headless(QGuiApplication::platformName());
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  // The variable can carry options after a colon: "offscreen:size=800x600" is compared as
  // "offscreen" and counts as no display.
  if (qpa && *qpa) return !headless(QString::fromUtf8(qpa).section(':', 0, 0));
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// A null module stands for all modules. Dialogs are asked to close here, and each one's own loop
// then returns the cancelled or closed answer to its caller.
void for_module::DismissOpenDialogs(ModuleId module) {
  auto dismiss = [module] {
    auto owned = [module](ModuleId owner) { return module == nullptr || owner == module; };
    // Walks a copy, because closing a dialog can remove entries from the list. If a widget is
    // destroyed on the way, its QPointer in the copy turns null, both casts fail and the entry is
    // passed over.
    for (const OpenEntry& open : std::vector<OpenEntry>(OpenDialogs())) {
      if (!owned(open.module)) continue;
      // Forms are tested first because they end through their modal result, while Qt's own dialogs
      // end through reject().
      if (auto* form = dynamic_cast<VclForm*>(open.widget.data()))
        form->SetModalResult(mrCancel);
      else if (auto* dialog = qobject_cast<QDialog*>(open.widget.data()))
        dialog->reject();
    }
    // A form run modally outside the service, and a popup menu's own loop, would hold the
    // stack as well: those of the module's own windows.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<VclForm*>(widget);
          form != nullptr && form->Modal() && form->ModalResult() == mrNone && owned(gui_internal::WindowModule(form)))
        form->SetModalResult(mrCancel);
    // Popups can be stacked, so the top one is closed until none is left or one belongs to another
    // module. The second test stops the loop when a popup stays open after close(), which would
    // otherwise repeat forever.
    while (QWidget* popup = QApplication::activePopupWidget()) {
      if (!owned(gui_internal::WindowModule(popup))) break;
      popup->close();
      if (QApplication::activePopupWidget() == popup) break;
    }
  };
  // On another thread the work is only posted, so dialogs may still be open when this returns.
  if (IsGuiThread())
    dismiss();
  else if (GuiAvailable())  // no GUI thread is started just to find nothing open
    RunOnGui(dismiss);
}

// Without a display it returns false and leaves the installed backend as it was. Otherwise it
// replaces that backend, and the old one is dropped.
bool InstallGuiDialogs() {
  if (!DisplayAvailable()) return false;
  SetDialogBackend(QtDialogBackend());
  return true;
}

}  // namespace platform
