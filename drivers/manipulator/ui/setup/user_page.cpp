/*
 * Shows the shown axis's default velocities, backlash offsets and pre-move message, and writes
 * edits back to that axis. Fill copies the axis into the widgets, while the OnAccess callbacks and
 * Qt signals carry each change the other way at once, with no separate apply step. The handlers
 * ask ShownAxis() afresh and do nothing when it is null. Fill therefore has to silence the list
 * and the message box while it loads, or loading would count as editing. The three flag boxes
 * reach the axis through the password gate, and the message box opens only after ModifyClick has
 * obtained the access code.
 */
#include "drivers/manipulator/ui/setup/user_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/ui/checked_field.h"
#include "drivers/manipulator/ui/password_gate.h"
#include "drivers/manipulator/ui/setup/axis_entry_checks.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "drivers/manipulator/ui/tpassworddlg.h"
#include "framework/tzmdoubleedit.h"

using setup_ui::DoubleEdit;
using setup_ui::EditRow;
using setup_ui::Group;
using setup_ui::Named;
using setup_ui::Q;
using setup_ui::SetCheckedQuietly;

namespace {

// The configuration file keeps a value on one line.
std::string OneLine(std::string text) {
  // Each character is replaced singly, so the length stays the same: "a\r\nb" becomes "a", two
  // spaces, "b".
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

// Widgets are created group by group first and wired up at the end, because advancedOnly_, the
// handlers and the password gate all take pointers that must already be set.
UserPage::UserPage(const AxisSetupContext& context, QWidget* parent) : AxisSetupPage(context, "tsUser", parent) {
  auto* column = new QVBoxLayout(this);
  gbDefaults = Named(Group("Defaults", this), "gbDefaults");
  auto* grid = new QGridLayout(gbDefaults);
  deVelocity = Named(DoubleEdit(gbDefaults, "0.000", 0.0, 100.0), "deVelocity");
  deVelocityCalibration = Named(DoubleEdit(gbDefaults, "0.000", 0.0, 100.0), "deVelocityCalibration");
  ieBLSCalibration = Named(DoubleEdit(gbDefaults, "0.0", 0.0, 1000000.0), "ieBLSCalibration");
  labVelocityUnit = Named(EditRow(grid, 0, "Velocity:", deVelocity, "[mm/s]"), "labVelocityUnit");
  auto* calibrationLabel = Named(new QLabel("Velocity\nCalibration:\nDrive", gbDefaults), "labVelocityCalibration");
  grid->addWidget(calibrationLabel, 1, 0);
  grid->addWidget(deVelocityCalibration, 1, 1);
  labVelocityCalibrationUnit = Named(new QLabel("[mm/s]", gbDefaults), "labVelocityCalibrationUnit");
  grid->addWidget(labVelocityCalibrationUnit, 1, 2);
  QLabel* blsLabel = new QLabel("BLS Calibration:", gbDefaults);
  grid->addWidget(blsLabel, 2, 0);
  grid->addWidget(ieBLSCalibration, 2, 1);
  labBLSCalibrationUnit = Named(new QLabel("[mm]", gbDefaults), "labBLSCalibrationUnit");
  grid->addWidget(labBLSCalibrationUnit, 2, 2);
  auto* informLabel = new QLabel("Inform user no LS:", gbDefaults);
  cBoxInformNoLS = Named(new QCheckBox("Inform no LS", gbDefaults), "cBoxInformNoLS");
  auto* configLabel = new QLabel("Config user calib", gbDefaults);
  cBoxConfigCalib = Named(new QCheckBox("Config calib", gbDefaults), "cBoxConfigCalib");
  grid->addWidget(informLabel, 3, 0);
  grid->addWidget(cBoxInformNoLS, 3, 1, 1, 2);
  grid->addWidget(configLabel, 4, 0);
  grid->addWidget(cBoxConfigCalib, 4, 1, 1, 2);
  grid->setColumnStretch(3, 1);
  column->addWidget(gbDefaults);

  gbBacklash = Named(Group("Backlash elimination", this), "gbBacklash");
  auto* backlash = new QGridLayout(gbBacklash);
  backlash->addWidget(new QLabel("Backlash types", gbBacklash), 0, 0);
  lvBacklashList = Named(new QListWidget(gbBacklash), "lvBacklashList");
  lvBacklashList->setMaximumHeight(64);
  backlash->addWidget(lvBacklashList, 1, 0, 2, 1);
  labBacklashType = Named(new QLabel("-", gbBacklash), "labBacklashType");
  backlash->addWidget(labBacklashType, 3, 0);
  deBacklash = Named(DoubleEdit(gbBacklash, "0.000", 0.0, 100.0), "deBacklash");
  backlash->addWidget(new QLabel("Backlash offset:", gbBacklash), 1, 1);
  backlash->addWidget(deBacklash, 1, 2);
  labBacklashUnit = Named(new QLabel("[mm]", gbBacklash), "labBacklashUnit");
  backlash->addWidget(labBacklashUnit, 1, 3);
  column->addWidget(gbBacklash);

  gbMessage = Named(Group("Message", this), "gbMessage");
  auto* message = new QGridLayout(gbMessage);
  message->addWidget(new QLabel("Message before axis move:", gbMessage), 0, 0, 1, 2);
  msgMove = Named(new QPlainTextEdit(gbMessage), "msgMove");
  msgMove->setMaximumHeight(48);
  message->addWidget(msgMove, 1, 0, 1, 2);
  cBoxShowMessage = Named(new QCheckBox("Show message befor move", gbMessage), "cBoxShowMessage");
  cBoxModify = Named(new QCheckBox("Modify", gbMessage), "cBoxModify");
  message->addWidget(cBoxShowMessage, 2, 0);
  message->addWidget(cBoxModify, 2, 1);
  column->addWidget(gbMessage);
  column->addStretch(1);

  // The captions and unit labels are listed with their edits so that a whole grid row disappears
  // together. cBoxModify is in the list too, so outside advanced mode the user has no box to open
  // the message with.
  advancedOnly_ = {calibrationLabel, labVelocityCalibrationUnit, deVelocityCalibration, blsLabel, labBLSCalibrationUnit,
                   ieBLSCalibration, informLabel, cBoxInformNoLS, configLabel, cBoxConfigCalib, cBoxShowMessage,
                   cBoxModify};

  // The velocities take the axis's limits as their range when it is shown.
  checked_field::Bind(deVelocity, "Velocity", labVelocityUnit);
  checked_field::Bind(deVelocityCalibration, "Velocity Calibration Drive", labVelocityCalibrationUnit);
  checked_field::Bind(ieBLSCalibration, "BLS Calibration", labBLSCalibrationUnit);
  checked_field::Bind(deBacklash, "Backlash offset", labBacklashUnit);
  deVelocity->OnAccess = [this](QObject*) { VelocityAccess(); };
  deVelocityCalibration->OnAccess = [this](QObject*) { VelocityCalibrationAccess(); };
  ieBLSCalibration->OnAccess = [this](QObject*) { BLSCalibrationAccess(); };
  deBacklash->OnAccess = [this](QObject*) { BacklashAccess(); };
  // Selecting a row is more than a change of view: BacklashListSelect also makes that type the
  // axis's current one.
  QObject::connect(lvBacklashList, &QListWidget::currentRowChanged, this, [this] { BacklashListSelect(); });
  QObject::connect(msgMove, &QPlainTextEdit::textChanged, this, [this] { MessageChanged(); });
  // clicked is emitted for the user's action and not for setChecked, so code that changes the box
  // does not run ModifyClick or ask for the code.
  QObject::connect(cBoxModify, &QCheckBox::clicked, this, [this](bool checked) { ModifyClick(checked); });
  // These boxes have no connection of their own on this page. SetGuardedFlag is the one place here
  // where their state is written to the axis.
  guardedFlags_ = new PasswordGate(context_.password, {cBoxInformNoLS, cBoxConfigCalib, cBoxShowMessage},
                                   [this](QAbstractButton* box, bool on) { SetGuardedFlag(box, on); }, this);
  msgMove->setEnabled(false);
}

void UserPage::SetAdvanced(bool on) {
  for (QWidget* w : advancedOnly_) w->setVisible(on);
}

// The message group is not part of the lock. The enabled state of msgMove records that the access
// code was given, and a blanket enable would overwrite it.
void UserPage::ApplyMotionLock(bool enabled) { EnableChildren({gbDefaults, gbBacklash}, enabled); }

// Moves one end of the range and leaves the other alone: BoundVelocity(true, 5.0) sets the maximum
// of both velocity edits to 5.0 and keeps their minimum.
void UserPage::BoundVelocity(bool upper, double bound) {
  for (TZMDoubleEdit* edit : {deVelocity, deVelocityCalibration}) {
    if (upper)
      edit->SetMaximum(bound);
    else
      edit->SetMinimum(bound);
  }
}

void UserPage::CloseMessageEditing() {
  msgMove->setEnabled(false);
  cBoxModify->setChecked(false);
}

// Without an axis the widgets keep what they showed before.
void UserPage::Fill() {
  Axis* axis = ShownAxis();
  if (axis == nullptr) return;
  const std::string velocityUnit = axis_entry::Unit(axis, &Axis::GetVelocityUnit);
  const std::string positionUnit = axis_entry::Unit(axis, &Axis::GetPositionUnit);
  setup_ui::ShowLimit(deVelocity, axis->GetMinVelocity(), axis->GetMaxVelocity(), axis->GetVelocity());
  setup_ui::ShowLimit(deVelocityCalibration, axis->GetMinVelocity(), axis->GetMaxVelocity(),
                      axis->GetVelocityCalibDrive());
  ieBLSCalibration->SetValue(axis->GetBLSCalibration());
  for (QLabel* label : {labVelocityUnit, labVelocityCalibrationUnit}) label->setText(Q(velocityUnit));
  for (QLabel* label : {labBLSCalibrationUnit, labBacklashUnit}) label->setText(Q(positionUnit));

  {
    // clear() and setCurrentItem() would emit currentRowChanged and run BacklashListSelect, which
    // writes the type into the axis while the list is still being rebuilt.
    QSignalBlocker quiet(lvBacklashList);
    lvBacklashList->clear();
    const int selected = axis->GetBacklashType();
    Zelmar::List<ItemBacklashType*>* types = axis->GetBacklashTypes();
    // The iterator is advanced before it is first read, so Begin() is treated as a position ahead
    // of the first entry. A usual loop that reads Begin() first would break this.
    for (auto it = *types->Begin(); ++it != *types->End();) {
      ItemBacklashType* type = *it;
      if (type == nullptr) continue;
      auto* item = new QListWidgetItem(type->GetName(), lvBacklashList);
      // The id travels with the item because a row number is no substitute: null types are
      // skipped, and ids need not follow the row order.
      item->setData(Qt::UserRole, type->GetId());
      if (type->GetId() == selected) lvBacklashList->setCurrentItem(item);
    }
  }
  // Called by hand because the signal was blocked above; it loads the offset and the caption of
  // the selected type. If no id matched, no item is current and the call returns without touching
  // the axis.
  BacklashListSelect();

  SetCheckedQuietly(cBoxInformNoLS, axis->GetFlagSufixLS());
  SetCheckedQuietly(cBoxConfigCalib, axis->GetFlagAllowConfigCalib());
  SetCheckedQuietly(cBoxShowMessage, axis->GetFlagInformMove());
  // Sync comes after the boxes are set, so it finds the flags of this axis and not those of the
  // one shown before.
  guardedFlags_->Sync();
  // setPlainText emits textChanged, which would send the text straight back to the axis through
  // MessageChanged. The blocker lasts to the end of the function.
  QSignalBlocker quiet(msgMove);
  msgMove->setPlainText(Q(axis->GetMessageBeforeMove()));
}

void UserPage::VelocityAccess() {
  Axis* axis = ShownAxis();
  if (axis == nullptr) return;
  // An entered velocity is stored twice, as the current velocity and as the saved one, so the two
  // agree after an edit.
  axis->SetVelocity(deVelocity->GetValue());
  axis->SetSavedVelocity(deVelocity->GetValue());
}

void UserPage::VelocityCalibrationAccess() {
  if (Axis* axis = ShownAxis()) axis->SetVelocityCalibDrive(deVelocityCalibration->GetValue());
}

// The axis takes a whole number although the field shows a decimal: 12.9 is stored as 12. The
// field's range of 0 to 1000000 keeps the cast within an int.
void UserPage::BLSCalibrationAccess() {
  if (Axis* axis = ShownAxis()) axis->SetBLSCalibration(static_cast<int>(std::trunc(ieBLSCalibration->GetValue())));
}

// The axis keeps one offset per backlash type, so the edit is reloaded for the new id before that
// type becomes the current one.
void UserPage::BacklashListSelect() {
  QListWidgetItem* item = lvBacklashList->currentItem();
  Axis* axis = ShownAxis();
  if (axis == nullptr || item == nullptr) return;
  const int id = item->data(Qt::UserRole).toInt();
  deBacklash->SetValue(axis->GetBacklashDistance(id));
  axis->SetBacklashType(id);
  labBacklashType->setText(item->text());
}

// Changes the offset of the selected type only; the other types keep theirs. With no type selected
// the entry goes nowhere.
void UserPage::BacklashAccess() {
  QListWidgetItem* item = lvBacklashList->currentItem();
  Axis* axis = ShownAxis();
  if (axis == nullptr || item == nullptr) return;
  axis->SetBacklashDistance(item->data(Qt::UserRole).toInt(), deBacklash->GetValue());
}

// The box is recognised by its pointer, so a further guarded flag needs a branch here as well as
// an entry in the gate's list.
void UserPage::SetGuardedFlag(QAbstractButton* box, bool on) {
  Axis* axis = ShownAxis();
  if (axis == nullptr) return;
  if (box == cBoxInformNoLS) axis->SetFlagSufixLS(on);
  if (box == cBoxConfigCalib) axis->SetFlagAllowConfigCalib(on);
  if (box == cBoxShowMessage) axis->SetFlagInformMove(on);
}

// Runs on every change of the text, so the axis follows the typing. The editor keeps its line
// breaks while the axis gets spaces; the joined text appears at the next Fill.
void UserPage::MessageChanged() {
  if (Axis* axis = ShownAxis()) axis->SetMessageBeforeMove(OneLine(msgMove->toPlainText().toStdString()));
}

// Closing needs no access code and takes effect at once.
void UserPage::ModifyClick(bool checked) {
  if (!checked) {
    msgMove->setEnabled(false);
    return;
  }
  // Ticking asks for the access code; without an axis or with a refused code nothing changes.
  if (ShownAxis() != nullptr && context_.password->Ask()) {
    msgMove->setEnabled(true);
    return;
  }
  // The click has already ticked the box, so it is unticked again to match the message, which is
  // still closed.
  SetCheckedQuietly(cBoxModify, false);
}
