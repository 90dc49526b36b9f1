// Orvex itself with a person's hand scripted on the heating driver's line: the hand opens the
// driver panel's menu (a right click), chooses "COM and TCP Settings", and in that window picks
// COM with a port name, or TCP/IP, and presses Apply. Everything else is the program as shipped.
// ORVEX_PROBE_PORT_FILE holds the steps, one a line ("COM <name>" or "TCP"), which the test
// appends as it goes; after each one the hand appends "done <step number>" to
// ORVEX_PROBE_DONE_FILE.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include "shell/orvex_app.h"

namespace {

const char kSettings[] = "COM and TCP Settings";
int g_done = 0;  // steps taken

QStringList Steps() {
  QFile file(qEnvironmentVariable("ORVEX_PROBE_PORT_FILE"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QStringList steps;
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
    if (!line.trimmed().isEmpty()) steps << line.trimmed();
  return steps;
}

void Done() {
  QFile file(qEnvironmentVariable("ORVEX_PROBE_DONE_FILE"));
  if (file.open(QIODevice::Append | QIODevice::Text)) QTextStream(&file) << "done " << g_done << "\n";
}

QWidget* Window(const std::function<bool(QWidget*)>& is) {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && is(window)) return window;
  return nullptr;
}

QWidget* SettingsWindow() {
  return Window([](QWidget* w) { return w->windowTitle() == kSettings; });
}

// The heating driver's panel (its window is titled "KTH"; the driver's forms have buttons).
QWidget* Panel() {
  return Window(
      [](QWidget* w) { return w->windowTitle().startsWith("KTH") && w->findChild<QPushButton*>() == nullptr; });
}

template <typename W>
W* Named(QWidget* window, const QString& text) {
  for (W* w : window->findChildren<W*>())
    if (w->text() == text) return w;
  return nullptr;
}

void Poll();

// In the open settings window: the line chosen, its port typed, Apply pressed.
void Fill(QWidget* window, const QString& step) {
  const bool com = step.startsWith("COM ");
  // On its mark: a radio button stretched across the form takes clicks on its mark and text only.
  QRadioButton* line = Named<QRadioButton>(window, com ? "COM" : "TCP/IP");
  QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->height() / 2, line->height() / 2));
  if (com) {
    QLineEdit* port = window->findChildren<QLineEdit*>().value(0);  // the port, above the TCP address
    port->setFocus();
    port->selectAll();
    QTest::keyClicks(port, step.mid(4));
  }
  QTest::mouseClick(Named<QPushButton>(window, "Apply"), Qt::LeftButton);
  ++g_done;
  Done();
  QTimer::singleShot(50, Poll);
}

void ChooseSettings() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr) {
    QTimer::singleShot(50, ChooseSettings);
    return;
  }
  for (QAction* action : menu->actions()) {
    if (action->text() == kSettings) {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      return;
    }
  }
  menu->close();
}

void Poll() {
  const QStringList steps = Steps();
  if (g_done >= steps.size()) {
    QTimer::singleShot(50, Poll);
    return;
  }
  if (QWidget* settings = SettingsWindow()) {
    Fill(settings, steps[g_done]);
    return;
  }
  if (QWidget* panel = Panel()) {
    // The menu runs a loop of its own while it is open: the choice is made from inside it.
    QTimer::singleShot(50, ChooseSettings);
    QTest::mouseClick(panel, Qt::RightButton, {}, QPoint(panel->width() / 2, panel->height() / 2));
  }
  QTimer::singleShot(50, Poll);
}

void StartScript() { QTimer::singleShot(0, Poll); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartScript)

int main(int argc, char** argv) { return RunOrvex(argc, argv); }
