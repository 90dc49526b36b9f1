#pragma once
// A set of move forms, at most one of each type, owned by a move panel. Removed forms are kept,
// hidden, until the set goes.
#include <memory>
#include <vector>

#include "drivers/manipulator/ui/tabstractmoveform.h"

class ListTypeMove {
 public:
  ListTypeMove() = default;
  ~ListTypeMove();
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
  PanelMoveFramework* framework_ = nullptr;
  std::vector<TAbstractMoveForm*> forms_;
  std::vector<TAbstractMoveForm*> removed_;
};
