#pragma once
// A popup menu built like a Win32 one (entries with identifiers counted by the caller, menu
// breaks, one level of submenus) and tracked at the cursor on the GUI thread. Tracking goes
// through one replaceable chooser, so tests script the choice; without a display and without a
// chooser nothing is chosen.
#include <functional>
#include <memory>
#include <vector>

#include "platform/win_types.h"

class TZMPopupMenu {
 public:
  struct Entry {
    AnsiString text;
    int id = 0;            // 0 for a break or a submenu
    bool isBreak = false;  // a separator that begins a new column
    std::shared_ptr<TZMPopupMenu> submenu;
  };
  // Answers the chosen identifier, 0 for none.
  using Chooser = std::function<int(const TZMPopupMenu& menu)>;

  void Add(const AnsiString& text, int id);
  void AddBreak();
  TZMPopupMenu& AddSubmenu(const AnsiString& text);
  const std::vector<Entry>& Entries() const { return entries_; }
  // The entries as text lines, submenu entries indented: for logs and tests.
  std::vector<AnsiString> Describe() const;

  // Shows the menu at the cursor, owned by the window; the chosen identifier or 0.
  int Track(HWND owner) const;

  // Replaces the chooser for the whole module (null restores the real menu); returns the previous one.
  static Chooser SetChooserForTesting(Chooser chooser);

 private:
  std::vector<Entry> entries_;
};
