// Qt dialogs behind the dialog service, shown on the GUI thread.
#include "platform/gui_dialogs.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <vector>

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

DialogBackend RunDialogsOnGuiThread(DialogBackend inner) {
  DialogBackend b;
  if (inner.messageBox) {
    b.messageBox = [f = inner.messageBox](HWND owner, const std::string& text, const std::string& caption,
                                          uint32_t flags) {
      int32_t answer = DefaultMessageBoxAnswer(flags);
      if (!RunOnGuiAndWait([&] { answer = f(owner, text, caption, flags); })) Unshown("MessageBox", caption, text);
      return answer;
    };
  }
  if (inner.showMessage) {
    b.showMessage = [f = inner.showMessage](const std::string& text) {
      if (!RunOnGuiAndWait([&] { f(text); })) Unshown("ShowMessage", "", text);
    };
  }
  if (inner.inputBox) {
    b.inputBox = [f = inner.inputBox](const std::string& caption, const std::string& prompt, const std::string& def) {
      std::string answer = def;
      if (!RunOnGuiAndWait([&] { answer = f(caption, prompt, def); })) Unshown("InputBox", caption, prompt);
      return answer;
    };
  }
  auto wrapFile = [](auto f) {
    return [f](const std::string& title, const std::string& filter, const std::string& initial) {
      std::optional<std::string> answer;
      if (!RunOnGuiAndWait([&] { answer = f(title, filter, initial); })) Unshown("FileDialog", title, initial);
      return answer;
    };
  };
  if (inner.openFile) b.openFile = wrapFile(inner.openFile);
  if (inner.saveFile) b.saveFile = wrapFile(inner.saveFile);
  if (inner.openFiles) {
    b.openFiles = [f = inner.openFiles](const std::string& title, const std::string& filter, const std::string& initial) {
      std::vector<std::string> answer;
      if (!RunOnGuiAndWait([&] { answer = f(title, filter, initial); })) Unshown("FileDialog", title, initial);
      return answer;
    };
  }
  if (inner.modalForm) {
    b.modalForm = [f = inner.modalForm](VclForm& form) {
      int32_t answer = mrCancel;
      if (!RunOnGuiAndWait([&] { answer = f(form); })) Unshown("Form", form.Caption(), "");
      return answer;
    };
  }
  return b;
}

std::string QtFileFilter(const std::string& win32Filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= win32Filter.size()) {
    size_t bar = win32Filter.find('|', start);
    if (bar == std::string::npos) bar = win32Filter.size();
    parts.push_back(win32Filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::string out;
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
  const int32_t def = DefaultMessageBoxAnswer(flags);
  for (const auto& b : buttons)
    if (b.id == def) box.setDefaultButton(b.qt);
  int clicked = 0;
  if (flags & MB_SYSTEMMODAL) {
    // Owned by no window and blocking no window: the application stays usable while it waits.
    box.setWindowModality(Qt::NonModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QEventLoop loop;
    QObject::connect(&box, &QMessageBox::finished, &loop, [&](int result) {
      clicked = result;
      loop.quit();
    });
    box.show();
    loop.exec();
  } else {
    clicked = box.exec();
  }
  for (const auto& b : buttons)
    if (clicked == b.qt) return b.id;
  // Closed without a button: Cancel when there is one, else the only button's answer.
  for (const auto& b : buttons)
    if (b.id == IDCANCEL) return IDCANCEL;
  return buttons.size() == 1 ? buttons.front().id : def;
}

}  // namespace

DialogBackend QtDialogBackend() {
  DialogBackend b;
  b.messageBox = QtMessageBox;
  b.showMessage = [](const std::string& text) {
    QtMessageBox(nullptr, text, QGuiApplication::applicationDisplayName().toStdString(), MB_OK);
  };
  b.inputBox = [](const std::string& caption, const std::string& prompt, const std::string& def) {
    bool ok = false;
    QString s = QInputDialog::getText(nullptr, QString::fromStdString(caption), QString::fromStdString(prompt),
                                      QLineEdit::Normal, QString::fromStdString(def), &ok);
    return ok ? s.toStdString() : def;
  };
  b.openFile = [](const std::string& title, const std::string& filter,
                  const std::string& initial) -> std::optional<std::string> {
    QString s = QFileDialog::getOpenFileName(nullptr, QString::fromStdString(title), QString::fromStdString(initial),
                                             QString::fromStdString(QtFileFilter(filter)));
    if (s.isEmpty()) return std::nullopt;
    return s.toStdString();
  };
  b.openFiles = [](const std::string& title, const std::string& filter, const std::string& initial) {
    std::vector<std::string> files;
    for (const QString& file : QFileDialog::getOpenFileNames(nullptr, QString::fromStdString(title),
                                                             QString::fromStdString(initial),
                                                             QString::fromStdString(QtFileFilter(filter))))
      files.push_back(file.toStdString());
    return files;
  };
  b.saveFile = [](const std::string& title, const std::string& filter,
                  const std::string& initial) -> std::optional<std::string> {
    QString s = QFileDialog::getSaveFileName(nullptr, QString::fromStdString(title), QString::fromStdString(initial),
                                             QString::fromStdString(QtFileFilter(filter)));
    if (s.isEmpty()) return std::nullopt;
    return s.toStdString();
  };
  b.modalForm = [](VclForm& form) { return form.ShowModal(); };
  return RunDialogsOnGuiThread(std::move(b));
}

bool DisplayAvailable() {
  auto headless = [](const QString& name) {
    return name.isEmpty() || name == "offscreen" || name == "minimal";
  };
  if (QGuiApplication::instance()) return !headless(QGuiApplication::platformName());
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (qpa && *qpa) return !headless(QString::fromUtf8(qpa).section(':', 0, 0));
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

bool InstallGuiDialogs() {
  if (!DisplayAvailable()) return false;
  SetDialogBackend(QtDialogBackend());
  return true;
}

}  // namespace platform
