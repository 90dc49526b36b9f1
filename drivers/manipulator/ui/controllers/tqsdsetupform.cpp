#include "drivers/manipulator/ui/controllers/tqsdsetupform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "drivers/manipulator/ui/controllers/page_widgets.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"

using namespace page_widgets;

TQSDSetupForm::TQSDSetupForm(QWidget* parent) : TMotorSetupForm(parent) {
  setFixedSize(478, 372);
  // Left column: connection, limit switches, firmware, steps, directions.
  gbLimitSwitch->setGeometry(0, 116, 201, 58);
  gbFirmware->setGeometry(0, 176, 201, 40);
  gbSteps = Group("Steps", 0, 218, 201, 66);
  Label(gbSteps, "StepsPerRev:", 6, 16, 70);
  cbStepsPerRev = new QComboBox(gbSteps);
  cbStepsPerRev->setEditable(true);
  cbStepsPerRev->setGeometry(78, 16, 80, 21);
  btnStepPerRev = SetButton(gbSteps, 162, 16);
  Label(gbSteps, "Counter size:", 6, 40, 70);
  ieClearSteps = ValueEdit<TZMIntegerEdit>(gbSteps, 78, 40, 80, 0, 2147483647);
  btnClearSteps = SetButton(gbSteps, 162, 40);
  Label(this, "Directions:", 0, 286, 60);
  checkListBoxDirection = DirectionList(this, 62, 288, 98, 56);
  btnDirections = SetButton(this, 164, 288);
  btnReadFromDevice->setGeometry(0, 347, 120, 25);

  // Right column: status, ramps, encoder, currents, limit-switch offsets, time-out.
  gbStatus->setGeometry(205, 0, 273, 64);
  gbMotorSpeed->setGeometry(205, 66, 273, 66);
  gbEncoder = Group("Encoder", 205, 132, 273, 68);
  Label(gbEncoder, "Ratio:", 6, 16, 45);
  ieNumerator = ValueEdit<TZMIntegerEdit>(gbEncoder, 52, 16, 48, 0, 1000);
  Label(gbEncoder, "/", 103, 16, 8);
  ieDenominator = ValueEdit<TZMIntegerEdit>(gbEncoder, 112, 16, 48, 0, 1000);
  btnNumerator = SetButton(gbEncoder, 164, 16);
  cboxEncoder = new QCheckBox("Encoder", gbEncoder);
  cboxEncoder->setGeometry(202, 18, 68, 18);
  Label(gbEncoder, "Window:", 6, 42, 45);
  ieWindowSize = ValueEdit<TZMDoubleEdit>(gbEncoder, 52, 42, 78, 0.0, 1000000.0, "0.0");
  lbWindowUnit = Label(gbEncoder, "[]", 133, 42, 30);
  btnWindowSize = SetButton(gbEncoder, 164, 42);
  gbCurrent = Group("Current", 205, 200, 273, 66);
  Label(gbCurrent, "Normal:", 6, 16, 45);
  ieNormalCurrent = ValueEdit<TZMDoubleEdit>(gbCurrent, 52, 16, 78, 0.0, 12.0, "0.0");
  Label(gbCurrent, "[A]", 133, 16, 30);
  btnNormalCurrent = SetButton(gbCurrent, 164, 16);
  Label(gbCurrent, "Motion:", 6, 40, 45);
  ieMotionCurrent = ValueEdit<TZMDoubleEdit>(gbCurrent, 52, 40, 78, 0.0, 12.0, "0.0");
  Label(gbCurrent, "[A]", 133, 40, 30);
  btnMotionCurrent = SetButton(gbCurrent, 164, 40);
  gbOffset = Group("Limit switches offset", 205, 266, 273, 82);
  Label(gbOffset, "Backward:", 6, 14, 55);
  ieBackwardOffset = ValueEdit<TZMDoubleEdit>(gbOffset, 62, 14, 78, 0.0, 1000000.0, "0.0");
  lbBackwardUnit = Label(gbOffset, "[]", 143, 14, 55);
  btnBackwardOffset = SetButton(gbOffset, 202, 14);
  Label(gbOffset, "Forward:", 6, 36, 55);
  ieForwardOffset = ValueEdit<TZMDoubleEdit>(gbOffset, 62, 36, 78, 0.0, 1000000.0, "0.0");
  lbForwardUnit = Label(gbOffset, "[]", 143, 36, 55);
  btnFowrwardOffset = SetButton(gbOffset, 202, 36);
  Label(gbOffset, "Velocity:", 6, 58, 55);
  ieVelocityOffset = ValueEdit<TZMDoubleEdit>(gbOffset, 62, 58, 78, 0.0, 1000000000.0, "0.0");
  lbVelocityUnit = Label(gbOffset, "[]", 143, 58, 55);
  btnVelocityLS = SetButton(gbOffset, 202, 58);
  Label(this, "TimeOut :", 212, 350, 50);
  // The file takes no longer time-out than the rules table's: neither does the page.
  ieTimeOut = ValueEdit<TZMIntegerEdit>(this, 262, 350, 70, ConfigRules::kProtocolTimeOut.minimum,
                                        ConfigRules::kProtocolTimeOut.maximum);
  Label(this, "[ms]", 336, 350, 30);
  btnSetTimeOut = SetButton(this, 369, 350);
  for (TZMDoubleEdit* edit : {ieWindowSize, ieNormalCurrent, ieMotionCurrent, ieBackwardOffset, ieForwardOffset,
                              ieVelocityOffset})
    edit->SetResolution(0.1);
  cbStepsPerRev->addItems({"400", "800"});

  QObject::connect(btnNumerator, &QPushButton::clicked, this, [this] { btnNumeratorClick(); });
  QObject::connect(btnWindowSize, &QPushButton::clicked, this, [this] { btnWindowSizeClick(); });
  QObject::connect(btnNormalCurrent, &QPushButton::clicked, this, [this] { btnNormalCurrentClick(); });
  QObject::connect(btnMotionCurrent, &QPushButton::clicked, this, [this] { btnMotionCurrentClick(); });
  QObject::connect(btnBackwardOffset, &QPushButton::clicked, this, [this] { btnBackwardOffsetClick(); });
  QObject::connect(btnFowrwardOffset, &QPushButton::clicked, this, [this] { btnFowrwardOffsetClick(); });
  QObject::connect(btnVelocityLS, &QPushButton::clicked, this, [this] { btnVelocityLSClick(); });
  QObject::connect(btnStepPerRev, &QPushButton::clicked, this, [this] { btnStepPerRevClick(); });
  QObject::connect(btnClearSteps, &QPushButton::clicked, this, [this] { btnClearStepsClick(); });
  QObject::connect(btnDirections, &QPushButton::clicked, this, [this] { btnDirectionsClick(); });
  QObject::connect(btnSetTimeOut, &QPushButton::clicked, this, [this] { btnSetTimeOutClick(); });
  QObject::connect(cboxEncoder, &QCheckBox::clicked, this, [this] { cboxEncoderClick(); });
  QObject::connect(cbStepsPerRev, &QComboBox::activated, this, [this] { cbStepsPerRevChange(); });
  QObject::connect(cbStepsPerRev->lineEdit(), &QLineEdit::textEdited, this, [this] { cbStepsPerRevChange(); });
  QObject::connect(checkListBoxDirection, &QListWidget::itemChanged, this, [this] { checkListBoxDirectionClick(); });

  const auto store = [this](auto apply) {
    return [this, apply](QObject*) {
      if (axis_ != nullptr && !detached_) apply();
    };
  };
  ieNumerator->OnAccess = store([this] { axis_->SetEncoderNumerator(ieNumerator->GetValue()); });
  ieDenominator->OnAccess = store([this] { axis_->SetEncoderDenominator(ieDenominator->GetValue()); });
  ieWindowSize->OnAccess = store(
      [this] { StoreDistance(ieWindowSize, kWindowField, &Axis::SetEncoderWindowSize, &Axis::GetEncoderWindowSize); });
  ieNormalCurrent->OnAccess = store([this] { axis_->SetNormalCurrent(ieNormalCurrent->GetValue()); });
  ieMotionCurrent->OnAccess = store([this] { axis_->SetMotionCurrent(ieMotionCurrent->GetValue()); });
  ieBackwardOffset->OnAccess = store(
      [this] { StoreDistance(ieBackwardOffset, kBackwardField, &Axis::SetBLSDistance, &Axis::GetBLSDistance); });
  ieForwardOffset->OnAccess = store(
      [this] { StoreDistance(ieForwardOffset, kForwardField, &Axis::SetFLSDistance, &Axis::GetFLSDistance); });
  ieVelocityOffset->OnAccess = store([this] {
    if (VelocityLSSteps(ieVelocityOffset->GetValue()))
      axis_->SetFVelocityLS(ieVelocityOffset->GetValue());
    else
      ieVelocityOffset->SetValue(axis_->GetFVelocityLS());
  });
  ieClearSteps->OnAccess = store([this] { axis_->SetCounterSize(ieClearSteps->GetValue()); });
}

void TQSDSetupForm::UpdateLimits() {
  if (axis_ != nullptr && !detached_) {
    ieNormalCurrent->SetMaximum(axis_->GetCurrentNormalMax());
    ieMotionCurrent->SetMaximum(axis_->GetCurrentMotionMax());
  }
  TMotorSetupForm::UpdateLimits();
}

void TQSDSetupForm::ShowOwnValues() {
  eventsEnabled_ = false;
  ShowBits(checkListBoxDirection, axis_->GetDirectionSettings());
  ieBackwardOffset->SetValue(axis_->GetBLSDistance());
  ieForwardOffset->SetValue(axis_->GetFLSDistance());
  ieVelocityOffset->SetValue(axis_->GetFVelocityLS());
  ieClearSteps->SetValue(axis_->GetCounterSize());
  ieWindowSize->SetValue(axis_->GetEncoderWindowSize());
  ieNumerator->SetValue(static_cast<int>(axis_->GetEncoderNumerator()));
  ieDenominator->SetValue(static_cast<int>(axis_->GetEncoderDenominator()));
  ieNormalCurrent->SetValue(axis_->GetNormalCurrent());
  ieMotionCurrent->SetValue(axis_->GetMotionCurrent());
  cboxEncoder->setChecked(axis_->GetUseEncoder());
  cbStepsPerRev->setEditText(QString::number(axis_->GetMotorStepsPerRev()));
  QSDSerialProtocol* protocol = driver_ != nullptr ? driver_->GetSerialProtocol() : nullptr;
  ieTimeOut->SetValue(protocol != nullptr ? protocol->GetProtocolTimeOut() : 0);
  AnsiString position, velocity;
  axis_->GetPositionUnit(&position);
  axis_->GetVelocityUnit(&velocity);
  for (QLabel* unit : {lbWindowUnit, lbBackwardUnit, lbForwardUnit})
    unit->setText(QString::fromStdString("[" + position + "]"));
  lbVelocityUnit->setText(QString::fromStdString("[" + velocity + "]"));
  eventsEnabled_ = true;
}

void TQSDSetupForm::ShowValues() {
  const auto hold = HoldUse();
  if (axis_ != nullptr && !detached_) ShowOwnValues();
  TMotorSetupForm::ShowValues();
}

void TQSDSetupForm::ReadFromDevice() {
  if (Usable()) {
    const bool ok = driver_->GetLastStatus() != 3;
    std::string failures;
    const auto read = [&](int result, const char* name, const std::function<void()>& store) {
      if (result != MotorDriver::kDone || !ok)
        failures += name;
      else
        store();
    };
    int steps = 0, counter = 0, bls = 0, fls = 0, velocity = 0, numerator = 0, denominator = 0, window = 0, bits = 0;
    double normal = 0, motion = 0;
    bool encoder = false;
    read(driver_->GetStepMode(&steps), "Steps ", [&] { axis_->SetMotorStepsPerRev(steps); });
    read(driver_->GetCounterSize(&counter), "Cunter size ", [&] { axis_->SetCounterSize(counter); });
    read(driver_->GetDistanceBLS(&bls), "BLS Distance ", [&] { axis_->SetBLSDistance(StepsToUnits(bls)); });
    read(driver_->GetDistanceFLS(&fls), "FLS Distance ", [&] { axis_->SetFLSDistance(StepsToUnits(fls)); });
    read(driver_->GetVelocityLS(&velocity), "Velocity LS ",
         [&] { axis_->SetFVelocityLS(StepsToUnitsPerRevolution(velocity)); });
    read(driver_->GetNormalCurrent(&normal), "Normal current ", [&] { axis_->SetNormalCurrent(normal); });
    read(driver_->GetMotionCurrent(&motion), "Motion current ", [&] { axis_->SetMotionCurrent(motion); });
    read(driver_->GetEncoderState(&encoder), "Encoder ", [&] { axis_->SetUseEncoder(encoder); });
    read(driver_->GetEncoderRatio(&numerator, &denominator), "Numerator Denominator ", [&] {
      axis_->SetEncoderDenominator(denominator);
      axis_->SetEncoderNumerator(numerator);
    });
    read(driver_->GetWindowSize(&window), "Window size ", [&] { axis_->SetEncoderWindowSize(StepsToUnits(window)); });
    read(driver_->GetDirectionSettings(&bits), "Direction settings ", [&] { axis_->SetDirectionSettings(bits); });
    ShowOwnValues();
    readBackFailures_ = failures;
    readBackFailed_ = !failures.empty();
  }
  TMotorSetupForm::ReadFromDevice();
}

void TQSDSetupForm::btnNumeratorClick() {
  const int numerator = ieNumerator->GetValue(), denominator = ieDenominator->GetValue();
  SendAndStore([&] { return driver_->SetEncoderRatio(numerator, denominator); },
               [&] {
                 axis_->SetEncoderNumerator(numerator);
                 axis_->SetEncoderDenominator(denominator);
               });
}

void TQSDSetupForm::btnWindowSizeClick() {
  SendDistance(ieWindowSize, kWindowField, &MotorDriver::SetWindowSize, &Axis::SetEncoderWindowSize);
}

void TQSDSetupForm::btnNormalCurrentClick() {
  const double amperes = ieNormalCurrent->GetValue();
  SendAndStore([&] { return driver_->SetNormalCurrent(amperes); }, [&] { axis_->SetNormalCurrent(amperes); });
}

void TQSDSetupForm::btnMotionCurrentClick() {
  const double amperes = ieMotionCurrent->GetValue();
  SendAndStore([&] { return driver_->SetMotionCurrent(amperes); }, [&] { axis_->SetMotionCurrent(amperes); });
}

void TQSDSetupForm::btnBackwardOffsetClick() {
  SendDistance(ieBackwardOffset, kBackwardField, &MotorDriver::SetDistanceBLS, &Axis::SetBLSDistance);
}

void TQSDSetupForm::btnFowrwardOffsetClick() {
  SendDistance(ieForwardOffset, kForwardField, &MotorDriver::SetDistanceFLS, &Axis::SetFLSDistance);
}

std::optional<int> TQSDSetupForm::VelocityLSSteps(double velocity) {
  const double steps = std::trunc(axis_->ToStepsExact(velocity));
  if (std::fabs(steps) <= 2147483647.0) return static_cast<int>(steps);
  RefuseSteps(kVelocityField, velocity, true);
  return std::nullopt;
}

void TQSDSetupForm::btnVelocityLSClick() {
  if (!Usable()) return;
  const double velocity = ieVelocityOffset->GetValue();
  const std::optional<int> steps = VelocityLSSteps(velocity);
  if (!steps) return;
  SendAndStore([&] { return driver_->SetVelocityLS(*steps); }, [&] { axis_->SetFVelocityLS(velocity); });
}

void TQSDSetupForm::btnStepPerRevClick() { SendStepsPerRevolution(cbStepsPerRev); }

void TQSDSetupForm::btnClearStepsClick() {
  const int size = ieClearSteps->GetValue();
  SendAndStore([&] { return driver_->SetCounterSize(size); }, [&] { axis_->SetCounterSize(size); });
}

void TQSDSetupForm::btnDirectionsClick() { SendDirections(checkListBoxDirection); }

void TQSDSetupForm::btnSetTimeOutClick() {
  if (!Usable()) return;
  if (QSDSerialProtocol* protocol = driver_->GetSerialProtocol()) protocol->SetProtocolTimeOut(ieTimeOut->GetValue());
}

void TQSDSetupForm::cboxEncoderClick() {
  if (!eventsEnabled_ || !Usable()) return;
  const bool on = cboxEncoder->isChecked();
  const int result = driver_->SetEncoderState(on);
  axis_->SetUseEncoder(on);
  ShowResult(result);
}

void TQSDSetupForm::cbStepsPerRevChange() { StoreStepsPerRevolution(cbStepsPerRev); }

void TQSDSetupForm::checkListBoxDirectionClick() { StoreDirections(checkListBoxDirection); }
