/*
 * Runs a modal password prompt and keeps the verdict in accepted_. Ask clears the flag, shows the
 * form and returns what the OK or Cancel handler left there. The modal result is not the verdict,
 * since a wrong code also closes the dialog with mrOk.
 */
#include "drivers/manipulator/ui/tpassworddlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "drivers/manipulator/ui/parameter_access_code.h"
#include "platform/dialog_service.h"

TPasswordDlg::TPasswordDlg(QWidget* owner) : VclForm(owner) {
  setWindowFlags(Qt::Dialog);
  SetCaption("Password Dialog");
  setFixedSize(233, 93);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Enter password:", this), 0, 0, 1, 2);
  Password = new QLineEdit(this);
  Password->setEchoMode(QLineEdit::Password);
  grid->addWidget(Password, 1, 0, 1, 2);
  OKBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  OKBtn->setDefault(true);
  OKBtn->setAutoDefault(true);
  grid->addWidget(OKBtn, 2, 0);
  grid->addWidget(CancelBtn, 2, 1);
  QObject::connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  QObject::connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  // Enter confirms as OK does (the edit passes Return to the default button).
  QObject::connect(Password, &QLineEdit::returnPressed, this, [this] { OKBtnClick(); });
}

void TPasswordDlg::showEvent(QShowEvent* e) {
  // Each showing by code starts with an empty edit; a spontaneous event, such as a restore, keeps
  // what was typed.
  if (!e->spontaneous()) {
    accepted_ = false;
    Password->clear();
    Password->setFocus();
  }
  VclForm::showEvent(e);
}

bool TPasswordDlg::Ask() {
  // Cleared first, so that closing the window without either button counts as a refusal.
  accepted_ = false;
  platform::ShowModalForm(*this);
  return accepted_;
}

void TPasswordDlg::OKBtnClick() {
  accepted_ = ParameterAccessCode::Matches(Password->text().toStdString());
  // A wrong code is reported and the dialog then ends; another try needs another call of Ask.
  if (!accepted_)
    platform::MessageBox(nullptr, "Wrong password. I can't set parameters", "Error", platform::MB_ICONERROR);
  SetModalResult(platform::mrOk);
}

void TPasswordDlg::CancelBtnClick() {
  accepted_ = false;
  SetModalResult(platform::mrCancel);
}
