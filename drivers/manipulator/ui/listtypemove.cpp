#include "drivers/manipulator/ui/listtypemove.h"

#include <algorithm>

#include "drivers/manipulator/ui/tmoveabsoluteform.h"
#include "drivers/manipulator/ui/tmovecontinousform.h"
#include "drivers/manipulator/ui/tmoverelativeform.h"

ListTypeMove::~ListTypeMove() {
  while (!forms_.empty()) {
    delete forms_.back();
    forms_.pop_back();
  }
  while (!removed_.empty()) {
    delete removed_.back();
    removed_.pop_back();
  }
}

void ListTypeMove::AddType(int type) {
  if (HasType(type)) return;
  TAbstractMoveForm* form = nullptr;
  switch (type) {
    case TAbstractMoveForm::kAbsolute: form = new TMoveAbsoluteForm(); break;
    case TAbstractMoveForm::kRelative: form = new TMoveRelativeForm(); break;
    case TAbstractMoveForm::kContinuous: form = new TMoveContinousForm(); break;
    default: return;
  }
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
    form->setParent(nullptr);
    it = forms_.erase(it);
    removed_.insert(removed_.begin(), form);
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
