/*
 * Offers to go on without a configuration file or to pick one, and holds the answer for the caller
 * to read afterwards. Both buttons close the dialog with mrOk, so the choice shows in
 * IsPathSelected and not in the modal result.
 */
#include "drivers/manipulator/ui/tselectconfigfileform.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/dialog_service.h"

TSelectConfigFileForm::TSelectConfigFileForm(QWidget* owner) : VclForm(owner) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  SetCaption("Configuration file");
  auto* grid = new QGridLayout(this);
  int row = 0;
  for (const char* line : {"I could not find the configuration file", "for the manipulator.",
                           "Do you want to configure it yourself", "or specify a path file ?"}) {
    auto* label = new QLabel(line, this);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    grid->addWidget(label, row++, 0, 1, 2);
  }
  // After the four text lines row is 4, which puts both buttons side by side below them.
  Button1 = new QPushButton("Configure", this);
  btnSelectPath = new QPushButton("Select path", this);
  grid->addWidget(Button1, row, 0);
  grid->addWidget(btnSelectPath, row, 1);
  // Its design size, or wider where the desktop's bold font needs it.
  setFixedSize(grid->sizeHint().expandedTo(QSize(245, 137)));
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { SetModalResult(platform::mrOk); });
  QObject::connect(btnSelectPath, &QPushButton::clicked, this, [this] {
    btnSelectPathClick();
    SetModalResult(platform::mrOk);
  });
}

void TSelectConfigFileForm::btnSelectPathClick() {
  const auto chosen = platform::OpenFileDialog("Open", "Zelmar Config File|*.zcf", "");
  // Without a chosen name path_ stays "none" and the flag false, and the dialog still closes, so
  // the outcome equals "Configure".
  if (chosen && !chosen->empty()) {
    path_ = *chosen;
    pathSelected_ = true;
  }
}
