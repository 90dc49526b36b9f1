/*
 * Builds a move form for a type number, hides it and hands it the current framework, so a form
 * added after SetFramework ends up wired like the earlier ones. Duplicates, queries and removals
 * go by what the forms themselves report, since the list keeps no type of its own beside them.
 */
#include "drivers/manipulator/ui/listtypemove.h"

#include <algorithm>

#include "drivers/manipulator/ui/tmoveabsoluteform.h"
#include "drivers/manipulator/ui/tmovecontinousform.h"
#include "drivers/manipulator/ui/tmoverelativeform.h"

void ListTypeMove::AddType(int type) {
  if (HasType(type)) return;
  TAbstractMoveForm* form = nullptr;
  switch (type) {
    case TAbstractMoveForm::kAbsolute: form = new TMoveAbsoluteForm(home_); break;
    case TAbstractMoveForm::kRelative: form = new TMoveRelativeForm(home_); break;
    case TAbstractMoveForm::kContinuous: form = new TMoveContinousForm(home_); break;
    default: return;
  }
  // Hidden on purpose: a child not hidden would show with its parent.
  form->hide();
  // Still null when SetFramework has not been called yet; that call then reaches this form through
  // forms_.
  form->SetFramework(framework_);
  forms_.push_back(form);
}

void ListTypeMove::RemoveType(int type) {
  for (auto it = forms_.begin(); it != forms_.end();) {
    TAbstractMoveForm* form = *it;
    if (form->TypeNumber() != type) {
      ++it;
      continue;
    }
    form->Hide();
    // erase returns the entry after the removed one, so the loop steps forward itself only when it
    // keeps a form.
    it = forms_.erase(it);
  }
}

bool ListTypeMove::HasType(int type) const {
  return std::any_of(forms_.begin(), forms_.end(), [type](TAbstractMoveForm* f) { return f->TypeNumber() == type; });
}

bool ListTypeMove::HasTypeName(const AnsiString& name) const {
  return std::any_of(forms_.begin(), forms_.end(), [&name](TAbstractMoveForm* f) { return f->GetTypeName() == name; });
}

void ListTypeMove::SetFramework(PanelMoveFramework* framework) {
  framework_ = framework;
  for (TAbstractMoveForm* form : forms_) form->SetFramework(framework);
}
