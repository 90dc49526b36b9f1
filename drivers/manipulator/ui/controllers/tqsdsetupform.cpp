/*
 * Builds the QSD controller's page and carries its values between three places: the controls, the
 * axis and the controller. Ending an edit changes the axis alone, while a set button sends the
 * entry to the driver and stores the same value in the axis. A read-back goes the other way, from
 * driver to axis, and then fills the controls from the axis through ShowOwnValues. The time-out
 * stands apart: it lives in the driver's serial protocol and not in the axis.
 */
#include "drivers/manipulator/ui/controllers/tqsdsetupform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRect>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/step_rules.h"
#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "drivers/manipulator/ui/controllers/page_widgets.h"
#include "drivers/manipulator/ui/checked_field.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"

using namespace page_widgets;

// The limit-switch, firmware, status and ramp groups and the read button are only placed here.
// Every control that ShowOwnValues fills must exist when the constructor ends, because that method
// uses the pointers without a null check.
TQSDSetupForm::TQSDSetupForm(QWidget* parent) : TStepperSetupForm(parent) {
  setFixedSize(478, 372);
  // Left column: connection, limit switches, firmware, steps, directions.
  gbLimitSwitch->setGeometry(0, 116, 201, 58);
  gbFirmware->setGeometry(0, 176, 201, 40);
  // BuildSteps creates gbSteps, so it has to come before the counter row, whose label, edit and
  // button are children of that group.
  BuildSteps(QRect(0, 218, 201, 66), 16, 80, 162, {"400", "800"});
  Label(gbSteps, "Counter size:", 6, 40, 70);
  ieClearSteps = ValueEdit<TZMIntegerEdit>(gbSteps, 78, 40, 80, 0, 2147483647);
  btnClearSteps = SetButton(gbSteps, 162, 40);
  BuildDirections(288, 60, 98, 56);
  btnReadFromDevice->setGeometry(0, 347, 120, 25);

  // Right column: status, ramps, encoder, currents, limit-switch offsets, time-out.
  gbStatus->setGeometry(205, 0, 273, 64);
  gbMotorSpeed->setGeometry(205, 66, 273, 66);
  // The group must be made before BuildWindowRow runs, since that builder puts its row into
  // gbEncoder.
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
  // No longer than a file may keep: a stop waits out the time-out of a controller that is silent.
  ieTimeOut = ValueEdit<TZMIntegerEdit>(this, 262, 350, 70, 0, ConfigRules::kMaxProtocolTimeOut);
  Label(this, "[ms]", 336, 350, 30);
  btnSetTimeOut = SetButton(this, 369, 350);
  for (TZMDoubleEdit* edit : {ieBackwardOffset, ieForwardOffset, ieVelocityOffset}) edit->SetResolution(0.1);
  checked_field::Bind(ieNumerator, "Numerator");
  checked_field::Bind(ieDenominator, "Denominator");
  checked_field::Bind(ieBackwardOffset, kBackwardField, lbBackwardUnit);
  checked_field::Bind(ieForwardOffset, kForwardField, lbForwardUnit);
  checked_field::Bind(ieVelocityOffset, kVelocityField, lbVelocityUnit);
  checked_field::Bind(ieClearSteps, "Counter size");
  checked_field::Bind(ieTimeOut, "TimeOut", "ms");

  QObject::connect(btnNumerator, &QPushButton::clicked, this, [this] { btnNumeratorClick(); });
  QObject::connect(btnBackwardOffset, &QPushButton::clicked, this, [this] { btnBackwardOffsetClick(); });
  QObject::connect(btnForwardOffset, &QPushButton::clicked, this, [this] { btnForwardOffsetClick(); });
  QObject::connect(btnVelocityLS, &QPushButton::clicked, this, [this] { btnVelocityLSClick(); });
  QObject::connect(btnClearSteps, &QPushButton::clicked, this, [this] { btnClearStepsClick(); });
  QObject::connect(btnSetTimeOut, &QPushButton::clicked, this, [this] { btnSetTimeOutClick(); });
  QObject::connect(cboxEncoder, &QCheckBox::clicked, this, [this] { cboxEncoderClick(); });

  // An entry stored in the axis as editing ends.
  const auto store = [this](TZMIntegerEdit* edit, void (Axis::*set)(double)) {
    // The handler runs long after store has returned, so it captures edit and set by value. A
    // reference to either parameter would dangle.
    return [this, edit, set](QObject*) {
      const int value = edit->GetValue();
      WithAxis([&](Axis& axis, MotorDriver*) { std::invoke(set, axis, value); });
    };
  };
  // The two halves of the ratio are stored one at a time here, each when its own edit ends. The
  // controller gets them as a pair from btnNumeratorClick.
  ieNumerator->OnAccess = store(ieNumerator, &Axis::SetEncoderNumerator);
  ieDenominator->OnAccess = store(ieDenominator, &Axis::SetEncoderDenominator);
  ieWindowSize->OnAccess = [this](QObject*) {
    StoreDistance(ieWindowSize, kWindowField, &Axis::SetEncoderWindowSize, &Axis::GetEncoderWindowSize);
  };
  ieBackwardOffset->OnAccess = [this](QObject*) {
    StoreDistance(ieBackwardOffset, kBackwardField, &Axis::SetBLSDistance, &Axis::GetBLSDistance);
  };
  ieForwardOffset->OnAccess = [this](QObject*) {
    StoreDistance(ieForwardOffset, kForwardField, &Axis::SetFLSDistance, &Axis::GetFLSDistance);
  };
  ieVelocityOffset->OnAccess = [this](QObject*) { ieVelocityOffsetAccess(); };
  ieClearSteps->OnAccess = [this](QObject*) {
    const int size = ieClearSteps->GetValue();
    WithAxis([&](Axis& axis, MotorDriver*) { axis.SetCounterSize(size); });
  };
}

// Called by ShowOwnValues with events off and inside a use of the axis, so it takes the axis and
// driver it is given and opens no use of its own.
void TQSDSetupForm::ShowPageValues(Axis& axis, MotorDriver* driver) {
  ieBackwardOffset->SetValue(axis.GetBLSDistance());
  ieForwardOffset->SetValue(axis.GetFLSDistance());
  ieVelocityOffset->SetValue(axis.GetFVelocityLS());
  ieClearSteps->SetValue(axis.GetCounterSize());
  // The axis setters take doubles but the edits hold whole numbers. The cast drops a fraction, so
  // 2.9 would be shown as 2.
  ieNumerator->SetValue(static_cast<int>(axis.GetEncoderNumerator()));
  ieDenominator->SetValue(static_cast<int>(axis.GetEncoderDenominator()));
  // Both a missing driver and a driver without a serial protocol end in a null protocol, and the
  // time-out then shows 0.
  QSDSerialProtocol* protocol = driver != nullptr ? driver->GetSerialProtocol() : nullptr;
  ieTimeOut->SetValue(protocol != nullptr ? protocol->GetProtocolTimeOut() : 0);
  AnsiString position, velocity;
  axis.GetPositionUnit(&position);
  axis.GetVelocityUnit(&velocity);
  for (QLabel* unit : {lbBackwardUnit, lbForwardUnit}) unit->setText(QString::fromStdString("[" + position + "]"));
  lbVelocityUnit->setText(QString::fromStdString("[" + velocity + "]"));
}

void TQSDSetupForm::ReadFromDevice() {
  ReadBack([this](MotorDriver& driver, Axis& axis) { return ReadOwnValues(driver, axis); });
}

// Each driver getter is called as an argument of Read, so a failed read does not keep the later
// ones from being tried. What a value does to the axis sits in the lambda beside it.
motor_page::ReadBackCollector TQSDSetupForm::ReadOwnValues(MotorDriver& driver, Axis& axis) {
  // The reset state is taken from the status the driver holds before the first read below.
  motor_page::ReadBackCollector reads(motor_page::IsHardwareReset(driver.GetLastStatus()));
  int steps = 0, counter = 0, bls = 0, fls = 0, velocity = 0, numerator = 0, denominator = 0, window = 0, bits = 0;
  double normal = 0, motion = 0;
  bool encoder = false;
  // Steps per revolution must stay the first read. The distances, the velocity and the window size
  // are converted by UnitsOf(axis), and read any earlier they would be converted with the axis's
  // previous step count.
  reads.Read(driver.GetStepMode(&steps), "Steps ", [&] { axis.SetMotorStepsPerRev(steps); });
  reads.Read(driver.GetCounterSize(&counter), "Cunter size ", [&] { axis.SetCounterSize(counter); });
  // Converted with the steps per revolution just read.
  reads.Read(driver.GetDistanceBLS(&bls), "BLS Distance ",
             [&] { axis.SetBLSDistance(UnitsOf(axis).StepsToUnits(bls)); });
  reads.Read(driver.GetDistanceFLS(&fls), "FLS Distance ",
             [&] { axis.SetFLSDistance(UnitsOf(axis).StepsToUnits(fls)); });
  reads.Read(driver.GetVelocityLS(&velocity), "Velocity LS ",
             [&] { axis.SetFVelocityLS(UnitsOf(axis).StepsToUnitsPerRevolution(velocity)); });
  reads.Read(driver.GetNormalCurrent(&normal), "Normal current ", [&] { axis.SetNormalCurrent(normal); });
  reads.Read(driver.GetMotionCurrent(&motion), "Motion current ", [&] { axis.SetMotionCurrent(motion); });
  reads.Read(driver.GetEncoderState(&encoder), "Encoder ", [&] { axis.SetUseEncoder(encoder); });
  // One read delivers both halves of the ratio, so they are stored together under one name.
  reads.Read(driver.GetEncoderRatio(&numerator, &denominator), "Numerator Denominator ", [&] {
    axis.SetEncoderDenominator(denominator);
    axis.SetEncoderNumerator(numerator);
  });
  reads.Read(driver.GetWindowSize(&window), "Window size ",
             [&] { axis.SetEncoderWindowSize(UnitsOf(axis).StepsToUnits(window)); });
  reads.Read(driver.GetDirectionSettings(&bits), "Direction settings ", [&] { axis.SetDirectionSettings(bits); });
  // The page is filled from the axis and not from the locals, so a value that was not stored shows
  // what the axis already held. This is still inside the read-back's use, hence ShowOwnValues and
  // not ShowValues.
  ShowOwnValues(axis, &driver);
  return reads;
}

// Both fields are read once, before the send, so the pair stored in the axis is the pair given to
// the driver.
void TQSDSetupForm::btnNumeratorClick() {
  const int numerator = ieNumerator->GetValue(), denominator = ieDenominator->GetValue();
  SendAndStore([&](MotorDriver& driver, Axis&) { return driver.SetEncoderRatio(numerator, denominator); },
               [&](Axis& axis) {
                 axis.SetEncoderNumerator(numerator);
                 axis.SetEncoderDenominator(denominator);
               });
}

void TQSDSetupForm::btnBackwardOffsetClick() {
  SendDistance(ieBackwardOffset, kBackwardField, &MotorDriver::SetDistanceBLS, &Axis::SetBLSDistance);
}

void TQSDSetupForm::btnForwardOffsetClick() {
  SendDistance(ieForwardOffset, kForwardField, &MotorDriver::SetDistanceFLS, &Axis::SetFLSDistance);
}

// The edit handler and the set button both convert through here, so they accept and refuse the
// same velocities.
std::optional<int> TQSDSetupForm::VelocityLSSteps(Axis& axis, double velocity) {
  return axis.GetStepRules().Rate(velocity);
}

// A velocity that fits is stored and the method ends without a message. For one that does not, the
// text is built while the axis is at hand, but shown only after WithAxis has returned. If the axis
// holds 5.0 and the entry is too large, shown becomes 5.0 and the field goes back to it.
void TQSDSetupForm::ieVelocityOffsetAccess() {
  const double velocity = ieVelocityOffset->GetValue();
  std::optional<std::string> refusal;
  double shown = velocity;
  WithAxis([&](Axis& axis, MotorDriver*) {
    if (VelocityLSSteps(axis, velocity)) {
      axis.SetFVelocityLS(velocity);
      return;
    }
    refusal = TooManyStepsText(axis, kVelocityField, velocity, true);
    shown = axis.GetFVelocityLS();
  });
  if (!refusal) return;
  ShowError(*refusal);
  ieVelocityOffset->SetValue(shown);
}

// The driver gets whole steps per second, while the axis keeps the velocity in the units typed. A
// velocity that does not fit returns its refusal text before the driver is called. The lambda
// names Sent as its return type because its returns differ in type.
void TQSDSetupForm::btnVelocityLSClick() {
  const double velocity = ieVelocityOffset->GetValue();
  SendAndStore(
      [&](MotorDriver& driver, Axis& axis) -> Sent {
        const std::optional<int> steps = VelocityLSSteps(axis, velocity);
        if (!steps) return TooManyStepsText(axis, kVelocityField, velocity, true);
        return driver.SetVelocityLS(*steps);
      },
      [&](Axis& axis) { axis.SetFVelocityLS(velocity); });
}

// Sends the counter size from the field to the controller, where the edit's own handler changes
// only the axis.
void TQSDSetupForm::btnClearStepsClick() {
  const int size = ieClearSteps->GetValue();
  SendAndStore([&](MotorDriver& driver, Axis&) { return driver.SetCounterSize(size); },
               [&](Axis& axis) { axis.SetCounterSize(size); });
}

// The time-out is set on the protocol object alone; nothing is stored in the axis. Without a
// serial protocol the click has no effect.
void TQSDSetupForm::btnSetTimeOutClick() {
  const int timeOut = ieTimeOut->GetValue();
  WithDriver([&](MotorDriver& driver, Axis&) {
    if (QSDSerialProtocol* protocol = driver.GetSerialProtocol()) protocol->SetProtocolTimeOut(timeOut);
  });
}

void TQSDSetupForm::cboxEncoderClick() {
  // ShowOwnValues ticks this box with eventsEnabled_ off; a fill from the axis must not be sent to
  // the controller as a user's choice.
  if (!eventsEnabled_) return;
  const bool on = cboxEncoder->isChecked();
  SendAndStore([&](MotorDriver& driver, Axis&) { return driver.SetEncoderState(on); },
               [&](Axis& axis) { axis.SetUseEncoder(on); }, true);
}
