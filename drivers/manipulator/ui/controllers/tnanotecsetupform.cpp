#include "drivers/manipulator/ui/controllers/tnanotecsetupform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/ui/controllers/page_widgets.h"
#include "framework/tzmdoubleedit.h"

using namespace page_widgets;

TNanotecSetupForm::TNanotecSetupForm(QWidget* parent) : TMotorSetupForm(parent) {
  // The ramps are the controller's own here: shown and read back, not set.
  btnSetAcceleration->hide();
  btnSetDeceleration->hide();
  deAcceleration->OnAccess = nullptr;
  deDeceleration->OnAccess = nullptr;

  // Left column: connection, limit switches, firmware, behaviour at a switch, directions.
  gbLimitSwitch->setGeometry(0, 116, 201, 56);
  gbFirmware->setGeometry(0, 174, 201, 38);
  gbBehaviour = Group("Limit switches offset", 0, 214, 201, 42);
  rdBtnStop = new QRadioButton("Stop", gbBehaviour);
  rdBtnStop->setGeometry(10, 18, 60, 18);
  rdBtnMove = new QRadioButton("Move Slowly", gbBehaviour);
  rdBtnMove->setGeometry(80, 18, 110, 18);
  Label(this, "Directions:", 0, 258, 58);
  checkListBoxDirection = DirectionList(this, 60, 260, 100, 58);
  btnDirections = SetButton(this, 164, 260);

  // Right column: status, ramps, encoder, currents, steps, read-back.
  gbEncoder = Group("Encoder", 205, 132, 232, 62);
  Label(gbEncoder, "Window:", 6, 16, 45);
  ieWindowSize = ValueEdit<TZMDoubleEdit>(gbEncoder, 52, 16, 78, 0.0, 1000000.0, "0.0");
  lbWindowUnit = Label(gbEncoder, "[]", 133, 16, 55);
  btnWindowSize = SetButton(gbEncoder, 192, 16);
  cboxEncoder = new QCheckBox("Encoder error correction", gbEncoder);
  cboxEncoder->setGeometry(8, 40, 200, 18);
  gbCurrent = Group("Current", 205, 194, 232, 62);
  Label(gbCurrent, "Normal:", 6, 14, 45);
  ieNormalCurrent = ValueEdit<TZMDoubleEdit>(gbCurrent, 52, 14, 78, 0.0, 12.0, "0.0");
  Label(gbCurrent, "[A]", 133, 14, 30);
  btnNormalCurrent = SetButton(gbCurrent, 192, 14);
  Label(gbCurrent, "Motion:", 6, 37, 45);
  ieMotionCurrent = ValueEdit<TZMDoubleEdit>(gbCurrent, 52, 37, 78, 0.0, 12.0, "0.0");
  Label(gbCurrent, "[A]", 133, 37, 30);
  btnMotionCurrent = SetButton(gbCurrent, 192, 37);
  gbSteps = Group("Steps", 205, 256, 232, 40);
  Label(gbSteps, "StepsPerRev:", 6, 14, 70);
  cbStepsPerRev = new QComboBox(gbSteps);
  cbStepsPerRev->setEditable(true);
  cbStepsPerRev->setGeometry(78, 14, 90, 21);
  btnStepPerRev = SetButton(gbSteps, 192, 14);
  btnReadFromDevice->setGeometry(205, 298, 120, 23);
  for (TZMDoubleEdit* edit : {ieWindowSize, ieNormalCurrent, ieMotionCurrent}) edit->SetResolution(0.1);
  cbStepsPerRev->addItems({"200", "400", "800", "1000", "1600", "2000", "3200", "6400", "12800"});

  QObject::connect(rdBtnStop, &QRadioButton::clicked, this, [this] { rdBtnStopClick(); });
  QObject::connect(rdBtnMove, &QRadioButton::clicked, this, [this] { rdBtnMoveClick(); });
  QObject::connect(btnWindowSize, &QPushButton::clicked, this, [this] { btnWindowSizeClick(); });
  QObject::connect(cboxEncoder, &QCheckBox::clicked, this, [this] { cboxEncoderClick(); });
  QObject::connect(btnNormalCurrent, &QPushButton::clicked, this, [this] { btnNormalCurrentClick(); });
  QObject::connect(btnMotionCurrent, &QPushButton::clicked, this, [this] { btnMotionCurrentClick(); });
  QObject::connect(btnStepPerRev, &QPushButton::clicked, this, [this] { btnStepPerRevClick(); });
  QObject::connect(cbStepsPerRev, &QComboBox::activated, this, [this] { cbStepsPerRevChange(); });
  QObject::connect(cbStepsPerRev->lineEdit(), &QLineEdit::textEdited, this, [this] { cbStepsPerRevChange(); });
  QObject::connect(btnDirections, &QPushButton::clicked, this, [this] { btnDirectionsClick(); });
  QObject::connect(checkListBoxDirection, &QListWidget::itemChanged, this, [this] { checkListBoxDirectionClick(); });
  ieWindowSize->OnAccess = [this](QObject*) { ieWindowSizeAccess(); };
  ieNormalCurrent->OnAccess = [this](QObject*) {
    if (axis_ != nullptr && !detached_) axis_->SetNormalCurrent(ieNormalCurrent->GetValue());
  };
  ieMotionCurrent->OnAccess = [this](QObject*) {
    if (axis_ != nullptr && !detached_) axis_->SetMotionCurrent(ieMotionCurrent->GetValue());
  };
}

void TNanotecSetupForm::UpdateLimits() {
  if (axis_ != nullptr && !detached_) {
    ieNormalCurrent->SetMaximum(axis_->GetCurrentNormalMax());
    ieMotionCurrent->SetMaximum(axis_->GetCurrentMotionMax());
  }
  TMotorSetupForm::UpdateLimits();
}

void TNanotecSetupForm::ShowBehaviour(int behaviour) {
  if (behaviour == 1) rdBtnStop->setChecked(true);
  if (behaviour == 2) rdBtnMove->setChecked(true);
}

void TNanotecSetupForm::ShowOwnValues() {
  eventsEnabled_ = false;
  ShowBits(checkListBoxDirection, axis_->GetDirectionSettings());
  cbStepsPerRev->setEditText(QString::number(axis_->GetMotorStepsPerRev()));
  cboxEncoder->setChecked(axis_->GetUseEncoder());
  ieWindowSize->SetValue(axis_->GetEncoderWindowSize());
  ShowBehaviour(axis_->GetBehaviurLS());
  ieNormalCurrent->SetValue(axis_->GetNormalCurrent());
  ieMotionCurrent->SetValue(axis_->GetMotionCurrent());
  AnsiString unit;
  axis_->GetPositionUnit(&unit);
  lbWindowUnit->setText(QString::fromStdString("[" + unit + "]"));
  eventsEnabled_ = true;
}

void TNanotecSetupForm::ShowValues() {
  const auto hold = HoldUse();
  if (axis_ != nullptr && !detached_) ShowOwnValues();
  TMotorSetupForm::ShowValues();
}

void TNanotecSetupForm::ReadFromDevice() {
  if (Usable()) {
    std::string failures;
    const auto read = [&](int result, const char* name, const std::function<void()>& store) {
      if (result != MotorDriver::kDone)
        failures += name;
      else
        store();
    };
    int steps = 0, window = 0, bits = 0, behaviour = 0;
    double normal = 0, motion = 0;
    bool encoder = false;
    read(driver_->GetStepMode(&steps), "Steps ", [&] { axis_->SetMotorStepsPerRev(steps); });
    read(driver_->GetNormalCurrent(&normal), "Normal current ", [&] { axis_->SetNormalCurrent(normal); });
    read(driver_->GetMotionCurrent(&motion), "Motion current ", [&] { axis_->SetMotionCurrent(motion); });
    read(driver_->GetEncoderState(&encoder), "Encoder ", [&] { axis_->SetUseEncoder(encoder); });
    read(driver_->GetWindowSize(&window), "Window size ", [&] { axis_->SetEncoderWindowSize(StepsToUnits(window)); });
    read(driver_->GetDirectionSettings(&bits), "Direction settings ", [&] { axis_->SetDirectionSettings(bits); });
    read(driver_->GetLimitSwitchBehavior(&behaviour), "Behaviur LS ", [&] { axis_->SetBehaviurLS(behaviour); });
    ShowOwnValues();
    readBackFailures_ = failures;
    readBackFailed_ = !failures.empty();
  }
  TMotorSetupForm::ReadFromDevice();
}

void TNanotecSetupForm::SendBehaviour(int behaviour) {
  if (!eventsEnabled_) return;
  SendAndStore([&] { return driver_->SetLimitSwitchBehavior(behaviour); },
               [&] { axis_->SetBehaviurLS(behaviour); });
}

void TNanotecSetupForm::ieWindowSizeAccess() {
  if (axis_ == nullptr || detached_) return;
  // A window too wide for any step count is past the controllers' limit as well: it is cut too.
  const std::optional<int> steps = UnitsToSteps(ieWindowSize->GetValue());
  if (!steps || motor_page::NanotecWindowSteps(*steps) != *steps)
    ieWindowSize->SetValue(StepsToUnits(motor_page::kNanotecWindowLimit));
  StoreDistance(ieWindowSize, kWindowField, &Axis::SetEncoderWindowSize, &Axis::GetEncoderWindowSize);
}

void TNanotecSetupForm::btnWindowSizeClick() {
  SendDistance(ieWindowSize, kWindowField, &MotorDriver::SetWindowSize, &Axis::SetEncoderWindowSize);
}

void TNanotecSetupForm::cboxEncoderClick() {
  if (!eventsEnabled_ || !Usable()) return;
  const bool on = cboxEncoder->isChecked();
  driver_->SetEncoderState(on);
  axis_->SetUseEncoder(on);
}

void TNanotecSetupForm::btnNormalCurrentClick() {
  const double amperes = ieNormalCurrent->GetValue();
  SendAndStore([&] { return driver_->SetNormalCurrent(amperes); }, [&] { axis_->SetNormalCurrent(amperes); });
}

void TNanotecSetupForm::btnMotionCurrentClick() {
  const double amperes = ieMotionCurrent->GetValue();
  SendAndStore([&] { return driver_->SetMotionCurrent(amperes); }, [&] { axis_->SetMotionCurrent(amperes); });
}
