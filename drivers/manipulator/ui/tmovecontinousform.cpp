/*
 * Runs the axis at a set velocity, clockwise or counterclockwise, and can end the run after a set
 * time. ApplyParameters hands velocity, continuous mode and direction to the axis before the
 * start. While the form is shown, each tick passes the axis's state and the clock to the run
 * timer, which answers with the text for the time label and whether to stop the axis. The tick
 * "Continous" is mirrored in timed_, which tells the run timer whether the set time counts.
 */
#include "drivers/manipulator/ui/tmovecontinousform.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QTimer>
#include <QRadioButton>

#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/ui/move_form_layout.h"
#include "framework/tzmabstractinifile.h"
#include "framework/tzmtimeedit.h"
#include "platform/clock.h"
#include "platform/runtime_text.h"

namespace {
// After a pause the axis is given this long to get going before the run counts as a new one.
constexpr uint32_t kResumeSettleMs = 700;
}  // namespace

TMoveContinousForm::TMoveContinousForm(QWidget* parent) : TAbstractMoveForm(parent) {
  typeName_ = TypeNameOf(kContinuous);
  SetCaption("MoveContinousForm");
  setFixedSize(333, 85);
  using namespace move_form_layout;
  QGridLayout* g = nullptr;
  GroupContinuous = Group(this, "Continuous", &g);
  DateTime = new TZMTimeEdit(GroupContinuous);
  DateTime->setFixedSize(DateTime->size());  // its three parts are placed by hand
  DateTime->SetTime(0);
  // The time can be edited only while "Continous" is ticked; TimedClick keeps the two in step.
  DateTime->setEnabled(false);
  g->addWidget(new QLabel("Time:", GroupContinuous), 0, 0);
  g->addWidget(DateTime, 0, 1, 1, 2);
  deVelocity = ValueEdit(GroupContinuous);
  lbCurrentVelocityUnit2 = Row(g, 1, "Velocity:", deVelocity, GroupContinuous);
  rdBtnCCW = new QRadioButton("CCW", GroupContinuous);
  rdBtnCW = new QRadioButton("CW", GroupContinuous);
  rdBtnCW->setChecked(true);
  chckBoxContinous = new QCheckBox("Continous", GroupContinuous);
  auto* options = new QHBoxLayout;
  options->setSpacing(2);
  options->addWidget(rdBtnCCW);
  options->addWidget(rdBtnCW);
  options->addWidget(chckBoxContinous);
  g->addLayout(options, 2, 0, 1, 3);
  QGridLayout* info = nullptr;
  GroupInfo = Group(this, "Info", &info);
  lbCurrentPos = new QLabel("0.000", GroupInfo);
  lbCurrentVelocity = new QLabel("0.000", GroupInfo);
  lbTime = new QLabel("0:0:0", GroupInfo);
  lbCurrentPosUnit = Row(info, 0, "Current pos.:", lbCurrentPos, GroupInfo);
  lbCurrentVelocityUnit = Row(info, 1, "Velocity:", lbCurrentVelocity, GroupInfo);
  info->addWidget(new QLabel("Time:", GroupInfo), 2, 0);
  info->addWidget(lbTime, 2, 1, 1, 2);
  SideBySide(this, GroupContinuous, GroupInfo);
  deVelocity->OnAccess = [this](QObject*) { ApplyVelocity(); };
  // The clicked signal comes from the user and not from setChecked, so loading a preset does not
  // write a direction to the axis. ApplyParameters does that before the start.
  QObject::connect(rdBtnCCW, &QRadioButton::clicked, this, [this] { ApplyDirection(); });
  QObject::connect(rdBtnCW, &QRadioButton::clicked, this, [this] { ApplyDirection(); });
  QObject::connect(chckBoxContinous, &QCheckBox::toggled, this, [this] { TimedClick(); });
}

void TMoveContinousForm::SetAxis(Axis* axis) {
  TAbstractMoveForm::SetAxis(axis);
  if (axis_ == nullptr) return;
  ShowUnits({lbCurrentPosUnit}, {lbCurrentVelocityUnit, lbCurrentVelocityUnit2});
  SetVelocityLimits(deVelocity);
}

// CCW is saved as false and CW as true. With neither button checked the axis keeps its direction.
void TMoveContinousForm::ApplyDirection() {
  if (axis_ == nullptr) return;
  // The direction is also kept in the configuration file.
  if (rdBtnCCW->isChecked()) axis_->SaveDirectionConst(false);
  if (rdBtnCW->isChecked()) axis_->SaveDirectionConst(true);
}

void TMoveContinousForm::TimedClick() {
  timed_ = chckBoxContinous->isChecked();
  DateTime->setEnabled(timed_);
}

void TMoveContinousForm::ApplyParameters() {
  if (axis_ == nullptr) return;
  ApplyVelocity();
  axis_->SetContinuousMove(true);
  ApplyDirection();
}

void TMoveContinousForm::FormShow() {
  // Start checks this flag before it applies the parameters, so it has to be set as soon as the
  // form is shown.
  if (axis_ != nullptr) axis_->SetContinuousMove(true);
  TimerUpdate->start();
}

uint32_t TMoveContinousForm::GetRunTime() const { return DateTime->GetTime(); }

void TMoveContinousForm::UpdateTiming() {
  if (axis_ == nullptr) return;
  ContinuousRunTimer::AxisView view{axis_->GetState(), axis_->IsPaused(), axis_->IsDecelerating()};
  const double now = platform::Now();
  // Now counts in days, and its fraction is the time of day: a value ending in .25 gives 0.25 x
  // 86400 = 21600 seconds, which is 06:00.
  const double secondsOfDay = (now - std::floor(now)) * 86400.0;
  // If the run timer calls the function passed in, this tick blocks for the settle time. The state
  // is then read afresh, because the one in view dates from before the wait.
  const auto tick = runTimer_.Update(view, platform::TickCount64(), secondsOfDay, timed_, GetRunTime(), [this] {
    platform::SleepMs(kResumeSettleMs);
    return axis_->GetState();
  });
  // An empty label means there is nothing new to show, so the last time stays visible.
  if (!tick.label.empty()) lbTime->setText(QString::fromStdString(tick.label));
  if (tick.stopAxis) axis_->Stop(false);
}

void TMoveContinousForm::TimerUpdateTimer() {
  if (axis_ == nullptr) return;
  lbCurrentPos->setText(move_form_layout::NumberText(axis_->GetPosition(false)));
  lbCurrentVelocity->setText(move_form_layout::NumberText(axis_->GetActiveVelocity()));
  ShowAxisVelocity(deVelocity);
  UpdateTiming();
  ApplyEditLock({deVelocity}, deVelocity);
  // ApplyEditLock acts only on changes of motion; this is set on every tick and also covers a
  // paused axis, so the choice cannot change in the middle of a run.
  chckBoxContinous->setEnabled(!(axis_->GetState() == Axis::kMoving || axis_->IsPaused()));
}

void TMoveContinousForm::LoadSettings(TZMAbstractIniFile* ini, const AnsiString& section) {
  const int seconds = ini->ReadInteger(section, "Time", 0);
  // A negative number must not reach the cast: -5 would become 4294967291 seconds.
  DateTime->SetTime(seconds > 0 ? uint32_t(seconds) : 0);
  deVelocity->SetValue(ini->ReadFloat(section, "Velocity", deVelocity->GetValue()));
  chckBoxContinous->setChecked(ini->ReadBool(section, "Continous", false));
  // The toggled signal fires only on a change, so the call is made here to bring timed_ and the
  // time edit in line in every case.
  TimedClick();
  // The two buttons share a parent and so exclude each other, and unchecking the checked one has
  // no effect. With CCW true and CW false, the first call selects CCW and the second changes
  // nothing. If both are stored as true, CW wins because it is set last.
  rdBtnCCW->setChecked(ini->ReadBool(section, "CCW", false));
  rdBtnCW->setChecked(ini->ReadBool(section, "CW", true));
  UseLoadedVelocity(deVelocity);
}

void TMoveContinousForm::SaveSettings(TZMAbstractIniFile* ini, const AnsiString& section) {
  ini->WriteInteger(section, "Time", static_cast<int>(GetRunTime()));
  ini->WriteFloat(section, "Velocity", deVelocity->GetValue());
  ini->WriteBool(section, "Continous", chckBoxContinous->isChecked());
  ini->WriteBool(section, "CW", rdBtnCW->isChecked());
  ini->WriteBool(section, "CCW", rdBtnCCW->isChecked());
}
