/*
 * Adapts the stepper page to controllers whose ramps are only displayed. The constructor
 * rearranges the inherited controls and adds the limit-switch behaviour and encoder correction
 * controls. A read-back goes from the driver into the axis, and the page is then filled from the
 * axis. A click goes the other way, to the driver and the axis, while the window edit stores its
 * distance in the axis alone.
 */
#include "drivers/manipulator/ui/controllers/tnanotecsetupform.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/ui/controllers/page_widgets.h"
#include "framework/tzmdoubleedit.h"

using namespace page_widgets;

TNanotecSetupForm::TNanotecSetupForm(QWidget* parent) : TStepperSetupForm(parent) {
  // The ramps are the controller's own here: shown and read back, not set.
  btnSetAcceleration->hide();
  btnSetDeceleration->hide();
  // Hiding the buttons leaves the edits usable, so their handlers are cleared too; otherwise
  // finishing an edit would still run the inherited one.
  deAcceleration->OnAccess = nullptr;
  deDeceleration->OnAccess = nullptr;

  // Left column: connection, limit switches, firmware, behaviour at a switch, directions.
  gbLimitSwitch->setGeometry(0, 116, 201, 56);
  gbFirmware->setGeometry(0, 174, 201, 38);
  // Each group's top follows from the one above: firmware ends at 174 + 38 = 212 and this box
  // starts at 214. A changed height means moving everything below it in that column.
  gbBehaviour = Group("Limit switches offset", 0, 214, 201, 42);
  rdBtnStop = new QRadioButton("Stop", gbBehaviour);
  rdBtnStop->setGeometry(10, 18, 60, 18);
  rdBtnMove = new QRadioButton("Move Slowly", gbBehaviour);
  rdBtnMove->setGeometry(80, 18, 110, 18);
  BuildDirections(260, 58, 100, 58);

  // Right column: status, ramps, encoder, currents, steps, read-back.
  gbEncoder = Group("Encoder", 205, 132, 232, 62);
  BuildWindowRow(16, 55, 192);
  cboxEncoder = new QCheckBox("Encoder error correction", gbEncoder);
  cboxEncoder->setGeometry(8, 40, 200, 18);
  BuildCurrents(QRect(205, 194, 232, 62), 14, 37, 192);
  BuildSteps(QRect(205, 256, 232, 40), 14, 90, 192,
             {"200", "400", "800", "1000", "1600", "2000", "3200", "6400", "12800"});
  btnReadFromDevice->setGeometry(205, 298, 120, 23);

  // Qt emits clicked for a user's click but not for setChecked, so filling the page does not send
  // the shown value back to the controller.
  QObject::connect(rdBtnStop, &QRadioButton::clicked, this, [this] { rdBtnStopClick(); });
  QObject::connect(rdBtnMove, &QRadioButton::clicked, this, [this] { rdBtnMoveClick(); });
  QObject::connect(cboxEncoder, &QCheckBox::clicked, this, [this] { cboxEncoderClick(); });
  ieWindowSize->OnAccess = [this](QObject*) { ieWindowSizeAccess(); };
}

// A behaviour that is neither of the two constants leaves both buttons as they were.
void TNanotecSetupForm::ShowPageValues(Axis& axis, MotorDriver*) {
  const int behaviour = axis.GetBehaviurLS();
  if (behaviour == kLimitSwitchStop) rdBtnStop->setChecked(true);
  if (behaviour == kLimitSwitchSlow) rdBtnMove->setChecked(true);
}

void TNanotecSetupForm::ReadFromDevice() {
  ReadBack([this](MotorDriver& driver, Axis& axis) { return ReadOwnValues(driver, axis); });
}

motor_page::ReadBackCollector TNanotecSetupForm::ReadOwnValues(MotorDriver& driver, Axis& axis) {
  // These controllers answer in their hardware-reset state too: every value is taken.
  motor_page::ReadBackCollector reads;
  int steps = 0, window = 0, bits = 0, behaviour = 0;
  double normal = 0, motion = 0;
  bool encoder = false;
  // The getter fills its local while the arguments are evaluated, before Read can call the lambda,
  // which captures by reference and so sees the new value. Steps come first because the window
  // conversion below depends on them.
  reads.Read(driver.GetStepMode(&steps), "Steps ", [&] { axis.SetMotorStepsPerRev(steps); });
  reads.Read(driver.GetNormalCurrent(&normal), "Normal current ", [&] { axis.SetNormalCurrent(normal); });
  reads.Read(driver.GetMotionCurrent(&motion), "Motion current ", [&] { axis.SetMotionCurrent(motion); });
  reads.Read(driver.GetEncoderState(&encoder), "Encoder ", [&] { axis.SetUseEncoder(encoder); });
  // UnitsOf is called inside the lambda to pick up the steps per revolution just stored. A window
  // of 200 steps is half a revolution at 400 steps, but would become a whole one with a stale 200.
  reads.Read(driver.GetWindowSize(&window), "Window size ",
             [&] { axis.SetEncoderWindowSize(UnitsOf(axis).StepsToUnits(window)); });
  reads.Read(driver.GetDirectionSettings(&bits), "Direction settings ", [&] { axis.SetDirectionSettings(bits); });
  reads.Read(driver.GetLimitSwitchBehavior(&behaviour), "Behaviur LS ", [&] { axis.SetBehaviurLS(behaviour); });
  ShowOwnValues(axis, &driver);
  return reads;
}

void TNanotecSetupForm::SendBehaviour(int behaviour) {
  if (!eventsEnabled_) return;
  SendAndStore([&](MotorDriver& driver, Axis&) { return driver.SetLimitSwitchBehavior(behaviour); },
               [&](Axis& axis) { axis.SetBehaviurLS(behaviour); });
}

void TNanotecSetupForm::ieWindowSizeAccess() {
  // A window of 250 steps or more is cut to the 249 the controllers take; one too wide for any
  // step count is past that limit as well, and cut too.
  const double typed = ieWindowSize->GetValue();
  double window = typed;
  const bool attached = WithAxis([&](Axis& axis, MotorDriver*) {
    const MotorPageUnits units = UnitsOf(axis);
    const std::optional<int> steps = units.UnitsToSteps(typed);
    // The empty result is tested first, so it is never dereferenced. A window within the limit
    // keeps the exact distance typed instead of being rounded to whole steps; 250 steps becomes
    // the distance of 249.
    if (!steps || motor_page::NanotecWindowSteps(*steps) != *steps)
      window = units.StepsToUnits(motor_page::kNanotecWindowLimit);
  });
  if (!attached) return;
  // The cut value must be in the edit before StoreDistance, which is given the edit and not the
  // number. The exact comparison is sound because window is a plain copy of typed unless it was
  // cut.
  if (window != typed) ieWindowSize->SetValue(window);
  StoreDistance(ieWindowSize, kWindowField, &Axis::SetEncoderWindowSize, &Axis::GetEncoderWindowSize);
}

void TNanotecSetupForm::cboxEncoderClick() {
  if (!eventsEnabled_) return;
  // Qt has already toggled the box when clicked arrives, so this is the state the user wants.
  const bool on = cboxEncoder->isChecked();
  WithDriver([&](MotorDriver& driver, Axis& axis) {
    driver.SetEncoderState(on);
    axis.SetUseEncoder(on);
  });
}
