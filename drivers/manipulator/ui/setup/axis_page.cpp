/*
 * Shows one axis's limits, gear, currents and options for editing and hands each accepted entry to
 * that axis. The constructor builds the widgets and binds their handlers, while Fill loads the
 * axis's present values and bounds into them. A limit entry is checked against its partner edit,
 * written back, stored in the axis, and then moves the partner's bound, so a pair's ends constrain
 * each other. Position limits also depend on the gear through CounterRange, which reads the gear
 * edit and not the axis. Velocity and position changes are passed on through context_ and
 * UpdatePanelLimits.
 */
#include "drivers/manipulator/ui/setup/axis_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/ui/checked_field.h"
#include "drivers/manipulator/ui/setup/axis_entry_checks.h"
#include "drivers/manipulator/ui/setup/limit_rules.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "framework/tzmdoubleedit.h"

using axis_entry::RefuseUncountable;
using setup_ui::DoubleEdit;
using setup_ui::EditRow;
using setup_ui::Named;
using setup_ui::Q;
using setup_ui::SetCheckedQuietly;
using setup_ui::ShowLimit;

namespace {

// The edits' own bounds; a pair's ends and the position window narrow them as limits are entered.
constexpr double kLimitMax = 1000000000.0;
constexpr double kDecelerationLimitMax = 10000000000.0;
constexpr double kLimitMin = 0.001;  // the least minimum of a velocity, acceleration or deceleration
constexpr double kLowestPosition = -100000000.0;

}  // namespace

// Widgets come first and handlers last, because the tables further down copy the edit and label
// pointers as they are at that moment. The handlers ask ShownAxis when they run, so they serve
// whichever axis is shown then and do nothing without one.
AxisPage::AxisPage(const AxisSetupContext& context, QWidget* parent) : AxisSetupPage(context, "tsAxis", parent) {
  auto* grid = new QGridLayout(this);
  auto group = [this](const char* caption, const char* name) { return Named(setup_ui::Group(caption, this), name); };
  // An edit with its label and unit label on one row; Fill shows the axis's unit in the unit label.
  auto row = [](QGridLayout* into, int at, const char* label, TZMDoubleEdit* edit, const char* name, const char* unit,
                QLabel** unitLabel) {
    edit->setObjectName(name);
    QLabel* shown = EditRow(into, at, label, edit, unit);
    // Rows whose unit never changes pass null and keep the text given here, as the two currents
    // do.
    if (unitLabel != nullptr) *unitLabel = shown;
    return edit;
  };

  gbVelocity = group("Velocity", "gbVelocity");
  auto* velocity = new QGridLayout(gbVelocity);
  deVelocityMax = row(velocity, 0, "Velocity Max:", DoubleEdit(gbVelocity, "0.000", 0.0, kLimitMax), "deVelocityMax",
                      "[mm/s]", &labVelocityMaxUnit);
  deVelocityMin = row(velocity, 1, "Velocity Min:", DoubleEdit(gbVelocity, "0.000", 0.0, kLimitMax), "deVelocityMin",
                      "[mm/s]", &labVelocityMinUnit);
  deCalibrationVelocity = row(velocity, 2, "CalibrationVelocity:", DoubleEdit(gbVelocity, "0.000", 0.0, 100000000.0),
                              "deCalibrationVelocity", "[mm/s]", &labCalibrationVelocityUnit);

  gbPosition = group("Position", "gbPosition");
  auto* position = new QGridLayout(gbPosition);
  // The range of 0 to 1 is just a starting value; Fill and the position handlers set the bounds
  // from the axis's window and the counter range.
  dePositionMax = row(position, 0, "Position Max:", DoubleEdit(gbPosition, "0.000", 0.0, 1.0), "dePositionMax", "[mm]",
                      &labPositionMaxUnit);
  dePositionMin = row(position, 1, "Position Min:", DoubleEdit(gbPosition, "0.000", kLowestPosition, 0.0), "dePositionMin",
                      "[mm]", &labPositionMinUnit);
  deDeltaPos = row(position, 2, "Outside Range:", DoubleEdit(gbPosition, "0.000", 0.0, kLimitMax), "deDeltaPos", "[mm]",
                   &labDeltaPosUnit);

  gbGear = group("Gear", "gbGear");
  auto* gear = new QGridLayout(gbGear);
  deGear = row(gear, 0, "Gear:", DoubleEdit(gbGear, "0.000", 0.0, 100000000.0), "deGear", "[mm]", &labGearUnit);

  gbAcceleration = group("Acceleration", "gbAcceleration");
  auto* acceleration = new QGridLayout(gbAcceleration);
  deAccelerationMax = row(acceleration, 0, "Acceleration Max:", DoubleEdit(gbAcceleration, "0.000", 0.0, kLimitMax),
                          "deAccelerationMax", "[mm/s^2]", &labAccelerationMaxUnit);
  deAccelerationMin = row(acceleration, 1, "Acceleration Min:", DoubleEdit(gbAcceleration, "0.000", 0.0, kLimitMax),
                          "deAccelerationMin", "[mm/s^2]", &labAccelerationMinUnit);

  gbDeceleration = group("Deceleration", "gbDeceleration");
  auto* deceleration = new QGridLayout(gbDeceleration);
  deDecelerationMax =
      row(deceleration, 0, "Deceleration Max:", DoubleEdit(gbDeceleration, "0.000", 0.0, kDecelerationLimitMax),
          "deDecelerationMax", "[mm/s^2]", &labDecelerationMaxUnit);
  deDecelerationMin =
      row(deceleration, 1, "Deceleration Min:", DoubleEdit(gbDeceleration, "0.000", 0.0, kDecelerationLimitMax),
          "deDecelerationMin", "[mm/s^2]", &labDecelerationMinUnit);

  gbCurrent = group("Current", "gbCurrent");
  auto* current = new QGridLayout(gbCurrent);
  deCurrentNorMax = row(current, 0, "Normal Current Max:", DoubleEdit(gbCurrent, "0.0", 0.0, 100.0), "deCurrentNorMax",
                        "[A]", nullptr);
  deCurrentMotionMax = row(current, 1, "Motion Current Max:", DoubleEdit(gbCurrent, "0.0", 0.0, 100.0),
                           "deCurrentMotionMax", "[A]", nullptr);

  gbAccessOption = group("Access Option", "gbAccessOption");
  auto* access = new QGridLayout(gbAccessOption);
  access->addWidget(new QLabel("Auto Calibration:", gbAccessOption), 0, 0);
  // A button group is exclusive by default, so one calibration type is chosen at a time. The index
  // in names is the number stored in the axis, which ties the order of the names to
  // SetCalibrationType and to the comparison in Fill.
  auto* radios = new QButtonGroup(gbAccessOption);
  const char* names[4] = {"None", "Standard", "Base", "Dock"};
  for (int i = 0; i < 4; ++i) {
    rbCalibration[i] = Named(new QRadioButton(names[i], gbAccessOption), ("rbCalibration" + std::string(names[i])).c_str());
    radios->addButton(rbCalibration[i], i);
    // Places the four buttons two by two to the right of the label: index 3 lands in row 1, column
    // 2.
    access->addWidget(rbCalibration[i], i / 2, 1 + i % 2);
    // clicked comes from the user and not from setChecked, so showing another axis's type does not
    // write it back.
    QObject::connect(rbCalibration[i], &QRadioButton::clicked, this, [this, i] {
      if (Axis* axis = ShownAxis()) {
        // Index 0 is None and switches auto calibration off; Base, index 2, switches it on and
        // stores type 2.
        axis->SetVisualAutoCalibration(i != 0);
        axis->SetCalibrationType(i);
      }
    });
  }
  // Kept as a member, unlike the neighbouring labels, because ShowAxisKind hides it together with
  // its check box.
  labShorterRoad = Named(new QLabel("Move Shorter Road:", gbAccessOption), "labShorterRoad");
  cBoxShorterRoad = Named(new QCheckBox("Shorter Road", gbAccessOption), "cBoxShorterRoad");
  access->addWidget(labShorterRoad, 2, 0);
  access->addWidget(cBoxShorterRoad, 2, 1, 1, 2);
  access->addWidget(new QLabel("Const Stop Dcc:", gbAccessOption), 3, 0);
  cBoxStopDcc = Named(new QCheckBox("Stop Dcc", gbAccessOption), "cBoxStopDcc");
  access->addWidget(cBoxStopDcc, 3, 1, 1, 2);

  gbOption = group("Option", "gbOption");
  auto* option = new QGridLayout(gbOption);
  option->addWidget(new QLabel("Discalibrated  break backlash:", gbOption), 0, 0);
  cBoxDiscalibrated = Named(new QCheckBox("Discalibrated", gbOption), "cBoxDiscalibrated");
  option->addWidget(cBoxDiscalibrated, 0, 1);
  option->addWidget(new QLabel("Control Range:", gbOption), 1, 0);
  cBoxControlRange = Named(new QCheckBox("Enabled", gbOption), "cBoxControlRange");
  option->addWidget(cBoxControlRange, 1, 1);

  auto* left = new QVBoxLayout();
  auto* right = new QVBoxLayout();
  for (QGroupBox* g : {gbVelocity, gbPosition, gbGear, gbAccessOption}) left->addWidget(g);
  for (QGroupBox* g : {gbAcceleration, gbDeceleration, gbCurrent, gbOption}) right->addWidget(g);
  // The stretch takes the spare height, so the groups stay at the top when the columns differ in
  // length.
  left->addStretch(1);
  right->addStretch(1);
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);

  // Each pair is listed from both ends, so an entry in either one moves the bound of the other. In
  // a row come the edit, its partner, whether it is the upper end, the axis setter, and whether it
  // is a velocity.
  const LimitEnd ends[] = {{deVelocityMax, deVelocityMin, true, &Axis::SetMaxVelocity, true},
                           {deVelocityMin, deVelocityMax, false, &Axis::SetMinVelocity, true},
                           {deAccelerationMax, deAccelerationMin, true, &Axis::SetMaxAcceleration, false},
                           {deAccelerationMin, deAccelerationMax, false, &Axis::SetMinAcceleration, false},
                           {deDecelerationMax, deDecelerationMin, true, &Axis::SetMaxDeceleration, false},
                           {deDecelerationMin, deDecelerationMax, false, &Axis::SetMinDeceleration, false}};
  // Text that is no number is refused, naming the field; a number is clamped to the edit's range.
  const struct {
    TZMDoubleEdit* edit;
    const char* field;
    QLabel* unit;
  } checked[] = {{deVelocityMax, "Velocity Max", labVelocityMaxUnit},
                 {deVelocityMin, "Velocity Min", labVelocityMinUnit},
                 {deCalibrationVelocity, "CalibrationVelocity", labCalibrationVelocityUnit},
                 {dePositionMax, "Position Max", labPositionMaxUnit},
                 {dePositionMin, "Position Min", labPositionMinUnit},
                 {deDeltaPos, "Outside Range", labDeltaPosUnit},
                 {deGear, "Gear", labGearUnit},
                 {deAccelerationMax, "Acceleration Max", labAccelerationMaxUnit},
                 {deAccelerationMin, "Acceleration Min", labAccelerationMinUnit},
                 {deDecelerationMax, "Deceleration Max", labDecelerationMaxUnit},
                 {deDecelerationMin, "Deceleration Min", labDecelerationMinUnit}};
  for (const auto& c : checked) checked_field::Bind(c.edit, c.field, c.unit);
  // The currents have no stored unit label to pass, so their unit is given as text.
  checked_field::Bind(deCurrentNorMax, "Normal Current Max", nullptr, "[A]");
  checked_field::Bind(deCurrentMotionMax, "Motion Current Max", nullptr, "[A]");

  // The row is captured by value: the table is local to the constructor, while the handlers run
  // long after it.
  for (const LimitEnd& end : ends)
    end.edit->OnAccess = [this, end](QObject*) {
      // EnterLimit uses the shown axis without testing it, so the test has to come first.
      if (ShownAxis() == nullptr) return;
      // This is the value after the limit rule and the edit have had their say, so the User page
      // gets the same bound as the axis.
      const double value = EnterLimit(end);
      if (!end.velocity) return;
      // The velocity limits also bound the User page's velocities and the move panels.
      context_.velocityBoundChanged(end.upper, value);
      UpdatePanelLimits();
    };

  // Entries the axis takes as they are.
  struct Plain {
    TZMDoubleEdit* edit;
    // A plain function pointer is enough, since the lambdas in the table capture nothing and
    // receive the axis as an argument.
    void (*store)(Axis*, double);
  };
  const Plain plain[] = {
      {deCalibrationVelocity, [](Axis* a, double v) { a->SetCalibrationVelocity(v); }},
      {deDeltaPos, [](Axis* a, double v) { a->SetDeltaRange(v); }},
      {deCurrentNorMax, [](Axis* a, double v) { a->SetCurrentNormalMax(v); }},
      {deCurrentMotionMax, [](Axis* a, double v) { a->SetCurrentMotionMax(v); }},
  };
  for (const Plain& p : plain)
    p.edit->OnAccess = [this, p](QObject*) {
      if (Axis* axis = ShownAxis()) p.store(axis, p.edit->GetValue());
    };
  // Positions and gear have handlers of their own because a change in one alters the range the
  // others may take.
  dePositionMax->OnAccess = [this](QObject*) { PositionMaxAccess(); };
  dePositionMin->OnAccess = [this](QObject*) { PositionMinAccess(); };
  deGear->OnAccess = [this](QObject*) { GearAccess(); };
  // The setter is copied into the connection, so the handler does not depend on this local helper
  // once the constructor returns.
  auto flag = [this](QCheckBox* box, void (*set)(Axis*, bool)) {
    QObject::connect(box, &QCheckBox::clicked, this, [this, set](bool on) {
      if (Axis* axis = ShownAxis()) set(axis, on);
    });
  };
  flag(cBoxShorterRoad, [](Axis* a, bool on) { a->SetShorterRoad(on); });
  flag(cBoxStopDcc, [](Axis* a, bool on) { a->SetFlagStopDcc(on); });
  flag(cBoxDiscalibrated, [](Axis* a, bool on) { a->SetDiscalibratedFlag(on); });
  flag(cBoxControlRange, [](Axis* a, bool on) { a->SetEnableControlRange(on); });
}

// The Current and Option groups are not in the list, so a motion lock leaves them as they are.
void AxisPage::ApplyMotionLock(bool enabled) {
  EnableChildren({gbVelocity, gbAccessOption, gbPosition, gbGear, gbAcceleration, gbDeceleration}, enabled);
}

void AxisPage::ShowAxisKind() {
  // The cast of a null axis gives null, so the shorter-road row is visible when no axis is shown,
  // as it is for an axis that is not linear.
  const bool linear = dynamic_cast<LinearAxis*>(ShownAxis()) != nullptr;
  labShorterRoad->setVisible(!linear);
  cBoxShorterRoad->setVisible(!linear);
}

// Loads values and bounds from the axis without storing anything in it. With no axis shown, the
// widgets keep what they had.
void AxisPage::Fill() {
  Axis* axis = ShownAxis();
  if (axis == nullptr) return;
  const double minVelocity = axis->GetMinVelocity(), maxVelocity = axis->GetMaxVelocity();
  // Each end is bounded by the other: with 0.5 to 20 stored, the maximum accepts 0.5 up to the
  // ceiling and the minimum accepts 0.001 up to 20.
  ShowLimit(deVelocityMax, minVelocity, kLimitMax, maxVelocity);
  ShowLimit(deVelocityMin, kLimitMin, maxVelocity, minVelocity);
  deCalibrationVelocity->SetValue(axis->GetCalibrationVelocity());
  const double minPosition = axis->GetMinPosition(), maxPosition = axis->GetMaxPosition();
  // Has to be set before the position rows, because CounterRange takes the gear from this edit;
  // otherwise the window would be worked out with the gear shown before.
  deGear->SetValue(axis->GetGear());
  const LimitRules::Window hi = LimitRules::EnteredPositionMax(maxPosition, minPosition, CounterRange());
  // A window the file gives wider than the counter spans is shown as it is; the rule acts on entry.
  ShowLimit(dePositionMax, minPosition, std::max(hi.bound, maxPosition), maxPosition);
  ShowLimit(dePositionMin, kLowestPosition, maxPosition, minPosition);
  deDeltaPos->SetValue(axis->GetDeltaRange());
  ShowLimit(deAccelerationMax, axis->GetMinAcceleration(), kLimitMax, axis->GetMaxAcceleration());
  ShowLimit(deAccelerationMin, kLimitMin, axis->GetMaxAcceleration(), axis->GetMinAcceleration());
  ShowLimit(deDecelerationMax, axis->GetMinDeceleration(), kDecelerationLimitMax, axis->GetMaxDeceleration());
  ShowLimit(deDecelerationMin, kLimitMin, axis->GetMaxDeceleration(), axis->GetMinDeceleration());
  deCurrentNorMax->SetValue(axis->GetCurrentNormalMax());
  deCurrentMotionMax->SetValue(axis->GetCurrentMotionMax());

  const int type = axis->GetCalibrationType();
  // Uses the same numbering as the constructor's loop, so type 1 checks Standard.
  for (int i = 0; i < 4; ++i) SetCheckedQuietly(rbCalibration[i], i == type);
  SetCheckedQuietly(cBoxShorterRoad, axis->GetShorterRoad());
  SetCheckedQuietly(cBoxStopDcc, axis->GetFlagStopDcc());
  SetCheckedQuietly(cBoxDiscalibrated, axis->GetDiscalibratedFlag());
  SetCheckedQuietly(cBoxControlRange, axis->GetEnableControlRange());

  const std::string velocityUnit = axis_entry::Unit(axis, &Axis::GetVelocityUnit);
  const std::string positionUnit = axis_entry::Unit(axis, &Axis::GetPositionUnit);
  const std::string accelerationUnit = axis_entry::Unit(axis, &Axis::GetAccelerationUnit);
  for (QLabel* label : {labVelocityMaxUnit, labVelocityMinUnit, labCalibrationVelocityUnit})
    label->setText(Q(velocityUnit));
  for (QLabel* label : {labPositionMaxUnit, labPositionMinUnit, labDeltaPosUnit, labGearUnit})
    label->setText(Q(positionUnit));
  for (QLabel* label : {labAccelerationMaxUnit, labAccelerationMinUnit, labDecelerationMaxUnit, labDecelerationMinUnit})
    label->setText(Q(accelerationUnit));
}

// Takes one end of a minimum and maximum pair and returns the value stored. An axis must be shown.
// With Min at 5 and an accepted 30 in Max, Max's lower bound becomes 5, the axis gets 30 and Min's
// upper bound becomes 30.
double AxisPage::EnterLimit(const LimitEnd& end) {
  const double other = end.other->GetValue();
  if (end.upper) {
    // The bound is renewed from the partner's present value before the value is set, so the entry
    // is held to the current pair and not to an earlier one.
    end.edit->SetMinimum(other);
    end.edit->SetValue(LimitRules::EnteredMax(end.edit->GetValue(), other));
  } else {
    end.edit->SetMaximum(other);
    end.edit->SetValue(LimitRules::EnteredMin(end.edit->GetValue(), other));
  }
  // Read back from the edit, so the axis stores what the user sees.
  const double value = end.edit->GetValue();
  (ShownAxis()->*end.store)(value);
  // Moving the partner's bound keeps its next entry from crossing the value just stored.
  if (end.upper)
    end.other->SetMaximum(value);
  else
    end.other->SetMinimum(value);
  return value;
}

// The position span the step counter can cover, worked out from the gear in the edit. That lets
// GearAccess judge a new gear before the axis has it. Without an axis there are no motor data, so
// the fallback range is returned.
int64_t AxisPage::CounterRange() const {
  Axis* axis = ShownAxis();
  if (axis == nullptr) return LimitRules::kFallbackRange;
  return LimitRules::CounterRange(deGear->GetValue(), axis->GetMotorStepsPerRev(), axis->GetUnitsPerRevolution());
}

// Returns true when the entry was refused; the message has then been shown and the edit holds the
// stored value again, so the caller must stop. An axis must be shown.
bool AxisPage::RefusePosition(TZMDoubleEdit* edit, const char* what, double stored) {
  if (!RefuseUncountable(ShownAxis(), what, edit->GetValue(), deGear->GetValue())) return false;
  edit->SetValue(stored);
  return true;
}

void AxisPage::PositionMaxAccess() {
  Axis* axis = ShownAxis();
  // The null test comes first because both the refusal and its stored-value argument use the axis.
  if (axis == nullptr || RefusePosition(dePositionMax, "Position Max", axis->GetMaxPosition())) return;
  const double min = dePositionMin->GetValue();
  // The entry is fitted to the present minimum and to the counter's span; from here on the rule's
  // value is used, not the typed one.
  const LimitRules::Window w = LimitRules::EnteredPositionMax(dePositionMax->GetValue(), min, CounterRange());
  dePositionMax->SetMinimum(min);
  // The upper bound never ends below the value about to be shown: a bound of 400 with a value of
  // 450 gives 450.
  dePositionMax->SetMaximum(std::max(w.bound, w.value));
  dePositionMax->SetValue(w.value);
  axis->SetMaxPosition(w.value);
  // Position Min may now go up to the new maximum and no further.
  dePositionMin->SetMaximum(w.value);
  // The flag names the end that moved, true for the maximum; the panels are refreshed after the
  // axis holds the new limit.
  context_.positionBoundChanged(true, w.value);
  UpdatePanelLimits();
}

// Mirrors PositionMaxAccess, except that the edit's lower bound stays as it is: the counter's span
// acts through the rule's value alone. Position Max keeps its value and gets new bounds.
void AxisPage::PositionMinAccess() {
  Axis* axis = ShownAxis();
  if (axis == nullptr || RefusePosition(dePositionMin, "Position Min", axis->GetMinPosition())) return;
  const double max = dePositionMax->GetValue();
  const LimitRules::Window w = LimitRules::EnteredPositionMin(dePositionMin->GetValue(), max, CounterRange());
  dePositionMin->SetMaximum(max);
  dePositionMin->SetValue(w.value);
  axis->SetMinPosition(w.value);
  // Position Max's bounds follow the new window at once, so its next entry is not held to the old one.
  const LimitRules::Window hi = LimitRules::EnteredPositionMax(max, w.value, CounterRange());
  dePositionMax->SetMinimum(w.value);
  // The present maximum stays within the bounds even if the new span ends below it, so changing
  // the minimum does not cut it.
  dePositionMax->SetMaximum(std::max(hi.bound, max));
  context_.positionBoundChanged(false, w.value);
  UpdatePanelLimits();
}

// Checks the new gear first, then refits Position Max, and changes the axis last, so a refused
// gear leaves both the axis and the position edits untouched.
void AxisPage::GearAccess() {
  Axis* axis = ShownAxis();
  if (axis == nullptr) return;
  const double gear = deGear->GetValue();
  // The gear scales every distance the controller gets in steps: each must still fit (the window
  // as the edits hold it). A gear of 0 is taken: the counter's reach is then the fallback range.
  if (RefuseUncountable(axis, axis->KeptInSteps(dePositionMax->GetValue(), dePositionMin->GetValue()), gear)) {
    // Puts the stored gear back, which also returns CounterRange to the gear the axis really uses.
    deGear->SetValue(axis->GetGear());
    return;
  }
  // Position Max is clamped in the edit only; the axis takes it when Position Max is entered.
  const LimitRules::Window w =
      LimitRules::EnteredPositionMax(dePositionMax->GetValue(), dePositionMin->GetValue(), CounterRange());
  // The counter's span changed with the gear, so the edit's bounds are renewed before the fitted
  // value is set.
  dePositionMax->SetMinimum(dePositionMin->GetValue());
  dePositionMax->SetMaximum(std::max(w.bound, w.value));
  dePositionMax->SetValue(w.value);
  // The axis needs the new gear before the resend, since the step values follow from it.
  axis->SetGear(gear);
  axis->ResendStepValues();  // the controller's distances and ramps are in steps
}
