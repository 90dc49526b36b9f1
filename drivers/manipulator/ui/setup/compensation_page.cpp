/*
 * Edits a manipulator's compensation through its main axis: the two axes linked to it, three
 * position parameters and a thickness. User actions go straight to the manipulator, and Fill reads
 * the model back into the widgets. The parameter groups show only in compensation mode, and apart
 * from the move switch their parameter controls work only while move compensation is on. Saved
 * configurations come from the manipulator's configuration file: choosing one applies it, refills
 * the page and then writes its index, in that order. The first choice made is remembered, so that
 * later loads restore the selection without applying it again.
 */
#include "drivers/manipulator/ui/setup/compensation_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <vector>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/checked_field.h"
#include "drivers/manipulator/ui/setup/axis_entry_checks.h"
#include "drivers/manipulator/ui/setup/dependence_rules.h"
#include "drivers/manipulator/ui/setup/name_rules.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "drivers/manipulator/ui/window_settings_store.h"
#include "framework/tzmdoubleedit.h"
#include "platform/dialog_service.h"

using CompensationParameters::kAxisRowCount;
using CompensationParameters::kRowCount;
using setup_ui::Formatted;
using setup_ui::Named;
using setup_ui::Q;

namespace {

// Stands in a current-value label until Fill first writes to it; a row that has no axis then shows
// a shorter dash text instead.
constexpr const char* kUnset = "------------";
// A file's count is a number typed into a text file: the list reads no more than this.
constexpr int kMaxSavedConfigs = 10000;

// Entries hold the axis pointer as an integer. "None" holds 0 and so gives nullptr, the same
// answer as an index of -1 for no selection. The pointers are not owned, so the lists must be
// refilled when the axes change.
Axis* AxisOf(QComboBox* list, int index) {
  return index < 0 ? nullptr : reinterpret_cast<Axis*>(list->itemData(index).value<quintptr>());
}

// "None", then every axis by name, each entry carrying its axis.
void FillAxisList(QComboBox* list, const std::vector<Axis*>& axes) {
  QSignalBlocker quiet(list);
  list->clear();
  list->addItem("None", QVariant::fromValue<quintptr>(0));
  for (Axis* axis : axes) list->addItem(Q(axis->GetName()), QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(axis)));
}

// The last entry carrying this axis's name, or "None".
void SelectAxis(QComboBox* list, Axis* axis) {
  // The match is by name, not by the stored pointer. With entries None, A, B, axis B gives index
  // 2; a null axis or a name not in the list leaves index 0, which is "None".
  QSignalBlocker quiet(list);
  int index = 0;
  if (axis != nullptr)
    for (int i = 0; i < list->count(); ++i)
      if (list->itemText(i).toStdString() == axis->GetName()) index = i;
  list->setCurrentIndex(index);
}

void ShowError(const std::string& text) { platform::MessageBox(nullptr, text, "Error", platform::MB_ICONERROR); }

}  // namespace

// Builds the page in its closed state: the mode switch disabled, the axis choices and both
// parameter groups hidden. FollowManipulator and SetMode open it up later, once the manipulator's
// state is known.
CompensationPage::CompensationPage(const AxisSetupContext& context, QWidget* parent)
    : AxisSetupPage(context, "tsCompensation", parent) {
  auto* outer = new QVBoxLayout(this);
  QGroupBox* rotation = setup_ui::Group("Compensation Rotation", this);
  outer->addWidget(rotation);
  auto* column = new QVBoxLayout(rotation);
  auto* switches = new QHBoxLayout();
  cBoxCompensationMode = Named(new QCheckBox("Compensation Mode", rotation), "cBoxCompensationMode");
  cBoxCompensationMode->setEnabled(false);
  labNotConfigured = Named(new QLabel("Move compensation is not configured", rotation), "labNotConfigured");
  cBoxConfiguration = Named(new QCheckBox("Configuration Move", rotation), "cBoxConfiguration");
  switches->addWidget(cBoxCompensationMode);
  switches->addWidget(labNotConfigured);
  switches->addStretch(1);
  switches->addWidget(cBoxConfiguration);
  column->addLayout(switches);

  gbConfigureAxes = Named(setup_ui::Group("Configure Axis Move Compensation", rotation), "gbConfigureAxes");
  auto* axes = new QGridLayout(gbConfigureAxes);
  cBoxAxisMain = Named(new QComboBox(gbConfigureAxes), "cBoxAxisMain");
  cBoxAxisX = Named(new QComboBox(gbConfigureAxes), "cBoxAxisX");
  cBoxAxisY = Named(new QComboBox(gbConfigureAxes), "cBoxAxisY");
  setup_ui::EditRow(axes, 0, "Main Axis Compensation :", cBoxAxisMain);
  setup_ui::EditRow(axes, 1, "Compensation Axis X:", cBoxAxisX);
  setup_ui::EditRow(axes, 2, "Compensation Axis Y:", cBoxAxisY);
  gbConfigureAxes->setVisible(false);
  column->addWidget(gbConfigureAxes);

  gbSavedParameters = Named(setup_ui::Group("Saved/Load Parameters", rotation), "gbSavedParameters");
  auto* saved = new QHBoxLayout(gbSavedParameters);
  saved->addWidget(new QLabel("Configuration Name:", gbSavedParameters));
  cBoxConfig = Named(new QComboBox(gbSavedParameters), "cBoxConfig");
  cBoxConfig->setEditable(true);
  // Pressing Enter on a typed name must not add an entry by itself: a new name joins the list in
  // AddConfigClick, after it has been stored.
  cBoxConfig->setInsertPolicy(QComboBox::NoInsert);
  cBoxConfig->setMinimumWidth(140);
  saved->addWidget(cBoxConfig, 1);
  btnAddConfig = Named(new QToolButton(gbSavedParameters), "btnAddConfig");
  btnAddConfig->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  btnAddConfig->setToolTip("Add configuration");
  btnRemoveConfig = Named(new QToolButton(gbSavedParameters), "btnRemoveConfig");
  btnRemoveConfig->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  btnRemoveConfig->setToolTip("Remove configuration");
  saved->addWidget(btnAddConfig);
  saved->addWidget(btnRemoveConfig);
  column->addWidget(gbSavedParameters);

  gbParameters = Named(setup_ui::Group("Parameters", rotation), "gbParameters");
  auto* grid = new QGridLayout(gbParameters);
  struct RowNames {
    const char* caption;
    const char* current;
    const char* edit;
    const char* unit;
    const char* button;
  };
  // The order must be that of CompensationParameters::Row, as the loop index is cast to Row below.
  // The thickness row has no axis and so no named unit label; its null is never read, because
  // naming is limited to the first kAxisRowCount rows.
  const RowNames rows[kRowCount] = {
      {"X0", "lbX0Parameters", "deX0New", "labUnitX0", "btnSetParameterX0"},
      {"Y0", "lbY0Parameters", "deY0New", "labUnitY0", "btnSetParameterY0"},
      {"Theta0", "lbTetaParameters", "deTeta0New", "labUnitTeta0", "btnSetParameterTheta0"},
      {"Sample Thickness", "lbDParameters", "deDNew", nullptr, "btnSetParameterThickness"}};
  for (int r = 0; r < kRowCount; ++r) {
    grid->addWidget(new QLabel(rows[r].caption, gbParameters), r, 0);
    current_[r] = Named(new QLabel(kUnset, gbParameters), rows[r].current);
    grid->addWidget(current_[r], r, 1);
    // Thickness cannot be negative. The wide range of the other rows is provisional until Fill
    // puts the limits of the row's axis in its place.
    newValue_[r] =
        Named(setup_ui::DoubleEdit(gbParameters, "0.000", r == CompensationParameters::kThickness ? 0.0 : -1000000.0,
                                   1000000.0),
              rows[r].edit);
    grid->addWidget(newValue_[r], r, 3);
    for (int u = 0; u < 2; ++u) {
      auto* unit = new QLabel(r == CompensationParameters::kThickness ? "[mm]" : "[--]", gbParameters);
      // The two unit labels stand on either side of the new value: u = 0 goes to column 2, beside
      // the current value, and u = 1 to column 4, after the edit in column 3.
      grid->addWidget(unit, r, 2 + 2 * u);
      if (r < kAxisRowCount) units_[r][u] = Named(unit, (std::string(rows[r].unit) + (u == 0 ? "" : "New")).c_str());
    }
    // The rows' axes give the position rows their bounds when filled.
    checked_field::Bind(newValue_[r], rows[r].caption, r < kAxisRowCount ? units_[r][1] : nullptr, "[mm]");
    auto* set = Named(new QPushButton("Set", gbParameters), rows[r].button);
    grid->addWidget(set, r, 5);
    // Copied for the lambda, which runs long after the loop has ended and must keep the row of its
    // own button.
    const Row row = Row(r);
    QObject::connect(set, &QPushButton::clicked, this, [this, row] { SetParameterClick(row); });
  }
  btnReadAxisParameters = Named(new QPushButton("Read Axis Parameters", gbParameters), "btnReadAxisParameters");
  chBoxCompensation = Named(new QCheckBox("Compensation Move", gbParameters), "chBoxCompensation");
  grid->addWidget(btnReadAxisParameters, 4, 0, 1, 3);
  grid->addWidget(chBoxCompensation, 4, 3, 1, 3);
  column->addWidget(gbParameters);
  column->addStretch(1);
  ShowGroups(false);

  // The clicked and activated signals come from the user, not from setChecked or setCurrentIndex,
  // so the handlers below do not run when the page updates its own widgets.
  QObject::connect(cBoxCompensationMode, &QCheckBox::clicked, this, [this] { ModeClick(); });
  QObject::connect(chBoxCompensation, &QCheckBox::clicked, this, [this] {
    const bool on = chBoxCompensation->isChecked();
    if (ShownManipulator() != nullptr) ShownManipulator()->SetMoveCompensation(on);
    EnableParameters(on);
  });
  QObject::connect(cBoxConfiguration, &QCheckBox::clicked, this,
                   [this] { gbConfigureAxes->setVisible(cBoxConfiguration->isChecked()); });
  QObject::connect(cBoxAxisMain, &QComboBox::activated, this, [this] { MainAxisChange(); });
  QObject::connect(cBoxAxisX, &QComboBox::activated, this, [this] { CompensationAxisChange(Axis::kCompensationX); });
  QObject::connect(cBoxAxisY, &QComboBox::activated, this, [this] { CompensationAxisChange(Axis::kCompensationY); });
  QObject::connect(cBoxConfig, &QComboBox::activated, this, [this] { ConfigSelect(); });
  QObject::connect(btnAddConfig, &QToolButton::clicked, this, [this] { AddConfigClick(); });
  QObject::connect(btnRemoveConfig, &QToolButton::clicked, this, [this] { RemoveConfigClick(); });
  QObject::connect(btnReadAxisParameters, &QPushButton::clicked, this, [this] { ReadAxisParametersClick(); });
}

// Motion locks only the choice of axes; the parameters and the saved configurations are left as
// they are.
void CompensationPage::ApplyMotionLock(bool enabled) { EnableChildren({gbConfigureAxes}, enabled); }

void CompensationPage::ShowGroups(bool visible) {
  gbSavedParameters->setVisible(visible);
  gbParameters->setVisible(visible);
}

// Every parameter control but the move switch itself.
void CompensationPage::EnableParameters(bool on) {
  // The move switch is left out because it is what turns the other controls on again: disabled
  // along with them, it could not be clicked to undo that.
  for (QWidget* w : gbParameters->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != chBoxCompensation) w->setEnabled(on);
}

// --- modes ---

void CompensationPage::SetMode(bool on) {
  // Remembered even without a manipulator, so that FollowManipulator can show the groups later,
  // when the compensation turns out to be complete.
  mode_ = on;
  Manipulator* manipulator = ShownManipulator();
  if (manipulator != nullptr) {
    manipulator->SetModeCompensation(on);
    // Leaving the mode also ends move compensation, but entering it does not start it: that stays
    // a separate choice of the user.
    if (!on) manipulator->SetMoveCompensation(false);
  }
  {
    QSignalBlocker quiet(cBoxCompensationMode);
    cBoxCompensationMode->setChecked(on);
  }
  // A mode set from outside may meet an incomplete compensation. The mode then stays on while the
  // groups remain hidden.
  ShowGroups(on && manipulator != nullptr && manipulator->IsCompensationComplete());
}

// Needs no completeness check of its own, unlike SetMode: the switch can be clicked only after
// FollowManipulator has found the compensation complete and enabled it.
void CompensationPage::ModeClick() {
  const bool on = cBoxCompensationMode->isChecked();
  mode_ = on;
  if (Manipulator* manipulator = ShownManipulator()) {
    manipulator->SetModeCompensation(on);
    if (!on) manipulator->SetMoveCompensation(false);
  }
  ShowGroups(on);
}

void CompensationPage::FollowManipulator() {
  Manipulator* manipulator = ShownManipulator();
  if (manipulator == nullptr) return;
  {
    QSignalBlocker quiet(chBoxCompensation);
    chBoxCompensation->setChecked(manipulator->GetMoveCompensation());
  }
  // Completeness governs what is shown but does not change mode_. If the compensation becomes
  // incomplete and later complete again, the groups come back in the mode they had.
  const bool complete = manipulator->IsCompensationComplete();
  cBoxCompensationMode->setEnabled(complete);
  labNotConfigured->setVisible(!complete);
  ShowGroups(complete && mode_);
}

// --- parameters ---

void CompensationPage::Fill() {
  // Without a main axis the parameter rows keep what they show, but the axis lists are still
  // refilled at the end, so that a main axis can be chosen.
  Manipulator* manipulator = ShownManipulator();
  Axis* main = manipulator != nullptr ? manipulator->GetCompensationMainAxis() : nullptr;
  if (context_.axes != nullptr && main != nullptr) {
    // The rows an axis gives: X0 and Y0 by the main axis's compensation axes, Theta0 by itself.
    Axis* const given[kAxisRowCount] = {main->GetCompensationAxisX(), main->GetCompensationAxisY(), main};
    for (int r = 0; r < kAxisRowCount; ++r) {
      Axis* axis = given[r];
      // A main axis may lack an X or Y axis. Its row is then blanked and the loop goes on, so the
      // other rows are still filled.
      if (axis == nullptr) {
        current_[r]->setText("---");
        newValue_[r]->SetValue(0.0);
        for (QLabel* unit : units_[r]) unit->setText("[--]");
        continue;
      }
      current_[r]->setText(Q(Formatted(CompensationParameters::Stored(main, Row(r)))));
      // The label shows the stored parameter while the edit receives the axis's present position
      // and limits. The two may differ, and nothing is stored until Set is clicked.
      setup_ui::ShowLimit(newValue_[r], axis->GetMinPosition(), axis->GetMaxPosition(), axis->GetPosition(true));
      for (QLabel* unit : units_[r]) unit->setText(Q(axis_entry::Unit(axis, &Axis::GetPositionUnit)));
    }
    // Only the current thickness is refreshed; a new thickness already typed in survives a refill.
    current_[CompensationParameters::kThickness]->setText(
        Q(Formatted(CompensationParameters::Stored(main, CompensationParameters::kThickness))));
    const bool move = manipulator->GetMoveCompensation();
    {
      QSignalBlocker quiet(chBoxCompensation);
      chBoxCompensation->setChecked(move);
    }
    EnableParameters(move);
    chBoxCompensation->setEnabled(true);
  }
  FillAxisLists();
}

void CompensationPage::FillAxisLists() {
  Manipulator* manipulator = ShownManipulator();
  std::vector<Axis*> axes;
  // Empty axis slots are skipped, so a list row does not tell the axis number. With slot 1 of
  // three empty, the rows are None, axis 0 and axis 2, which is why each entry carries its
  // pointer.
  if (manipulator != nullptr)
    for (int i = 0; i < manipulator->AxisCount(); ++i)
      if (Axis* axis = manipulator->GetAxis(i)) axes.push_back(axis);
  for (QComboBox* list : {cBoxAxisMain, cBoxAxisX, cBoxAxisY}) FillAxisList(list, axes);
  Axis* main = manipulator != nullptr ? manipulator->GetCompensationMainAxis() : nullptr;
  SelectAxis(cBoxAxisMain, main);
  SelectAxis(cBoxAxisX, main != nullptr ? main->GetCompensationAxisX() : nullptr);
  SelectAxis(cBoxAxisY, main != nullptr ? main->GetCompensationAxisY() : nullptr);
}

void CompensationPage::MainAxisChange() {
  Manipulator* manipulator = ShownManipulator();
  if (manipulator == nullptr) return;
  Axis* axis = AxisOf(cBoxAxisMain, cBoxAxisMain->currentIndex());
  // Choosing "None" passes an empty name to the manipulator.
  manipulator->SetCompensationMainAxis(axis != nullptr ? AnsiString(axis->GetName()) : AnsiString());
  // Read back instead of using the axis picked, so the X and Y lists show what the manipulator now
  // holds. Both belong to the main axis and change with it.
  Axis* main = manipulator->GetCompensationMainAxis();
  SelectAxis(cBoxAxisX, main != nullptr ? main->GetCompensationAxisX() : nullptr);
  SelectAxis(cBoxAxisY, main != nullptr ? main->GetCompensationAxisY() : nullptr);
}

void CompensationPage::CompensationAxisChange(int kind) {
  if (ShownManipulator() == nullptr) return;
  // Two kinds are expected: whatever is not kCompensationX is taken from the Y list. "None" passes
  // a null axis on to the manipulator.
  QComboBox* list = kind == Axis::kCompensationX ? cBoxAxisX : cBoxAxisY;
  ShownManipulator()->SetCompensationAxis(AxisOf(list, list->currentIndex()), kind);
}

void CompensationPage::BoundEditsOfShownAxis(bool upper, double bound) {
  Axis* axis = ShownAxis();
  Manipulator* manipulator = ShownManipulator();
  if (axis == nullptr || manipulator == nullptr) return;
  const std::string name = axis->GetName();
  // Looks at each row without stopping at the first match, since one axis may serve several rows.
  // Only the end that was entered moves; the opposite bound stays.
  for (int r = 0; r < kAxisRowCount; ++r) {
    if (name != CompensationParameters::AxisName(manipulator, Row(r))) continue;
    if (upper)
      newValue_[r]->SetMaximum(bound);
    else
      newValue_[r]->SetMinimum(bound);
  }
}

void CompensationPage::SetParameterClick(Row row) {
  Manipulator* manipulator = ShownManipulator();
  Axis* main = manipulator != nullptr ? manipulator->GetCompensationMainAxis() : nullptr;
  // Parameters are kept with the main axis, so without one there is nowhere to store the value and
  // the click does nothing.
  if (main == nullptr) return;
  const double value = newValue_[row]->GetValue();
  CompensationParameters::Set(manipulator, main, row, value);
  current_[row]->setText(Q(Formatted(value)));
}

// Copies the present positions and the manipulator's thickness into the new-value edits only; each
// still has to be confirmed with its Set button. A row whose axis name is not found among the
// window's axes keeps its entry.
void CompensationPage::ReadAxisParametersClick() {
  Manipulator* manipulator = ShownManipulator();
  if (context_.axes == nullptr || manipulator == nullptr) return;
  std::string names[kAxisRowCount];
  for (int r = 0; r < kAxisRowCount; ++r) names[r] = CompensationParameters::AxisName(manipulator, Row(r));
  for (Axis* axis : DependenceRules::AxesOf(context_.axes))
    for (int r = 0; r < kAxisRowCount; ++r)
      if (axis->GetName() == names[r]) newValue_[r]->SetValue(axis->GetPosition(true));
  newValue_[CompensationParameters::kThickness]->SetValue(manipulator->GetSimpleThiskness());
}

// --- saved configurations ---

bool CompensationPage::ConfigFileExists() const {
  return ShownManipulator() != nullptr && setup_ui::FileExists(ShownManipulator()->GetConfigPath());
}

// When the configurations cannot be read, the list keeps its entries and the index stays 0, so the
// first entry, if there is one, is tried.
void CompensationPage::LoadConfigs() {
  int index = 0;
  if (Manipulator* manipulator = ShownManipulator())
    if (const auto configs = WindowSettingsStore(manipulator->GetConfigPath()).ReadCompensationConfigs(kMaxSavedConfigs)) {
      index = configs->currentIndex;
      QSignalBlocker quiet(cBoxConfig);
      cBoxConfig->clear();
      for (const std::string& name : configs->names) cBoxConfig->addItem(Q(name));
    }
  // Until a configuration has been chosen, loading also applies the one at the stored index.
  // Afterwards a load must not do so, or it would overwrite parameters changed since the choice.
  if (!configChosen_) {
    SelectConfigByIndex(index);
    return;
  }
  // Filled again: the configuration chosen stays the one shown, and the one a save stores.
  const int chosen = cBoxConfig->findText(Q(selectedConfig_), Qt::MatchExactly | Qt::MatchCaseSensitive);
  // The chosen name is no longer in the list: nothing else is applied in its place.
  if (chosen < 0) return;
  QSignalBlocker quiet(cBoxConfig);
  cBoxConfig->setCurrentIndex(chosen);
}

void CompensationPage::SelectConfigByIndex(int index) {
  {
    QSignalBlocker quiet(cBoxConfig);
    // The index comes from a file and may not fit the list. With 3 names, a stored 5 becomes -1,
    // no selection, and the check below then applies nothing.
    cBoxConfig->setCurrentIndex(index >= 0 && index < cBoxConfig->count() ? index : -1);
  }
  // A stored entry without a name is left unapplied, without a message at start.
  if (cBoxConfig->currentIndex() >= 0 && !NameRules::CompensationConfigProblem(cBoxConfig->currentText().toStdString()))
    ConfigSelect();
}

// Refuses an unusable name silently, which lets RemoveConfigClick pass whatever text is left in
// the list. Fill follows because applying a configuration changes the values on show.
void CompensationPage::ApplyConfig(const std::string& name) {
  if (ShownManipulator() == nullptr || NameRules::CompensationConfigProblem(name)) return;
  ShownManipulator()->ApplyCompensationConfig(name);
  Fill();
}

std::optional<std::string> CompensationPage::EnteredConfigName() {
  // Takes the text of the edit, not the selected entry, so a name typed but not yet listed counts
  // too.
  const std::string name = cBoxConfig->currentText().toStdString();
  if (auto problem = NameRules::CompensationConfigProblem(name)) {
    ShowError(*problem);
    return std::nullopt;
  }
  return name;
}

void CompensationPage::ConfigSelect() {
  const std::optional<std::string> entered = EnteredConfigName();
  if (!entered) return;
  const std::string& name = *entered;
  // Reached only with a usable name, so a refused entry leaves the earlier choice in force. From
  // here on LoadConfigs restores this name instead of applying the stored index.
  selectedConfig_ = name;
  configChosen_ = true;
  ApplyConfig(name);
  SaveIndex();
}

void CompensationPage::AddConfigClick() {
  Manipulator* manipulator = ShownManipulator();
  if (manipulator == nullptr) return;
  const std::optional<std::string> entered = EnteredConfigName();
  if (!entered) return;
  const std::string& name = *entered;
  // Checked before anything is stored, so a refused add changes neither the manipulator nor the
  // list.
  if (!ConfigFileExists()) {
    ShowError("The configuration " + name + " cannot be stored: the manipulator has no configuration file (" +
              manipulator->GetConfigPath() + "). Save the configuration first.");
    return;
  }
  manipulator->StoreCompensationConfig(name);
  // Names differing only in case are separate configurations; one already listed gets no second
  // entry.
  if (cBoxConfig->findText(Q(name), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
    QSignalBlocker quiet(cBoxConfig);
    cBoxConfig->addItem(Q(name));
    // Selects the new entry so that SaveIndex below writes its index: added to a list of 3, it is
    // stored as 3.
    cBoxConfig->setCurrentIndex(cBoxConfig->count() - 1);
  }
  platform::MessageBox(nullptr, "Configuration " + name + " was added", "Information", platform::MB_ICONINFORMATION);
  SaveIndex();
}

void CompensationPage::RemoveConfigClick() {
  Manipulator* manipulator = ShownManipulator();
  if (manipulator == nullptr) return;
  const std::optional<std::string> entered = EnteredConfigName();
  if (!entered) return;
  const std::string& name = *entered;
  manipulator->DeleteCompensationConfig(name);
  {
    QSignalBlocker quiet(cBoxConfig);
    const int at = cBoxConfig->findText(Q(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A typed name need not be in the list; the manipulator is asked to delete it all the same,
    // and no entry goes.
    if (at >= 0) cBoxConfig->removeItem(at);
    // The first remaining entry takes over. With A, B and C listed and B removed, A is selected
    // and applied, and index 0 is written; an emptied list gives -1.
    cBoxConfig->setCurrentIndex(cBoxConfig->count() > 0 ? 0 : -1);
  }
  platform::MessageBox(nullptr, "Configuration " + name + " was removed", "Information", platform::MB_ICONINFORMATION);
  ApplyConfig(cBoxConfig->currentText().toStdString());
  // ApplyConfig returns before its own Fill when the remaining text is not a usable name, so the
  // page is refilled here to cover that case.
  Fill();
  SaveIndex();
}

// Writes the position in the list, not the name, so it must run after entries have been added or
// removed. With nothing selected it writes -1, which SelectConfigByIndex reads as no choice.
void CompensationPage::SaveIndex() {
  if (Manipulator* manipulator = ShownManipulator())
    WindowSettingsStore(manipulator->GetConfigPath()).WriteCompensationIndex(cBoxConfig->currentIndex());
}

// Writes to a store the caller already holds, and so needs no manipulator or file path.
void CompensationPage::SaveIndex(TZMIniFile& store) {
  WindowSettingsStore::WriteCompensationIndex(store, cBoxConfig->currentIndex());
}
