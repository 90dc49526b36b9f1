#include "drivers/manipulator/ui/tmovingdialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "drivers/manipulator/ui/ttmanipulatorform.h"

namespace {
constexpr int kStatusPixels = 29;
}  // namespace

TMovingDialog::TMovingDialog(TTManipulatorForm* owner)
    : VclForm(owner), owner_(owner), frames_{"|", "/", "\u2013", "\\"} {
  setWindowFlags(Qt::Dialog);
  SetCaption("Moving Dialog");
  setFixedSize(213, 176);
  lbStatus = new QLabel("Moving ...", this);
  lbTimer = new QLabel("-", this);
  QFont spinner = lbTimer->font();
  spinner.setPixelSize(20);
  lbTimer->setFont(spinner);
  lbTimer->setGeometry(94, 79, 30, 26);
  auto button = [this](const char* caption, int left) {
    auto* b = new QPushButton(caption, this);
    b->setGeometry(left, 136, 75, 25);
    return b;
  };
  btnAbort = button("Abort", 20);
  btnStop = button("Stop", 69);
  btnCancel = button("Cancel", 118);
  btnAbort->hide();
  btnCancel->hide();
  SetStatus("Moving ...", 48);
  Timer = new QTimer(this);
  Timer->setInterval(100);
  QObject::connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  QObject::connect(btnStop, &QPushButton::clicked, this, [this] { PauseAllClick(); });
  QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  QObject::connect(btnAbort, &QPushButton::clicked, this, [this] { btnAbortClick(); });
}

void TMovingDialog::SetStatus(const char* text, int left) {
  lbStatus->setText(text);
  // The word keeps its large size unless the desktop's font is too wide for the dialog.
  QFont font = lbStatus->font();
  for (int size = kStatusPixels; size >= 12; --size) {
    font.setPixelSize(size);
    if (left + QFontMetrics(font).horizontalAdvance(lbStatus->text()) <= width() - 4) break;
  }
  lbStatus->setFont(font);
  lbStatus->adjustSize();
  lbStatus->move(left, 32);
}

void TMovingDialog::ShowButtons(bool stop) {
  btnStop->setVisible(stop);
  btnAbort->setVisible(!stop);
  btnCancel->setVisible(!stop);
}

void TMovingDialog::showEvent(QShowEvent* e) {
  VclForm::showEvent(e);
  if (e->spontaneous()) return;
  if (owner_ != nullptr && owner_->isVisible()) move(owner_->geometry().center() - rect().center());
  SetStatus("Moving ...", 48);
  Timer->start();
  ShowButtons(true);
}

void TMovingDialog::ShowLoading() {
  SetStatus("Loading ...", 48);
  Timer->start();
  btnStop->hide();
  btnAbort->hide();
  btnCancel->hide();
}

void TMovingDialog::ShowMoving(bool decelerating) {
  if (decelerating)
    SetStatus("Decelerating ...", 10);
  else
    SetStatus("Moving ...", 48);
  Timer->start();
  ShowButtons(true);
}

void TMovingDialog::ShowStopped() {
  SetStatus("Stopped", 48);
  Timer->stop();
  ShowButtons(false);
}

void TMovingDialog::TimerTimer() {
  lbTimer->setText(QString::fromStdString(frames_[size_t(counter_)]));
  counter_ = counter_ >= 3 ? 0 : counter_ + 1;
}

void TMovingDialog::PauseAllClick() {
  SetStatus("Stopped", 48);
  Timer->stop();
  owner_->PauseAllAction->trigger();
  ShowButtons(false);
}

void TMovingDialog::btnCancelClick() {
  SetStatus("Moving ...", 48);
  Timer->start();
  owner_->ResumeAllAction->trigger();
  ShowButtons(true);
}

void TMovingDialog::btnAbortClick() {
  Timer->stop();
  owner_->StopAllAction->trigger();
  owner_->AbortAll();
  Close();
}
