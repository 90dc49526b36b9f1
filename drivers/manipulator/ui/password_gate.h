#pragma once
// Guards check boxes and radio buttons behind the access code: a change made by the user, with
// the mouse or the keyboard, stands only when the password dialog accepts the code; otherwise the
// buttons go back to how they were. Changes made by code (loading values) do not ask; Sync takes
// them in.
#include <QObject>

#include <functional>
#include <vector>

class QAbstractButton;
class TPasswordDlg;

class PasswordGate : public QObject {
 public:
  // changed: called after an accepted change with the button and its new state.
  PasswordGate(TPasswordDlg* dialog, std::vector<QAbstractButton*> buttons,
               std::function<void(QAbstractButton*, bool)> changed, QObject* parent = nullptr);

  // Remembers the buttons' present states as the ones to go back to.
  void Sync();

 private:
  void Clicked(QAbstractButton* button, bool checked);

  TPasswordDlg* dialog_;
  std::vector<QAbstractButton*> buttons_;
  std::vector<bool> states_;
  std::function<void(QAbstractButton*, bool)> changed_;
};
