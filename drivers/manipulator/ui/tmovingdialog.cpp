/*
 * Shows a loading, moving or stopped state by setting the status word, the spinner timer and the
 * visible buttons together. The Show methods change just the display, while the click handlers
 * also run the caller's commands. Stop leads to Abort and Cancel; Cancel resumes and brings Stop
 * back, and Abort closes the dialog.
 */
#include "drivers/manipulator/ui/tmovingdialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <utility>

namespace {
constexpr int kStatusPixels = 29;
}  // namespace

TMovingDialog::TMovingDialog(QWidget* owner, Commands commands)
    : VclForm(owner), commands_(std::move(commands)), frames_{"|", "/", "\u2013", "\\"} {
  setWindowFlags(Qt::Dialog);
  SetCaption("Moving Dialog");
  setFixedSize(213, 176);
  lbStatus = new QLabel("Moving ...", this);
  lbSpinner = new QLabel("-", this);
  QFont spinner = lbSpinner->font();
  spinner.setPixelSize(20);
  lbSpinner->setFont(spinner);
  lbSpinner->setGeometry(94, 79, 30, 26);
  auto button = [this](const char* caption, int left) {
    auto* b = new QPushButton(caption, this);
    b->setGeometry(left, 136, 75, 25);
    return b;
  };
  // Stop is centred, (213 - 75) / 2 = 69, and spans 69 to 144. It overlaps Abort (20 to 95) and
  // Cancel (118 to 193), so it must not be visible together with them; ShowButtons keeps them
  // apart.
  btnAbort = button("Abort", 20);
  btnStop = button("Stop", 69);
  btnCancel = button("Cancel", 118);
  btnAbort->hide();
  btnCancel->hide();
  SetStatus("Moving ...", 48);
  SpinnerTimer = new QTimer(this);
  SpinnerTimer->setInterval(kSpinnerPeriodMs);
  QObject::connect(SpinnerTimer, &QTimer::timeout, this, [this] { TurnSpinner(); });
  QObject::connect(btnStop, &QPushButton::clicked, this, [this] { PauseAllClick(); });
  QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { ResumeAllClick(); });
  QObject::connect(btnAbort, &QPushButton::clicked, this, [this] { AbortAllClick(); });
}

void TMovingDialog::SetStatus(const char* text, int left) {
  lbStatus->setText(text);
  // The word keeps its large size unless the desktop's font is too wide for the dialog.
  QFont font = lbStatus->font();
  // Takes the first size that ends 4 pixels short of the right edge: from left 48 the text has 213
  // - 4 - 48 = 161 pixels. If none fits, size 12 stays.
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
  // A show event from the window system, such as a restore, must not reset a stopped dialog. A
  // show by code starts as moving, so ShowLoading takes effect only when called after it.
  if (e->spontaneous()) return;
  const QWidget* owner = parentWidget();
  if (owner != nullptr && owner->isVisible()) move(owner->geometry().center() - rect().center());
  SetStatus("Moving ...", 48);
  SpinnerTimer->start();
  ShowButtons(true);
}

void TMovingDialog::ShowLoading() {
  SetStatus("Loading ...", 48);
  SpinnerTimer->start();
  btnStop->hide();
  btnAbort->hide();
  btnCancel->hide();
}

void TMovingDialog::ShowMoving(bool decelerating) {
  if (decelerating)
    SetStatus("Decelerating ...", 10);
  else
    SetStatus("Moving ...", 48);
  SpinnerTimer->start();
  ShowButtons(true);
}

void TMovingDialog::ShowStopped() {
  SetStatus("Stopped", 48);
  SpinnerTimer->stop();
  ShowButtons(false);
}

void TMovingDialog::TurnSpinner() {
  lbSpinner->setText(QString::fromStdString(frames_[size_t(counter_)]));
  // Runs 0, 1, 2, 3 and back to 0; the 3 must match the last index of frames_.
  counter_ = counter_ >= 3 ? 0 : counter_ + 1;
}

void TMovingDialog::Run(const std::function<void()>& command) {
  if (command) command();
}

void TMovingDialog::PauseAllClick() {
  SetStatus("Stopped", 48);
  SpinnerTimer->stop();
  // Abort and Cancel appear only once this command has returned.
  Run(commands_.pauseAll);
  ShowButtons(false);
}

void TMovingDialog::ResumeAllClick() {
  SetStatus("Moving ...", 48);
  SpinnerTimer->start();
  Run(commands_.resumeAll);
  ShowButtons(true);
}

void TMovingDialog::AbortAllClick() {
  SpinnerTimer->stop();
  Run(commands_.stopAll);
  Run(commands_.abortAll);
  // Status and buttons stay as they are; showEvent resets them at the next showing.
  Close();
}
