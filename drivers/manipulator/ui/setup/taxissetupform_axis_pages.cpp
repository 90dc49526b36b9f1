// The axis setup window's User and Axis pages: one axis value per control, written back through the
// axis's setter when the entry ends, with the limit and position-window rules applied first.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/ui/controllers/motor_page_rules.h"
#include "drivers/manipulator/ui/password_gate.h"
#include "drivers/manipulator/ui/setup/limit_rules.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "drivers/manipulator/ui/setup/taxissetupform.h"
#include "drivers/manipulator/ui/tpassworddlg.h"
#include "framework/tzmdoubleedit.h"
#include "platform/dialog_service.h"

using setup_ui::Bracketed;
using setup_ui::DoubleEdit;
using setup_ui::EditRow;
using setup_ui::Group;
using setup_ui::Q;

namespace {

// Serves as the upper bound where no other axis value limits an edit: Velocity Max, for example,
// is held between Velocity Min and this.
constexpr double kLimitMax = 1000000000.0;

// The box's signals are blocked for the length of this call, so a fill can show the axis's flag
// without a handler taking the change for a user's entry. The blocker restores the earlier state
// as it leaves scope.
void SetChecked(QAbstractButton* box, bool on) {
  QSignalBlocker quiet(box);
  box->setChecked(on);
}

// The bounds first, so the value shown is the axis's and not one clamped to another axis's bounds.
void ShowLimit(TZMDoubleEdit* edit, double minimum, double maximum, double value) {
  // If the edit still had another axis's range of 0 to 10, setting 50 first would leave 10 on
  // screen. With a new range of 0 to 100 already in place, 50 stays.
  edit->SetMinimum(minimum);
  edit->SetMaximum(maximum);
  edit->SetValue(value);
}

// Reads a unit through whichever getter is passed, so velocity, position and acceleration share
// one path. The getter writes into the string it is given, and its int result is not used; "mm/s"
// comes back as "[mm/s]".
std::string Unit(Axis* axis, int (Axis::*getter)(AnsiString*)) {
  AnsiString unit;
  (axis->*getter)(&unit);
  return Bracketed(unit);
}

// The configuration file keeps a value on one line.
std::string OneLine(std::string text) {
  // Each line-break character becomes one space, so the length stays the same: "a\r\nb" turns into
  // "a  b" with two spaces. The text is a copy, and the caller's string keeps its breaks.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

// --- construction ---

void TAxisSetupForm::BuildUserPage() {
  // The velocity ranges and unit texts given here are starting values; FillUserPage replaces them
  // with the axis's own. The handlers are connected at the end, when the controls they read exist.
  auto* column = new QVBoxLayout(tsUser);
  gbDefaults = Group("Defaults", tsUser);
  auto* grid = new QGridLayout(gbDefaults);
  deVelocity = DoubleEdit(gbDefaults, "0.000", 0.0, 100.0);
  deVelocityCalibration = DoubleEdit(gbDefaults, "0.000", 0.0, 100.0);
  ieBLSCalibration = DoubleEdit(gbDefaults, "0.0", 0.0, 1000000.0);
  // EditRow returns a label here because a unit is passed; without one it returns null and could
  // not be named this way. FillUserPage finds the label by this exact name, so the two places must
  // change together.
  EditRow(grid, 0, "Velocity:", deVelocity, "[mm/s]")->setObjectName("labVelocityUnit");
  auto* calibrationLabel = new QLabel("Velocity\nCalibration:\nDrive", gbDefaults);
  grid->addWidget(calibrationLabel, 1, 0);
  grid->addWidget(deVelocityCalibration, 1, 1);
  auto* calibrationUnit = new QLabel("[mm/s]", gbDefaults);
  grid->addWidget(calibrationUnit, 1, 2);
  QLabel* blsLabel = new QLabel("BLS Calibration:", gbDefaults);
  grid->addWidget(blsLabel, 2, 0);
  grid->addWidget(ieBLSCalibration, 2, 1);
  auto* blsUnit = new QLabel("[mm]", gbDefaults);
  grid->addWidget(blsUnit, 2, 2);
  auto* informLabel = new QLabel("Inform user no LS:", gbDefaults);
  cBoxInformNoLS = new QCheckBox("Inform no LS", gbDefaults);
  auto* configLabel = new QLabel("Config user calib", gbDefaults);
  cBoxConfigCalib = new QCheckBox("Config calib", gbDefaults);
  grid->addWidget(informLabel, 3, 0);
  grid->addWidget(cBoxInformNoLS, 3, 1, 1, 2);
  grid->addWidget(configLabel, 4, 0);
  grid->addWidget(cBoxConfigCalib, 4, 1, 1, 2);
  // Column 3 is empty and takes the spare width, which keeps the edits next to their labels and
  // units.
  grid->setColumnStretch(3, 1);
  calibrationLabel->setObjectName("labVelocityCalibration");
  calibrationUnit->setObjectName("labVelocityCalibrationUnit");
  blsUnit->setObjectName("labBLSCalibrationUnit");
  column->addWidget(gbDefaults);

  gbBacklash = Group("Backlash elimination", tsUser);
  auto* backlash = new QGridLayout(gbBacklash);
  backlash->addWidget(new QLabel("Backlash types", gbBacklash), 0, 0);
  lvBacklashList = new QListWidget(gbBacklash);
  lvBacklashList->setMaximumHeight(64);
  backlash->addWidget(lvBacklashList, 1, 0, 2, 1);
  labBacklashType = new QLabel("-", gbBacklash);
  backlash->addWidget(labBacklashType, 3, 0);
  deBacklash = DoubleEdit(gbBacklash, "0.000", 0.0, 100.0);
  backlash->addWidget(new QLabel("Backlash offset:", gbBacklash), 1, 1);
  backlash->addWidget(deBacklash, 1, 2);
  auto* backlashUnit = new QLabel("[mm]", gbBacklash);
  backlashUnit->setObjectName("labBacklashUnit");
  backlash->addWidget(backlashUnit, 1, 3);
  column->addWidget(gbBacklash);

  gbMessage = Group("Message", tsUser);
  auto* message = new QGridLayout(gbMessage);
  message->addWidget(new QLabel("Message before axis move:", gbMessage), 0, 0, 1, 2);
  msgMove = new QPlainTextEdit(gbMessage);
  msgMove->setMaximumHeight(48);
  message->addWidget(msgMove, 1, 0, 1, 2);
  cBoxShowMessage = new QCheckBox("Show message befor move", gbMessage);
  cBoxModify = new QCheckBox("Modify", gbMessage);
  message->addWidget(cBoxShowMessage, 2, 0);
  message->addWidget(cBoxModify, 2, 1);
  column->addWidget(gbMessage);
  column->addStretch(1);

  advancedOnly_ = {calibrationLabel, calibrationUnit, deVelocityCalibration, blsLabel, blsUnit, ieBLSCalibration,
                   informLabel, cBoxInformNoLS, configLabel, cBoxConfigCalib, cBoxShowMessage, cBoxModify};

  // Each of these handlers checks for an axis itself, so the controls can be connected, and used,
  // before one has been set.
  deVelocity->OnAccess = [this](QObject*) { VelocityAccess(); };
  deVelocityCalibration->OnAccess = [this](QObject*) { VelocityCalibrationAccess(); };
  ieBLSCalibration->OnAccess = [this](QObject*) { BLSCalibrationAccess(); };
  deBacklash->OnAccess = [this](QObject*) { BacklashAccess(); };
  QObject::connect(lvBacklashList, &QListWidget::currentRowChanged, this, [this] { BacklashListSelect(); });
  QObject::connect(msgMove, &QPlainTextEdit::textChanged, this, [this] { MessageChanged(); });
  // Connected to clicked, which setChecked does not emit, so when ModifyClick clears the box again
  // it does not call itself.
  QObject::connect(cBoxModify, &QCheckBox::clicked, this, [this](bool checked) { ModifyClick(checked); });
  // These three boxes get no click handler of their own here. The gate receives them together with
  // the password dialog, and a change reaches the axis through the SetGuardedFlag callback.
  guardedFlags_ = new PasswordGate(PasswordDlg, {cBoxInformNoLS, cBoxConfigCalib, cBoxShowMessage},
                                   [this](QAbstractButton* box, bool on) { SetGuardedFlag(box, on); }, this);
  // The message starts locked; ModifyClick enables it once the access code has been accepted.
  msgMove->setEnabled(false);
}

void TAxisSetupForm::BuildAxisPage() {
  // Many of the ranges below hold only until FillAxisPage runs. Position Max, for instance, starts
  // at 0 to 1 and then gets a range worked out from the axis's minimum and the span of its
  // counter.
  auto* grid = new QGridLayout(tsAxis);
  auto group = [this](const char* caption) { return Group(caption, tsAxis); };

  gbVelocity = group("Velocity");
  auto* velocity = new QGridLayout(gbVelocity);
  deVelocityMax = DoubleEdit(gbVelocity, "0.000", 0.0, kLimitMax);
  // The floor is 0.001 and not 0, which keeps the lower limit above zero. Minimum acceleration and
  // deceleration have the same floor, and FillAxisPage sets it again for all three, so a change is
  // needed in both places.
  deVelocityMin = DoubleEdit(gbVelocity, "0.000", 0.001, kLimitMax);
  deCalibrationVelocity = DoubleEdit(gbVelocity, "0.000", 0.0, 100000000.0);
  EditRow(velocity, 0, "Velocity Max:", deVelocityMax, "[mm/s]")->setObjectName("labVelocityMaxUnit");
  EditRow(velocity, 1, "Velocity Min:", deVelocityMin, "[mm/s]")->setObjectName("labVelocityMinUnit");
  EditRow(velocity, 2, "CalibrationVelocity:", deCalibrationVelocity, "[mm/s]")
      ->setObjectName("labCalibrationVelocityUnit");

  gbPosition = group("Position");
  auto* position = new QGridLayout(gbPosition);
  dePositionMax = DoubleEdit(gbPosition, "0.000", 0.0, 1.0);
  dePositionMin = DoubleEdit(gbPosition, "0.000", -100000000.0, 0.0);
  deDeltaPos = DoubleEdit(gbPosition, "0.000", 0.0, kLimitMax);
  EditRow(position, 0, "Position Max:", dePositionMax, "[mm]")->setObjectName("labPositionMaxUnit");
  EditRow(position, 1, "Position Min:", dePositionMin, "[mm]")->setObjectName("labPositionMinUnit");
  EditRow(position, 2, "Outside Range:", deDeltaPos, "[mm]")->setObjectName("labDeltaPosUnit");

  gbGear = group("Gear");
  auto* gear = new QGridLayout(gbGear);
  deGear = DoubleEdit(gbGear, "0.000", 0.0, 100000000.0);
  EditRow(gear, 0, "Gear:", deGear, "[mm]")->setObjectName("labGearUnit");

  gbAcceleration = group("Acceleration");
  auto* acceleration = new QGridLayout(gbAcceleration);
  deAccelerationMax = DoubleEdit(gbAcceleration, "0.000", 0.0, kLimitMax);
  deAccelerationMin = DoubleEdit(gbAcceleration, "0.000", 0.001, kLimitMax);
  EditRow(acceleration, 0, "Acceleration Max:", deAccelerationMax, "[mm/s^2]")->setObjectName("labAccelerationMaxUnit");
  EditRow(acceleration, 1, "Acceleration Min:", deAccelerationMin, "[mm/s^2]")->setObjectName("labAccelerationMinUnit");

  gbDeceleration = group("Deceleration");
  auto* deceleration = new QGridLayout(gbDeceleration);
  deDecelerationMax = DoubleEdit(gbDeceleration, "0.000", 0.0, 10000000000.0);
  deDecelerationMin = DoubleEdit(gbDeceleration, "0.000", 0.001, 10000000000.0);
  EditRow(deceleration, 0, "Deceleration Max:", deDecelerationMax, "[mm/s^2]")->setObjectName("labDecelerationMaxUnit");
  EditRow(deceleration, 1, "Deceleration Min:", deDecelerationMin, "[mm/s^2]")->setObjectName("labDecelerationMinUnit");

  gbCurrent = group("Current");
  auto* current = new QGridLayout(gbCurrent);
  deCurrentNorMax = DoubleEdit(gbCurrent, "0.0", 0.0, 100.0);
  deCurrentMotionMax = DoubleEdit(gbCurrent, "0.0", 0.0, 100.0);
  EditRow(current, 0, "Normal Current Max:", deCurrentNorMax, "[A]");
  EditRow(current, 1, "Motion Current Max:", deCurrentMotionMax, "[A]");

  gbAccessOption = group("Access Option");
  auto* access = new QGridLayout(gbAccessOption);
  access->addWidget(new QLabel("Auto Calibration:", gbAccessOption), 0, 0);
  auto* radios = new QButtonGroup(gbAccessOption);
  const char* names[4] = {"None", "Standard", "Base", "Dock"};
  for (int i = 0; i < 4; ++i) {
    rbCalibration[i] = new QRadioButton(names[i], gbAccessOption);
    radios->addButton(rbCalibration[i], i);
    // The index is also the calibration type stored in the axis, so the order of the names
    // matters. It gives the cell as well: 0 and 1 land in row 0, 2 and 3 in row 1, each pair in
    // columns 1 and 2.
    access->addWidget(rbCalibration[i], i / 2, 1 + i % 2);
    QObject::connect(rbCalibration[i], &QRadioButton::clicked, this, [this, i] { CalibrationTypeClick(i); });
  }
  labShorterRoad = new QLabel("Move Shorter Road:", gbAccessOption);
  cBoxShorterRoad = new QCheckBox("Shorter Road", gbAccessOption);
  access->addWidget(labShorterRoad, 2, 0);
  access->addWidget(cBoxShorterRoad, 2, 1, 1, 2);
  access->addWidget(new QLabel("Const Stop Dcc:", gbAccessOption), 3, 0);
  cBoxStopDcc = new QCheckBox("Stop Dcc", gbAccessOption);
  access->addWidget(cBoxStopDcc, 3, 1, 1, 2);

  gbOption = group("Option");
  auto* option = new QGridLayout(gbOption);
  option->addWidget(new QLabel("Discalibrated  break backlash:", gbOption), 0, 0);
  cBoxDiscalibrated = new QCheckBox("Discalibrated", gbOption);
  option->addWidget(cBoxDiscalibrated, 0, 1);
  option->addWidget(new QLabel("Control Range:", gbOption), 1, 0);
  cBoxControlRange = new QCheckBox("Enabled", gbOption);
  option->addWidget(cBoxControlRange, 1, 1);

  auto* left = new QVBoxLayout();
  auto* right = new QVBoxLayout();
  for (QGroupBox* g : {gbVelocity, gbPosition, gbGear, gbAccessOption}) left->addWidget(g);
  for (QGroupBox* g : {gbAcceleration, gbDeceleration, gbCurrent, gbOption}) right->addWidget(g);
  left->addStretch(1);
  right->addStretch(1);
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);

  deVelocityMax->OnAccess = [this](QObject*) { VelocityMaxAccess(); };
  deVelocityMin->OnAccess = [this](QObject*) { VelocityMinAccess(); };
  deCalibrationVelocity->OnAccess = [this](QObject*) { CalibrationVelocityAccess(); };
  dePositionMax->OnAccess = [this](QObject*) { PositionMaxAccess(); };
  dePositionMin->OnAccess = [this](QObject*) { PositionMinAccess(); };
  deDeltaPos->OnAccess = [this](QObject*) { DeltaPosAccess(); };
  deGear->OnAccess = [this](QObject*) { GearAccess(); };
  deAccelerationMax->OnAccess = [this](QObject*) { AccelerationMaxAccess(); };
  deAccelerationMin->OnAccess = [this](QObject*) { AccelerationMinAccess(); };
  deDecelerationMax->OnAccess = [this](QObject*) { DecelerationMaxAccess(); };
  deDecelerationMin->OnAccess = [this](QObject*) { DecelerationMinAccess(); };
  deCurrentNorMax->OnAccess = [this](QObject*) { CurrentNormalMaxAccess(); };
  deCurrentMotionMax->OnAccess = [this](QObject*) { CurrentMotionMaxAccess(); };
  // Connects a box to one axis setter. The setter is a plain function pointer copied into the
  // handler, so it outlives this helper, and axis_ is read at the click, so the flag goes to the
  // axis shown then. Without an axis the click changes nothing in the model.
  auto flag = [this](QCheckBox* box, void (*set)(Axis*, bool)) {
    QObject::connect(box, &QCheckBox::clicked, this, [this, set](bool on) {
      if (axis_ != nullptr) set(axis_, on);
    });
  };
  flag(cBoxShorterRoad, [](Axis* a, bool on) { a->SetShorterRoad(on); });
  flag(cBoxStopDcc, [](Axis* a, bool on) { a->SetFlagStopDcc(on); });
  flag(cBoxDiscalibrated, [](Axis* a, bool on) { a->SetDiscalibratedFlag(on); });
  flag(cBoxControlRange, [](Axis* a, bool on) { a->SetEnableControlRange(on); });
}

// --- fills ---

void TAxisSetupForm::FillUserPage() {
  // Without an axis the page keeps what it last showed.
  if (axis_ == nullptr) return;
  const std::string velocityUnit = Unit(axis_, &Axis::GetVelocityUnit);
  const std::string positionUnit = Unit(axis_, &Axis::GetPositionUnit);
  ShowLimit(deVelocity, axis_->GetMinVelocity(), axis_->GetMaxVelocity(), axis_->GetVelocity());
  ShowLimit(deVelocityCalibration, axis_->GetMinVelocity(), axis_->GetMaxVelocity(), axis_->GetVelocityCalibDrive());
  ieBLSCalibration->SetValue(axis_->GetBLSCalibration());
  for (const char* name : {"labVelocityUnit", "labVelocityCalibrationUnit"})
    findChild<QLabel*>(name)->setText(Q(velocityUnit));
  for (const char* name : {"labBLSCalibrationUnit", "labBacklashUnit"}) findChild<QLabel*>(name)->setText(Q(positionUnit));

  {
    // clear() and setCurrentItem() would otherwise emit currentRowChanged, and BacklashListSelect
    // would write a type back to the axis while the list is half built. The braces end the block
    // before the explicit call below.
    QSignalBlocker quiet(lvBacklashList);
    lvBacklashList->clear();
    const int selected = axis_->GetBacklashType();
    Zelmar::List<ItemBacklashType*>* types = axis_->GetBacklashTypes();
    for (auto it = *types->Begin(); ++it != *types->End();) {
      ItemBacklashType* type = *it;
      if (type == nullptr) continue;
      auto* item = new QListWidgetItem(type->GetName(), lvBacklashList);
      // The id travels with the item, because a row number need not equal the type's id once null
      // entries have been skipped.
      item->setData(Qt::UserRole, type->GetId());
      if (type->GetId() == selected) lvBacklashList->setCurrentItem(item);
    }
  }
  // Called by hand because the list's signals were blocked during the fill. It shows the offset
  // and name of the selected type; the type it writes back is the one just read from the axis. If
  // no item matched, the offset and name stay as they were.
  BacklashListSelect();

  SetChecked(cBoxInformNoLS, axis_->GetFlagSufixLS());
  SetChecked(cBoxConfigCalib, axis_->GetFlagAllowConfigCalib());
  SetChecked(cBoxShowMessage, axis_->GetFlagInformMove());
  // The gate is synchronised after the three boxes have taken the axis's flags, since those quiet
  // changes sent it no signal.
  guardedFlags_->Sync();
  // Without the block, setPlainText would run MessageChanged and write the message just read back
  // into the axis.
  QSignalBlocker quiet(msgMove);
  msgMove->setPlainText(Q(axis_->GetMessageBeforeMove()));
}

void TAxisSetupForm::FillAxisPage() {
  // The limits are shown in pairs that bound each other: the maximum edit cannot go below the
  // axis's minimum, nor the minimum edit above its maximum. The entry handlers keep these cross
  // bounds current afterwards.
  if (axis_ == nullptr) return;
  const double minVelocity = axis_->GetMinVelocity(), maxVelocity = axis_->GetMaxVelocity();
  ShowLimit(deVelocityMax, minVelocity, kLimitMax, maxVelocity);
  ShowLimit(deVelocityMin, 0.001, maxVelocity, minVelocity);
  deCalibrationVelocity->SetValue(axis_->GetCalibrationVelocity());
  const double minPosition = axis_->GetMinPosition(), maxPosition = axis_->GetMaxPosition();
  deGear->SetValue(axis_->GetGear());
  // CounterRange reads the gear from its edit and not from the axis, so deGear has to be filled
  // before this line. If the rule gives a bound of 500 and the axis has a maximum of 800, the edit
  // is opened to 800 and shows 800.
  const LimitRules::Window hi = LimitRules::EnteredPositionMax(maxPosition, minPosition, CounterRange());
  // A window the file gives wider than the counter spans is shown as it is; the rule acts on entry.
  ShowLimit(dePositionMax, minPosition, std::max(hi.bound, maxPosition), maxPosition);
  ShowLimit(dePositionMin, -100000000.0, maxPosition, minPosition);
  deDeltaPos->SetValue(axis_->GetDeltaRange());
  ShowLimit(deAccelerationMax, axis_->GetMinAcceleration(), kLimitMax, axis_->GetMaxAcceleration());
  ShowLimit(deAccelerationMin, 0.001, axis_->GetMaxAcceleration(), axis_->GetMinAcceleration());
  ShowLimit(deDecelerationMax, axis_->GetMinDeceleration(), 10000000000.0, axis_->GetMaxDeceleration());
  ShowLimit(deDecelerationMin, 0.001, axis_->GetMaxDeceleration(), axis_->GetMinDeceleration());
  deCurrentNorMax->SetValue(axis_->GetCurrentNormalMax());
  deCurrentMotionMax->SetValue(axis_->GetCurrentMotionMax());

  const int type = axis_->GetCalibrationType();
  // The buttons share an exclusive group, so checking the one at the axis's type also clears the
  // one checked before. A type outside 0 to 3 checks no button.
  for (int i = 0; i < 4; ++i) SetChecked(rbCalibration[i], i == type);
  SetChecked(cBoxShorterRoad, axis_->GetShorterRoad());
  SetChecked(cBoxStopDcc, axis_->GetFlagStopDcc());
  SetChecked(cBoxDiscalibrated, axis_->GetDiscalibratedFlag());
  SetChecked(cBoxControlRange, axis_->GetEnableControlRange());

  const std::string velocityUnit = Unit(axis_, &Axis::GetVelocityUnit);
  const std::string positionUnit = Unit(axis_, &Axis::GetPositionUnit);
  const std::string accelerationUnit = Unit(axis_, &Axis::GetAccelerationUnit);
  // These names must match the ones given in BuildAxisPage, because the labels are found by name
  // and written to directly.
  for (const char* name : {"labVelocityMaxUnit", "labVelocityMinUnit", "labCalibrationVelocityUnit"})
    findChild<QLabel*>(name)->setText(Q(velocityUnit));
  for (const char* name : {"labPositionMaxUnit", "labPositionMinUnit", "labDeltaPosUnit", "labGearUnit"})
    findChild<QLabel*>(name)->setText(Q(positionUnit));
  for (const char* name :
       {"labAccelerationMaxUnit", "labAccelerationMinUnit", "labDecelerationMaxUnit", "labDecelerationMinUnit"})
    findChild<QLabel*>(name)->setText(Q(accelerationUnit));

  // The controller page depends on the axis's driver type, so it is chosen again with each fill.
  ShowMotorPage(axis_->GetMotorDriverType());
}

// --- the User page's entries ---

void TAxisSetupForm::VelocityAccess() {
  if (axis_ == nullptr) return;
  // A refused velocity never reaches the axis: the edit goes back to the axis's present value, and
  // the two setters below are skipped.
  if (RefuseStoppingEntry(ConfigRules::Factor::kVelocity, "Velocity", deVelocity->GetValue())) {
    deVelocity->SetValue(axis_->GetVelocity());
    return;
  }
  // The entry becomes both the current and the saved velocity, so the two agree after an accepted
  // entry.
  axis_->SetVelocity(deVelocity->GetValue());
  axis_->SetSavedVelocity(deVelocity->GetValue());
}

void TAxisSetupForm::VelocityCalibrationAccess() {
  if (axis_ != nullptr) axis_->SetVelocityCalibDrive(deVelocityCalibration->GetValue());
}

void TAxisSetupForm::BLSCalibrationAccess() {
  // The axis takes a whole number, and the fraction is dropped, not rounded: 12.7 is passed on as
  // 12.
  if (axis_ != nullptr) axis_->SetBLSCalibration(static_cast<int>(std::trunc(ieBLSCalibration->GetValue())));
}

void TAxisSetupForm::BacklashListSelect() {
  QListWidgetItem* item = lvBacklashList->currentItem();
  // The selection can be empty, for example after a fill in which no type matched the axis's.
  if (axis_ == nullptr || item == nullptr) return;
  const int id = item->data(Qt::UserRole).toInt();
  // The offset belongs to the type, so choosing another type first shows the distance stored under
  // its id and then makes that type the axis's current one.
  deBacklash->SetValue(axis_->GetBacklashDistance(id));
  axis_->SetBacklashType(id);
  labBacklashType->setText(item->text());
}

void TAxisSetupForm::BacklashAccess() {
  QListWidgetItem* item = lvBacklashList->currentItem();
  if (axis_ == nullptr || item == nullptr) return;
  // The distance is stored under the selected type's id, so the offsets of the other types are
  // left alone.
  axis_->SetBacklashDistance(item->data(Qt::UserRole).toInt(), deBacklash->GetValue());
}

void TAxisSetupForm::SetGuardedFlag(QAbstractButton* box, bool on) {
  if (axis_ == nullptr) return;
  // The callback serves three boxes and tells them apart by pointer. A box added to the gate needs
  // its own line here, or its change is not stored.
  if (box == cBoxInformNoLS) axis_->SetFlagSufixLS(on);
  if (box == cBoxConfigCalib) axis_->SetFlagAllowConfigCalib(on);
  if (box == cBoxShowMessage) axis_->SetFlagInformMove(on);
}

void TAxisSetupForm::MessageChanged() {
  // Runs on each change of the text, not when the entry ends, so the axis follows the typing. The
  // line breaks are replaced in the stored copy and remain visible in the edit.
  if (axis_ != nullptr) axis_->SetMessageBeforeMove(OneLine(msgMove->toPlainText().toStdString()));
}

void TAxisSetupForm::ModifyClick(bool checked) {
  // Locking the message again needs no code, and the text entered so far is already in the axis.
  if (!checked) {
    msgMove->setEnabled(false);
    return;
  }
  // Ticking asks for the access code; without an axis or with a refused code nothing changes.
  if (axis_ != nullptr && PasswordDlg->Ask()) {
    msgMove->setEnabled(true);
    return;
  }
  // The click has already ticked the box, so the tick is taken back here; the message edit has not
  // been enabled on this path.
  SetChecked(cBoxModify, false);
}

// --- the Axis page's entries ---

void TAxisSetupForm::VelocityMaxAccess() {
  if (axis_ == nullptr) return;
  // The counterpart comes from its edit, and the bound is set before the value, so the entry is
  // judged against the minimum now on the page.
  const double min = deVelocityMin->GetValue();
  deVelocityMax->SetMinimum(min);
  deVelocityMax->SetValue(LimitRules::EnteredMax(deVelocityMax->GetValue(), min));
  // Read back from the edit after its bounds have been applied, so the axis, the page and the
  // dependent bounds all get the same number. With 50 accepted, Velocity Min and both velocities
  // on the User page are bounded at 50 too.
  const double max = deVelocityMax->GetValue();
  axis_->SetMaxVelocity(max);
  deVelocityMin->SetMaximum(max);
  deVelocity->SetMaximum(max);
  deVelocityCalibration->SetMaximum(max);
  // The move panels have limits of their own to update, so this comes after the axis has the new
  // maximum.
  UpdateLimitsOfPanels();
}

void TAxisSetupForm::VelocityMinAccess() {
  if (axis_ == nullptr) return;
  // Mirrors VelocityMaxAccess: the entry is settled against the present maximum, stored, and then
  // becomes the lower bound of Velocity Max and of the two User page velocities.
  const double max = deVelocityMax->GetValue();
  deVelocityMin->SetMaximum(max);
  deVelocityMin->SetValue(LimitRules::EnteredMin(deVelocityMin->GetValue(), max));
  const double min = deVelocityMin->GetValue();
  axis_->SetMinVelocity(min);
  deVelocityMax->SetMinimum(min);
  deVelocity->SetMinimum(min);
  deVelocityCalibration->SetMinimum(min);
  UpdateLimitsOfPanels();
}

void TAxisSetupForm::AccelerationMaxAccess() {
  if (axis_ == nullptr) return;
  // Same order as for the velocity limits, but nothing outside this pair depends on the
  // acceleration limits, so only the opposite edit gets a new bound.
  const double min = deAccelerationMin->GetValue();
  deAccelerationMax->SetMinimum(min);
  deAccelerationMax->SetValue(LimitRules::EnteredMax(deAccelerationMax->GetValue(), min));
  axis_->SetMaxAcceleration(deAccelerationMax->GetValue());
  deAccelerationMin->SetMaximum(deAccelerationMax->GetValue());
}

void TAxisSetupForm::AccelerationMinAccess() {
  if (axis_ == nullptr) return;
  // The upper bound is refreshed before the value is settled, and the accepted minimum then
  // becomes the floor for the next entry of the maximum.
  const double max = deAccelerationMax->GetValue();
  deAccelerationMin->SetMaximum(max);
  deAccelerationMin->SetValue(LimitRules::EnteredMin(deAccelerationMin->GetValue(), max));
  axis_->SetMinAcceleration(deAccelerationMin->GetValue());
  deAccelerationMax->SetMinimum(deAccelerationMin->GetValue());
}

void TAxisSetupForm::DecelerationMaxAccess() {
  if (axis_ == nullptr) return;
  // The deceleration limits are a pair separate from the acceleration limits: a change here
  // affects Deceleration Min and nothing in the other group.
  const double min = deDecelerationMin->GetValue();
  deDecelerationMax->SetMinimum(min);
  deDecelerationMax->SetValue(LimitRules::EnteredMax(deDecelerationMax->GetValue(), min));
  axis_->SetMaxDeceleration(deDecelerationMax->GetValue());
  deDecelerationMin->SetMaximum(deDecelerationMax->GetValue());
}

void TAxisSetupForm::DecelerationMinAccess() {
  if (axis_ == nullptr) return;
  // Settled against the maximum on the page first; the accepted value is then stored and raises or
  // lowers the floor of Deceleration Max.
  const double max = deDecelerationMax->GetValue();
  deDecelerationMin->SetMaximum(max);
  deDecelerationMin->SetValue(LimitRules::EnteredMin(deDecelerationMin->GetValue(), max));
  axis_->SetMinDeceleration(deDecelerationMin->GetValue());
  deDecelerationMax->SetMinimum(deDecelerationMin->GetValue());
}

void TAxisSetupForm::CalibrationVelocityAccess() {
  // Passed on with no check beyond the edit's own range, and unlike the User page's velocities it
  // is not rebound when Velocity Min or Max changes.
  if (axis_ != nullptr) axis_->SetCalibrationVelocity(deCalibrationVelocity->GetValue());
}

void TAxisSetupForm::DeltaPosAccess() {
  if (axis_ != nullptr) axis_->SetDeltaRange(deDeltaPos->GetValue());
}

void TAxisSetupForm::CurrentNormalMaxAccess() {
  if (axis_ != nullptr) axis_->SetCurrentNormalMax(deCurrentNorMax->GetValue());
}

void TAxisSetupForm::CurrentMotionMaxAccess() {
  if (axis_ != nullptr) axis_->SetCurrentMotionMax(deCurrentMotionMax->GetValue());
}

void TAxisSetupForm::CalibrationTypeClick(int type) {
  if (axis_ == nullptr) return;
  // Type 0 is None and turns the visual automatic calibration off; types 1 to 3 turn it on. The
  // flag and the type are set together so that they cannot disagree.
  axis_->SetVisualAutoCalibration(type != 0);
  axis_->SetCalibrationType(type);
}

bool TAxisSetupForm::RefuseStoppingEntry(ConfigRules::Factor entered, const char* field, double value) {
  // Tests the entry before the axis is changed: the motion is made up of the axis's present
  // values, with the entered factor replaced by the new value. A new gear is therefore judged at
  // the present velocity, and a new velocity at the present gear. Callers must have checked axis_,
  // since it is used here at once.
  ConfigRules::Motion motion{double(axis_->GetMotorStepsPerRev()), axis_->GetVelocity(), axis_->GetGear(),
                             dynamic_cast<RotatoricAxis*>(axis_) != nullptr};
  (entered == ConfigRules::Factor::kGear ? motion.gear : motion.velocity) = value;
  // Only a velocity entry carries a unit into the message; a gear entry is named without one.
  const std::string unit = entered == ConfigRules::Factor::kVelocity ? Unit(axis_, &Axis::GetVelocityUnit) : "";
  const std::optional<std::string> refusal = ConfigRules::StepRateRefusal(motion, entered, field, unit);
  // A refusal is both shown and returned, so the caller has only to restore its edit and stop.
  if (refusal) platform::MessageBox(nullptr, *refusal, "Error", platform::MB_ICONERROR);
  return refusal.has_value();
}

int64_t TAxisSetupForm::CounterRange() {
  if (axis_ == nullptr) return LimitRules::kFallbackRange;
  // One motor-side revolution is counted as 360 units for a rotary axis and as the axis's own
  // units per revolution otherwise. The gear comes from the edit, so the range already follows an
  // entry the axis has not yet taken.
  const double units = dynamic_cast<RotatoricAxis*>(axis_) != nullptr ? 360.0 : axis_->GetUnitsPerRevolution();
  return LimitRules::CounterRange(deGear->GetValue(), axis_->GetMotorStepsPerRev(), units);
}

namespace {
// A position whose step count a controller cannot hold is refused, naming it.
bool RefuseUncountable(Axis* axis, const char* what, double value, double gear, bool velocity = false) {
  // The same choice of units as in CounterRange, so that both rules count steps alike. The gear is
  // a parameter because GearAccess has to test one that is not yet in the axis.
  const double units = dynamic_cast<RotatoricAxis*>(axis) != nullptr ? 360.0 : axis->GetUnitsPerRevolution();
  const int steps = axis->GetMotorStepsPerRev();
  if (LimitRules::StepsFit(value, gear, steps, units)) return false;
  // Turns the largest signed 32-bit step count back into axis units for the message. With 360
  // units, a gear of 10 and 200 steps, that is 2147483647 * 360 / 2000, about 386547056. Units of
  // 0 count as 1, since the limit would otherwise come out as 0.
  const double largest = std::fabs(2147483647.0 * (units != 0.0 ? units : 1.0) / (gear * steps));
  const std::string unit = Unit(axis, velocity ? &Axis::GetVelocityUnit : &Axis::GetPositionUnit);
  platform::MessageBox(nullptr,
                       motor_page::TooManyStepsText(what, setup_ui::Formatted(value), unit, setup_ui::Formatted(largest)),
                       "Error", platform::MB_ICONERROR);
  return true;
}
}  // namespace

void TAxisSetupForm::PositionMaxAccess() {
  if (axis_ == nullptr) return;
  // The step count is checked before any bound or value changes, so a refusal only has to put the
  // axis's maximum back into the edit.
  if (RefuseUncountable(axis_, "Position Max", dePositionMax->GetValue(), deGear->GetValue())) {
    dePositionMax->SetValue(axis_->GetMaxPosition());
    return;
  }
  const double min = dePositionMin->GetValue();
  const LimitRules::Window w = LimitRules::EnteredPositionMax(dePositionMax->GetValue(), min, CounterRange());
  dePositionMax->SetMinimum(min);
  // The maximum is never set below the accepted value, so SetValue on the next line cannot cut it.
  // With a bound of 400 and a value of 300 the edit stays open to 400, leaving room for a higher
  // entry later.
  dePositionMax->SetMaximum(std::max(w.bound, w.value));
  dePositionMax->SetValue(w.value);
  axis_->SetMaxPosition(w.value);
  // The accepted maximum then goes to everything that depends on it: the bound of Position Min,
  // the compensation edits and the move panels.
  dePositionMin->SetMaximum(w.value);
  RebindCompensationEdits(false, w.value);
  UpdateLimitsOfPanels();
}

void TAxisSetupForm::PositionMinAccess() {
  if (axis_ == nullptr) return;
  // As with Position Max, a position that does not fit the counter is refused before anything
  // changes, and the edit returns to the axis's minimum.
  if (RefuseUncountable(axis_, "Position Min", dePositionMin->GetValue(), deGear->GetValue())) {
    dePositionMin->SetValue(axis_->GetMinPosition());
    return;
  }
  const double max = dePositionMax->GetValue();
  // The window is worked out from the maximum on the page, which stays fixed here; the minimum is
  // the side that gives way.
  const LimitRules::Window w = LimitRules::EnteredPositionMin(dePositionMin->GetValue(), max, CounterRange());
  dePositionMin->SetMaximum(max);
  dePositionMin->SetValue(w.value);
  axis_->SetMinPosition(w.value);
  // Position Max's bounds follow the new window at once, so its next entry is not held to the old one.
  const LimitRules::Window hi = LimitRules::EnteredPositionMax(max, w.value, CounterRange());
  dePositionMax->SetMinimum(w.value);
  // The present maximum stays inside its own range: if the new minimum gave a bound of 300 while
  // Position Max shows 350, the edit's limit would be 350 and the shown value would not be cut.
  dePositionMax->SetMaximum(std::max(hi.bound, max));
  RebindCompensationEdits(true, w.value);
  UpdateLimitsOfPanels();
}

void TAxisSetupForm::GearAccess() {
  if (axis_ == nullptr) return;
  // Kept in a local because the checks below, the refusal and the final write must all concern the
  // same entry. The checks stop at the first failure, so the user sees one message even when
  // several distances no longer fit.
  const double gear = deGear->GetValue();
  // The gear scales every distance the controller gets in steps: each must still fit.
  if (RefuseStoppingEntry(ConfigRules::Factor::kGear, "Gear", gear) ||
      RefuseUncountable(axis_, "Position Max", dePositionMax->GetValue(), gear) ||
      RefuseUncountable(axis_, "Position Min", dePositionMin->GetValue(), gear) ||
      RefuseUncountable(axis_, motor_page::kBackwardField, axis_->GetBLSDistance(), gear) ||
      RefuseUncountable(axis_, motor_page::kForwardField, axis_->GetFLSDistance(), gear) ||
      RefuseUncountable(axis_, motor_page::kWindowField, axis_->GetEncoderWindowSize(), gear) ||
      RefuseUncountable(axis_, motor_page::kVelocityField, axis_->GetFVelocityLS(), gear, true)) {
    // A refusal restores the gear edit and leaves the position edits as they were. This matters
    // beyond the display, because CounterRange reads the gear from this edit.
    deGear->SetValue(axis_->GetGear());
    return;
  }
  // Position Max is clamped in the edit only; the axis takes it when Position Max is entered.
  const LimitRules::Window w =
      LimitRules::EnteredPositionMax(dePositionMax->GetValue(), dePositionMin->GetValue(), CounterRange());
  // Both bounds are moved before the value, as in PositionMaxAccess, so the edit accepts the
  // clamped value unchanged. CounterRange has already used the new gear, though the axis still
  // holds the old one.
  dePositionMax->SetMinimum(dePositionMin->GetValue());
  dePositionMax->SetMaximum(std::max(w.bound, w.value));
  dePositionMax->SetValue(w.value);
  // The axis takes the gear last, after the step rate, both positions, the limit-switch distances,
  // the encoder window and the limit-switch velocity have passed with it.
  axis_->SetGear(gear);
}
