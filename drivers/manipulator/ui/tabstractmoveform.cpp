/*
 * Carries what the move forms share: the refresh timer, the lock on the edits during a move, the
 * velocity exchange with the axis and the start sequence. Showing a form calls its FormShow, where
 * the derived forms start the timer, and hiding it stops the timer. Start runs in a fixed order:
 * checks, then this form's parameters, then those of the branch, then the move itself. Most
 * helpers return quietly while no axis is set.
 */
#include "drivers/manipulator/ui/tabstractmoveform.h"

#include <QShowEvent>
#include <QTimer>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/ui/move_form_layout.h"
#include "drivers/manipulator/ui/panelmoveframework.h"
#include "framework/tzmabstractinifile.h"
#include "framework/tzmdoubleedit.h"
#include "platform/dialog_service.h"

const char* TAbstractMoveForm::TypeNameOf(int type) { return MoveTypeName(type); }

TAbstractMoveForm::TAbstractMoveForm(QWidget* parent) : VclForm(parent) {
  setWindowFlags(Qt::FramelessWindowHint);
  // The compact font of the panels: two group boxes side by side in 333 pixels.
  QFont compact = font();
  compact.setPixelSize(11);
  compact.setStretch(QFont::SemiCondensed);
  setFont(compact);
  TimerUpdate = new QTimer(this);
  TimerUpdate->setInterval(kRefreshMs);
  // The timer is only prepared here; a form that never starts it in FormShow gets no refresh.
  QObject::connect(TimerUpdate, &QTimer::timeout, this, [this] { TimerUpdateTimer(); });
}

TAbstractMoveForm::~TAbstractMoveForm() = default;

void TAbstractMoveForm::showEvent(QShowEvent* e) {
  VclForm::showEvent(e);
  // FormShow may reset the axis's target, so it must not run when the window system merely shows
  // the window again.
  if (!e->spontaneous()) FormShow();
}

void TAbstractMoveForm::hideEvent(QHideEvent* e) {
  VclForm::hideEvent(e);
  if (!e->spontaneous()) TimerUpdate->stop();
}

void TAbstractMoveForm::Start() {
  if (axis_ == nullptr) return;
  if (framework_ != nullptr && framework_->Starts().Busy()) return;  // one start at a time
  // This reads the flag before ApplyParameters sets it. The absolute and continuous forms also set
  // it in FormShow, so it already fits the form on show.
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
  // The start captures the axis itself and not this form, so a later SetAxis cannot redirect it.
  Axis* axis = axis_;
  // Without a framework there is no start queue to go through: the move starts directly in this
  // call.
  if (framework_ == nullptr) {
    axis->StartMove(false, true);
    return;
  }
  framework_->Starts().Start([axis] { axis->StartMove(false, true); }, nullptr);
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
  const bool moving = axis_->IsInMotion();
  // Both flags begin true, so the first call acts whatever the axis is doing. After that they take
  // turns: an idle first tick enables the edits and clears unlockPending_, the first moving tick
  // disables them and sets it again, and further moving ticks change nothing.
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

void TAbstractMoveForm::ShowUnits(std::initializer_list<QLabel*> positionUnits,
                                  std::initializer_list<QLabel*> velocityUnits) {
  if (axis_ == nullptr) return;
  AnsiString position, velocity;
  axis_->GetPositionUnit(&position);
  axis_->GetVelocityUnit(&velocity);
  for (QLabel* label : positionUnits) label->setText(move_form_layout::UnitText(position));
  for (QLabel* label : velocityUnits) label->setText(move_form_layout::UnitText(velocity));
}

void TAbstractMoveForm::LoadDistanceAndVelocity(TZMAbstractIniFile* ini, const AnsiString& section,
                                                TZMDoubleEdit* distance, TZMDoubleEdit* velocity) {
  // A missing key reads as 0.0 here; the continuous form keeps the velocity already in its edit
  // instead.
  distance->SetValue(ini->ReadFloat(section, "Distance", 0.0));
  velocity->SetValue(ini->ReadFloat(section, "Velocity", 0.0));
  UseLoadedVelocity(velocity);
}

void TAbstractMoveForm::SaveDistanceAndVelocity(TZMAbstractIniFile* ini, const AnsiString& section,
                                                TZMDoubleEdit* distance, TZMDoubleEdit* velocity) {
  ini->WriteFloat(section, "Distance", distance->GetValue());
  ini->WriteFloat(section, "Velocity", velocity->GetValue());
}

void TAbstractMoveForm::UseLoadedVelocity(TZMDoubleEdit* velocity) {
  // Unlike SendVelocity, this leaves the axis's saved velocity as it was.
  if (axis_ != nullptr) axis_->SetVelocity(velocity->GetValue());
}
