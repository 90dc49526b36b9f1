/*
 * Builds the page of a servo behind a PLC and keeps its buttons and pulse count in step with the
 * driver and the axis. The four radio buttons together form one PLC type, which PlcTypeClick gives
 * to the driver and ShowValues turns back into button states. The pulse count is stored in the
 * axis when its edit ends, and sent to the driver as well by the set button. Both of those paths
 * ask StepsPerRevRefusal first.
 */
#include "drivers/manipulator/ui/controllers/tservosetupform.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>

#include <optional>
#include <string>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/motors/servo.h"
#include "drivers/manipulator/ui/controllers/controller_change.h"
#include "drivers/manipulator/ui/controllers/page_widgets.h"
#include "drivers/manipulator/ui/checked_field.h"
#include "framework/tzmintegeredit.h"

using namespace page_widgets;

TServoSetupForm::TServoSetupForm(QWidget* parent) : TMotorSetupForm(parent) {
  grBoxPlc = Group("Motor Type", 0, 114, 201, 102);
  // Each pair of radio buttons needs a parent widget of its own, because Qt makes radio buttons
  // exclusive among siblings. In one shared panel, choosing COM would clear Q or FX.
  pnlPlcType = new QWidget(grBoxPlc);
  pnlPlcType->setGeometry(6, 16, 189, 40);
  lbPlcType = Label(pnlPlcType, "PLC Type:", 2, 0, 100);
  rBtnPLC_Q = new QRadioButton("Q", pnlPlcType);
  rBtnPLC_Q->setGeometry(10, 20, 60, 18);
  rBtnPLC_FX = new QRadioButton("FX", pnlPlcType);
  rBtnPLC_FX->setGeometry(90, 20, 60, 18);
  pnlLink = new QWidget(grBoxPlc);
  pnlLink->setGeometry(6, 58, 189, 40);
  lbLink = Label(pnlLink, "Communication type", 2, 0, 150);
  rBtnCOM = new QRadioButton("COM", pnlLink);
  rBtnCOM->setGeometry(10, 20, 60, 18);
  rBtnTCP = new QRadioButton("TCP", pnlLink);
  rBtnTCP->setGeometry(90, 20, 60, 18);
  grBoxPulses = Group("Pulses", 0, 216, 201, 45);
  labSteps = Label(grBoxPulses, "StepsPerRev:", 6, 16, 70);
  iePulse = ValueEdit<TZMIntegerEdit>(grBoxPulses, 78, 16, 80, 0, 100000000);
  btnStepPerRev = SetButton(grBoxPulses, 166, 16, 25);
  checked_field::Bind(iePulse, "StepsPerRev");
  iePulse->SetValue(0);

  // The inherited groups move below the PLC's.
  gbLimitSwitch->setGeometry(0, 263, 201, 56);
  gbFirmware->setGeometry(205, 134, 232, 40);
  btnReadFromDevice->setGeometry(205, 267, 120, 25);

  // All four buttons share one handler, since the type depends on both pairs at once.
  for (QRadioButton* b : {rBtnPLC_Q, rBtnPLC_FX, rBtnCOM, rBtnTCP})
    QObject::connect(b, &QRadioButton::clicked, this, [this] { PlcTypeClick(); });
  QObject::connect(btnStepPerRev, &QPushButton::clicked, this, [this] { btnStepPerRevClick(); });
  iePulse->OnAccess = [this](QObject*) { iePulseAccess(); };
}

void TServoSetupForm::ShowValues() {
  WithDriver([&](MotorDriver& driver, Axis& axis) {
    iePulse->SetValue(axis.GetMotorStepsPerRev());
    // A driver that is not a Servo has no PLC type to ask for, so the buttons are then chosen for
    // kNoPlc.
    auto* servo = dynamic_cast<Servo*>(&driver);
    const motor_page::PlcButtons buttons =
        motor_page::PlcButtonsOf(servo != nullptr ? servo->GetPLCDriverType() : motor_page::kNoPlc);
    // Events are off until this lambda ends, and back to their former state before the base class
    // shows its values.
    const QScopedValueRollback<bool> quiet(eventsEnabled_, false);
    (buttons.fx ? rBtnPLC_FX : rBtnPLC_Q)->setChecked(true);
    // When the link is neither COM nor TCP, this pair is left as it was.
    if (buttons.link == motor_page::PlcButtons::Link::kCom) rBtnCOM->setChecked(true);
    if (buttons.link == motor_page::PlcButtons::Link::kTcp) rBtnTCP->setChecked(true);
    rBtnTCP->setVisible(buttons.tcpShown);
  });
  TMotorSetupForm::ShowValues();
}

void TServoSetupForm::ReadFromDevice() {
  ReadBack([this](MotorDriver& driver, Axis& axis) {
    motor_page::ReadBackCollector reads;
    int pulses = 0;
    reads.Read(driver.GetStepMode(&pulses), "Pulses ", [&] { axis.SetMotorStepsPerRev(pulses); });
    iePulse->SetValue(pulses);
    return reads;
  });
}

// A refused count puts the axis's own value back: with 4000 in the axis, a refused entry shows the
// error and the field returns to 4000.
void TServoSetupForm::iePulseAccess() {
  const int pulses = iePulse->GetValue();
  std::optional<std::string> refusal;
  int shown = pulses;
  WithAxis([&](Axis& axis, MotorDriver*) {
    refusal = StepsPerRevRefusal(axis, pulses);
    if (refusal)
      shown = axis.GetMotorStepsPerRev();
    else
      axis.SetMotorStepsPerRev(pulses);
  });
  if (!refusal) return;
  ShowError(*refusal);
  iePulse->SetValue(shown);
}

void TServoSetupForm::btnStepPerRevClick() {
  if (!Usable()) return;
  // The set button works from the edit's text, so text that ParseSteps does not accept is reported
  // before the driver is touched.
  const std::optional<int> pulses = motor_page::ParseSteps(iePulse->text().toStdString());
  if (!pulses) {
    ShowError(motor_page::kWrongSteps);
    return;
  }
  SendAndStore(
      [&](MotorDriver& driver, Axis& axis) -> Sent {
        // Checked again here, since this is the last point before the count goes to the
        // controller.
        if (std::optional<std::string> refusal = StepsPerRevRefusal(axis, *pulses)) return *refusal;
        return driver.SetStepMode(*pulses);
      },
      [&](Axis& axis) { axis.SetMotorStepsPerRev(*pulses); });
}

void TServoSetupForm::PlcTypeClick() {
  if (!eventsEnabled_) return;
  const int type = motor_page::ServoPlcType(rBtnPLC_FX->isChecked(), rBtnPLC_Q->isChecked(), rBtnCOM->isChecked(),
                                            rBtnTCP->isChecked());
  bool chosen = false;
  std::optional<std::string> refusal;
  // Driver and axis can each be null here. Without a driver nothing is chosen; without an axis
  // there is no motion to wait for, and the type is set at once.
  WithAttached([&](MotorDriver* driver, Axis* axis) {
    if (driver == nullptr) return;
    chosen = true;
    // The PLC's kind and link name the controller the axis talks to.
    auto* servo = dynamic_cast<Servo*>(driver);
    // Motion blocks only a real change, so clicking the type already in use brings no refusal. A
    // driver that is not a Servo counts as a change.
    const bool changes = servo == nullptr || servo->GetPLCDriverType() != type;
    if (changes && axis != nullptr && controller_change::InMotion(*axis))
      refusal = controller_change::RefusalText(*axis, controller_change::kAddressInMotion);
    else
      driver->SetPLCDriverType(type);
  });
  if (refusal) ShowError(*refusal);
  // Also needed after a refusal: if FX was clicked during motion on a Q type, this checks Q again
  // from the driver's unchanged type.
  if (chosen) ShowValues();
}
