#pragma once
// A set of move forms, at most one of each type, for one move panel.
//
// Ownership: each form is made a hidden Qt child of the set's home widget (the panel's flow
// panel), which owns it; the set only lists its forms. A removed form stays there, hidden, until
// the panel goes, so a pointer the panel or its chooser still holds stays valid.
#include <vector>

#include "drivers/manipulator/ui/tabstractmoveform.h"

class ListTypeMove {
 public:
  // home: the widget the forms are children of (not null).
  explicit ListTypeMove(QWidget* home) : home_(home) {}
  ListTypeMove(const ListTypeMove&) = delete;
  ListTypeMove& operator=(const ListTypeMove&) = delete;

  // Types 0 absolute, 1 relative, 2 continuous; another number does nothing.
  void AddType(int type);
  void RemoveType(int type);
  bool HasType(int type) const;
  bool HasTypeName(const AnsiString& name) const;
  void SetFramework(PanelMoveFramework* framework);
  // The forms in the set, in the order they were added.
  const std::vector<TAbstractMoveForm*>& GetForms() const { return forms_; }

 private:
  QWidget* home_;
  PanelMoveFramework* framework_ = nullptr;
  std::vector<TAbstractMoveForm*> forms_;
};
