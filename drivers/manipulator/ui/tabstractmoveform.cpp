#include "drivers/manipulator/ui/tabstractmoveform.h"

#include <QShowEvent>
#include <QTimer>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/ui/panelmoveframework.h"
#include "framework/tzmdoubleedit.h"
#include "platform/dialog_service.h"

const char* TAbstractMoveForm::TypeNameOf(int type) {
  switch (type) {
    case kAbsolute: return "Absolute Move";
    case kRelative: return "Relative Move";
    case kContinuous: return "Continous Move";
    default: return "AbstractMove";
  }
}

TAbstractMoveForm::TAbstractMoveForm(QWidget* parent) : VclForm(parent) {
  setWindowFlags(Qt::FramelessWindowHint);
  // The compact font of the panels: two group boxes side by side in 333 pixels.
  QFont compact = font();
  compact.setPixelSize(11);
  setFont(compact);
  TimerUpdate = new QTimer(this);
  TimerUpdate->setInterval(100);
  QObject::connect(TimerUpdate, &QTimer::timeout, this, [this] { TimerUpdateTimer(); });
}

TAbstractMoveForm::~TAbstractMoveForm() = default;

void TAbstractMoveForm::showEvent(QShowEvent* e) {
  VclForm::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TAbstractMoveForm::hideEvent(QHideEvent* e) {
  VclForm::hideEvent(e);
  if (!e->spontaneous()) TimerUpdate->stop();
}

void TAbstractMoveForm::Start() {
  if (axis_ == nullptr) return;
  if (axis_->IsContinuousMove() && (axis_->IsCompensationMove() || axis_->HasDependants())) {
    platform::MessageBox(nullptr,
                         std::string("Can't run axis ") + axis_->GetName() +
                             ". Axis is banned movement mode (compensation or dependency) for a continous type",
                         "Error movment", platform::MB_ICONERROR);
    return;
  }
  ApplyParameters();
  if (framework_ != nullptr) {
    framework_->ApplyToBranch(axis_, false);
    if (axis_->IsCompensationMove())
      for (Axis* compensated : axis_->CompensationAxisList())
        if (compensated != nullptr) framework_->ApplyToBranch(compensated, true);
  }
  axis_->ClearStartDependentsAfterMove();
  axis_->SetBacklashMove(false);
  axis_->StartMove(false, true);
}

void TAbstractMoveForm::Stop() {
  if (axis_) axis_->Stop(false);
}

void TAbstractMoveForm::Pause() {
  if (axis_) axis_->Pause();
}

void TAbstractMoveForm::Resume() {
  if (axis_) axis_->Resume();
}

void TAbstractMoveForm::SendVelocity(TZMDoubleEdit* velocity) {
  if (axis_ == nullptr) return;
  axis_->SetVelocity(velocity->GetValue());
  axis_->SetSavedVelocity(velocity->GetValue());
}

void TAbstractMoveForm::ShowAxisVelocity(TZMDoubleEdit* velocity) {
  if (axis_ != nullptr && !velocity->hasFocus()) velocity->SetValue(axis_->GetVelocity());
}

void TAbstractMoveForm::ApplyEditLock(std::initializer_list<QWidget*> edits, TZMDoubleEdit* velocity) {
  if (axis_ == nullptr) return;
  const bool moving = axis_->IsMoving();
  if (moving && lockPending_) {
    lockPending_ = false;
    unlockPending_ = true;
    for (QWidget* edit : edits) edit->setEnabled(false);
    velocity->SetValue(axis_->GetVelocity());
  } else if (!moving && unlockPending_) {
    unlockPending_ = false;
    lockPending_ = true;
    for (QWidget* edit : edits) edit->setEnabled(true);
  }
}

void TAbstractMoveForm::SetVelocityLimits(TZMDoubleEdit* velocity) {
  if (axis_ == nullptr) return;
  velocity->SetMinimum(axis_->GetMinVelocity());
  velocity->SetMaximum(axis_->GetMaxVelocity());
  velocity->SetValue(velocity->GetValue());
}
