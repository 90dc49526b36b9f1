#pragma once
// "Password Dialog": asks for the access code that guards the expert options of the setup windows.
#include "platform/vcl_form.h"

class QLineEdit;
class QPushButton;

class TPasswordDlg : public platform::VclForm {
 public:
  explicit TPasswordDlg(QWidget* owner = nullptr);

  // The result of the last run.
  bool IsAccepted() const { return accepted_; }
  // Runs the dialog modally; true when the right code was entered and confirmed.
  bool Ask();

  void OKBtnClick();
  void CancelBtnClick();

  QLineEdit* Password = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool accepted_ = false;
};
