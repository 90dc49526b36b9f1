// Orvex itself with a person's hand scripted: once its menu window is up, the probe opens the menu
// and chooses "&Close", as a user would. Everything else is the program as shipped.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "shell/orvex_app.h"

namespace {

void ChooseClose() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr) {
    QTimer::singleShot(50, ChooseClose);
    return;
  }
  for (QAction* action : menu->actions()) {
    if (action->text() == "&Close") {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      return;
    }
  }
}

void OpenMenu() {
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
