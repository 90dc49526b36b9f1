#include "drivers/manipulator/ui/controllers/tqsdsetupform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRect>

#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "drivers/manipulator/ui/controllers/page_widgets.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"

using namespace page_widgets;

TQSDSetupForm::TQSDSetupForm(QWidget* parent) : TStepperSetupForm(parent) {
  setFixedSize(478, 372);
  // Left column: connection, limit switches, firmware, steps, directions.
  gbLimitSwitch->setGeometry(0, 116, 201, 58);
  gbFirmware->setGeometry(0, 176, 201, 40);
  BuildSteps(QRect(0, 218, 201, 66), 16, 80, 162, {"400", "800"});
  Label(gbSteps, "Counter size:", 6, 40, 70);
  ieClearSteps = ValueEdit<TZMIntegerEdit>(gbSteps, 78, 40, 80, 0, 2147483647);
  btnClearSteps = SetButton(gbSteps, 162, 40);
  BuildDirections(288, 60, 98, 56);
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
  BuildWindowRow(42, 30, 164);
  BuildCurrents(QRect(205, 200, 273, 66), 16, 40, 164);
  gbOffset = Group("Limit switches offset", 205, 266, 273, 82);
  Label(gbOffset, "Backward:", 6, 14, 55);
  ieBackwardOffset = ValueEdit<TZMDoubleEdit>(gbOffset, 62, 14, 78, 0.0, 1000000.0, "0.0");
  lbBackwardUnit = Label(gbOffset, "[]", 143, 14, 55);
  btnBackwardOffset = SetButton(gbOffset, 202, 14);
  Label(gbOffset, "Forward:", 6, 36, 55);
  ieForwardOffset = ValueEdit<TZMDoubleEdit>(gbOffset, 62, 36, 78, 0.0, 1000000.0, "0.0");
  lbForwardUnit = Label(gbOffset, "[]", 143, 36, 55);
  btnForwardOffset = SetButton(gbOffset, 202, 36);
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
  for (TZMDoubleEdit* edit : {ieBackwardOffset, ieForwardOffset, ieVelocityOffset}) edit->SetResolution(0.1);

  QObject::connect(btnNumerator, &QPushButton::clicked, this, [this] { btnNumeratorClick(); });
  QObject::connect(btnBackwardOffset, &QPushButton::clicked, this, [this] { btnBackwardOffsetClick(); });
  QObject::connect(btnForwardOffset, &QPushButton::clicked, this, [this] { btnForwardOffsetClick(); });
  QObject::connect(btnVelocityLS, &QPushButton::clicked, this, [this] { btnVelocityLSClick(); });
  QObject::connect(btnClearSteps, &QPushButton::clicked, this, [this] { btnClearStepsClick(); });
  QObject::connect(btnSetTimeOut, &QPushButton::clicked, this, [this] { btnSetTimeOutClick(); });
  QObject::connect(cboxEncoder, &QCheckBox::clicked, this, [this] { cboxEncoderClick(); });

  const auto store = [this](auto apply) {
    return [this, apply](QObject*) {
      if (Attached()) apply();
    };
  };
  ieNumerator->OnAccess = store([this] { axis_->SetEncoderNumerator(ieNumerator->GetValue()); });
  ieDenominator->OnAccess = store([this] { axis_->SetEncoderDenominator(ieDenominator->GetValue()); });
  ieWindowSize->OnAccess = store(
      [this] { StoreDistance(ieWindowSize, kWindowField, &Axis::SetEncoderWindowSize, &Axis::GetEncoderWindowSize); });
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

void TQSDSetupForm::ShowPageValues() {
  ieBackwardOffset->SetValue(axis_->GetBLSDistance());
  ieForwardOffset->SetValue(axis_->GetFLSDistance());
  ieVelocityOffset->SetValue(axis_->GetFVelocityLS());
  ieClearSteps->SetValue(axis_->GetCounterSize());
  ieNumerator->SetValue(static_cast<int>(axis_->GetEncoderNumerator()));
  ieDenominator->SetValue(static_cast<int>(axis_->GetEncoderDenominator()));
  QSDSerialProtocol* protocol = driver_ != nullptr ? driver_->GetSerialProtocol() : nullptr;
  ieTimeOut->SetValue(protocol != nullptr ? protocol->GetProtocolTimeOut() : 0);
  AnsiString position, velocity;
  axis_->GetPositionUnit(&position);
  axis_->GetVelocityUnit(&velocity);
  for (QLabel* unit : {lbBackwardUnit, lbForwardUnit}) unit->setText(QString::fromStdString("[" + position + "]"));
  lbVelocityUnit->setText(QString::fromStdString("[" + velocity + "]"));
}

void TQSDSetupForm::ReadFromDevice() {
  motor_page::ReadBackCollector reads;
  {
    const auto use = HoldUse();
    if (Usable()) reads = ReadOwnValues();
  }
  ReadBack(reads);
}

motor_page::ReadBackCollector TQSDSetupForm::ReadOwnValues() {
  motor_page::ReadBackCollector reads(motor_page::IsHardwareReset(driver_->GetLastStatus()));
  int steps = 0, counter = 0, bls = 0, fls = 0, velocity = 0, numerator = 0, denominator = 0, window = 0, bits = 0;
  double normal = 0, motion = 0;
  bool encoder = false;
  reads.Read(driver_->GetStepMode(&steps), "Steps ", [&] { axis_->SetMotorStepsPerRev(steps); });
  reads.Read(driver_->GetCounterSize(&counter), "Cunter size ", [&] { axis_->SetCounterSize(counter); });
  reads.Read(driver_->GetDistanceBLS(&bls), "BLS Distance ", [&] { axis_->SetBLSDistance(StepsToUnits(bls)); });
  reads.Read(driver_->GetDistanceFLS(&fls), "FLS Distance ", [&] { axis_->SetFLSDistance(StepsToUnits(fls)); });
  reads.Read(driver_->GetVelocityLS(&velocity), "Velocity LS ",
             [&] { axis_->SetFVelocityLS(StepsToUnitsPerRevolution(velocity)); });
  reads.Read(driver_->GetNormalCurrent(&normal), "Normal current ", [&] { axis_->SetNormalCurrent(normal); });
  reads.Read(driver_->GetMotionCurrent(&motion), "Motion current ", [&] { axis_->SetMotionCurrent(motion); });
  reads.Read(driver_->GetEncoderState(&encoder), "Encoder ", [&] { axis_->SetUseEncoder(encoder); });
  reads.Read(driver_->GetEncoderRatio(&numerator, &denominator), "Numerator Denominator ", [&] {
    axis_->SetEncoderDenominator(denominator);
    axis_->SetEncoderNumerator(numerator);
  });
  reads.Read(driver_->GetWindowSize(&window), "Window size ",
             [&] { axis_->SetEncoderWindowSize(StepsToUnits(window)); });
  reads.Read(driver_->GetDirectionSettings(&bits), "Direction settings ",
             [&] { axis_->SetDirectionSettings(bits); });
  ShowOwnValues();
  return reads;
}

void TQSDSetupForm::btnNumeratorClick() {
  const int numerator = ieNumerator->GetValue(), denominator = ieDenominator->GetValue();
  SendAndStore([&] { return driver_->SetEncoderRatio(numerator, denominator); },
               [&] {
                 axis_->SetEncoderNumerator(numerator);
                 axis_->SetEncoderDenominator(denominator);
               });
}

void TQSDSetupForm::btnBackwardOffsetClick() {
  SendDistance(ieBackwardOffset, kBackwardField, &MotorDriver::SetDistanceBLS, &Axis::SetBLSDistance);
}

void TQSDSetupForm::btnForwardOffsetClick() {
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

void TQSDSetupForm::btnClearStepsClick() {
  const int size = ieClearSteps->GetValue();
  SendAndStore([&] { return driver_->SetCounterSize(size); }, [&] { axis_->SetCounterSize(size); });
}

void TQSDSetupForm::btnSetTimeOutClick() {
  const auto use = HoldUse();
  if (!Usable()) return;
  if (QSDSerialProtocol* protocol = driver_->GetSerialProtocol()) protocol->SetProtocolTimeOut(ieTimeOut->GetValue());
}

void TQSDSetupForm::cboxEncoderClick() {
  if (!eventsEnabled_) return;
  const bool on = cboxEncoder->isChecked();
  SendAndStore([&] { return driver_->SetEncoderState(on); }, [&] { axis_->SetUseEncoder(on); }, true);
}
