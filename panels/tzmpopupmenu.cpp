/*
 * Holds a popup menu as a tree of entries and builds a QMenu from it only when it is shown. Track
 * asks an installed chooser first, gives up where there is no display, and otherwise returns the
 * id picked on the GUI thread. 0 means no choice, so entries need other ids.
 */
#include "panels/tzmpopupmenu.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <cstdio>
#include <mutex>

#include "platform/gui_thread.h"
#include "platform/win_window.h"

namespace {
std::mutex& ChooserMutex() {
  // Created on first use, so start-up order between source files does not matter.
  static std::mutex m;
  return m;
}
TZMPopupMenu::Chooser& CurrentChooser() {
  static TZMPopupMenu::Chooser chooser;
  return chooser;
}

void Fill(QMenu& qmenu, const TZMPopupMenu& menu) {
  for (const TZMPopupMenu::Entry& e : menu.Entries()) {
    if (e.isBreak) {
      qmenu.addSeparator();
    } else if (e.submenu) {
      Fill(*qmenu.addMenu(QString::fromStdString(e.text)), *e.submenu);
    } else {
      qmenu.addAction(QString::fromStdString(e.text))->setData(e.id);
    }
  }
}
}  // namespace

void TZMPopupMenu::Add(const AnsiString& text, int id) { entries_.push_back({text, id, false, nullptr}); }

void TZMPopupMenu::AddBreak() { entries_.push_back({"", 0, true, nullptr}); }

TZMPopupMenu& TZMPopupMenu::AddSubmenu(const AnsiString& text) {
  entries_.push_back({text, 0, false, std::make_shared<TZMPopupMenu>()});
  // The submenu lives in its own shared allocation, so this reference stays valid when entries_
  // grows.
  return *entries_.back().submenu;
}

std::vector<AnsiString> TZMPopupMenu::Describe() const {
  std::vector<AnsiString> lines;
  for (const Entry& e : entries_) {
    if (e.isBreak) {
      lines.push_back("-");
    } else {
      lines.push_back(e.text);
      if (e.submenu)
        for (const AnsiString& line : e.submenu->Describe()) lines.push_back("  " + line);
    }
  }
  return lines;
}

TZMPopupMenu::Chooser TZMPopupMenu::SetChooserForTesting(Chooser chooser) {
  std::lock_guard hold(ChooserMutex());
  Chooser previous = std::move(CurrentChooser());
  CurrentChooser() = std::move(chooser);
  return previous;
}

int TZMPopupMenu::Track(HWND owner) const {
  Chooser chooser;
  {
    std::lock_guard hold(ChooserMutex());
    // Copied so that it runs without the mutex and may itself replace the chooser.
    chooser = CurrentChooser();
  }
  if (chooser) return chooser(*this);
  const QString platformName = QGuiApplication::platformName();
  if (platformName == "offscreen" || platformName == "minimal") {
    // Nobody can answer: the menu is logged and nothing is chosen.
    std::fprintf(stderr, "Popup menu without a display: nothing chosen\n");
    return 0;
  }
  int chosen = 0;
  platform::RunOnGuiAndWait([&] {
    QMenu menu(platform::WindowWidget(owner));
    Fill(menu, *this);
    // A dismissed menu returns null and leaves chosen at 0.
    if (QAction* action = menu.exec(QCursor::pos())) chosen = action->data().toInt();
  });
  return chosen;
}
