// Orvex itself with a person's hand scripted: once its menu window is up, the probe opens the menu
// and chooses "&Close", as a user would. Everything else is the program as shipped.
// ORVEX_PROBE_GO_FILE holds the hand back until that file exists; ORVEX_PROBE_MENU_FILE receives the
// entries the menu showed; ORVEX_PROBE_TIPS_FILE the tips the windows had then ("title: tip").
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include "shell/orvex_app.h"

namespace {

// Every entry of the menu and its sub-menus, one a line, indented by depth.
void Describe(QMenu* menu, const QString& indent, QTextStream& out) {
  for (QAction* action : menu->actions()) {
    out << indent << (action->isSeparator() ? QString("-") : action->text()) << "\n";
    if (action->menu() != nullptr) Describe(action->menu(), indent + "  ", out);
  }
}

// Every top-level window's tip, one a line after its title.
void WriteTips(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
  QTextStream out(&file);
  for (QWidget* window : QApplication::topLevelWidgets())
    if (!window->toolTip().isEmpty()) out << window->windowTitle() << ": " << window->toolTip() << "\n";
}

void ChooseClose() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr) {
    QTimer::singleShot(50, ChooseClose);
    return;
  }
  if (const QString path = qEnvironmentVariable("ORVEX_PROBE_TIPS_FILE"); !path.isEmpty()) WriteTips(path);
  // ORVEX_PROBE_MENU_FILE: what the menu offered, for the test to read.
  if (const QString path = qEnvironmentVariable("ORVEX_PROBE_MENU_FILE"); !path.isEmpty()) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
      QTextStream out(&file);
      Describe(menu, "", out);
    }
  }
  for (QAction* action : menu->actions()) {
    if (action->text() == "&Close") {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      return;
    }
  }
}

void OpenMenu() {
  // ORVEX_PROBE_GO_FILE: the hand waits until the test has looked at the screen.
  if (const QString go = qEnvironmentVariable("ORVEX_PROBE_GO_FILE"); !go.isEmpty() && !QFile::exists(go)) {
    QTimer::singleShot(50, OpenMenu);
    return;
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* button = window->findChild<QPushButton*>("OrvexMenuButton");
    if (button != nullptr && button->isVisible()) {
      // The menu runs a loop of its own while it is open: the choice is made from inside it.
      QTimer::singleShot(50, ChooseClose);
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  QTimer::singleShot(50, OpenMenu);
}

void StartScript() { QTimer::singleShot(0, OpenMenu); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartScript)

int main(int argc, char** argv) { return RunOrvex(argc, argv); }
