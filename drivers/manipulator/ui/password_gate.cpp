#include "drivers/manipulator/ui/password_gate.h"

#include <QAbstractButton>
#include <QSignalBlocker>

#include "drivers/manipulator/ui/tpassworddlg.h"

PasswordGate::PasswordGate(TPasswordDlg* dialog, std::vector<QAbstractButton*> buttons,
                           std::function<void(QAbstractButton*, bool)> changed, QObject* parent)
    : QObject(parent), dialog_(dialog), buttons_(std::move(buttons)), changed_(std::move(changed)) {
  // clicked comes from the mouse, from Space and from the arrow keys of a radio group, never from
  // setChecked: exactly the user's changes.
  for (QAbstractButton* b : buttons_)
    QObject::connect(b, &QAbstractButton::clicked, this, [this, b](bool checked) { Clicked(b, checked); });
  Sync();
}

void PasswordGate::Sync() {
  states_.clear();
  for (QAbstractButton* b : buttons_) states_.push_back(b->isChecked());
}

void PasswordGate::Clicked(QAbstractButton* button, bool checked) {
  if (dialog_ != nullptr && dialog_->Ask()) {
    Sync();
    if (changed_) changed_(button, checked);
    return;
  }
  // Refused: checked ones first, so an exclusive group lets the others go.
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (!states_[i]) continue;
    QSignalBlocker quiet(buttons_[i]);
    buttons_[i]->setChecked(true);
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (states_[i]) continue;
    QSignalBlocker quiet(buttons_[i]);
    buttons_[i]->setChecked(false);
  }
}
