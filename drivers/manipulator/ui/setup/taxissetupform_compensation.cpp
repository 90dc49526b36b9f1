// The axis setup window's Compensation page: the compensation mode and move switches, the axes the
// compensation links, its parameters, and the saved configurations, whose list and chosen index
// are written to the configuration file at once.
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

#include <algorithm>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/setup/dependence_rules.h"
#include "drivers/manipulator/ui/setup/name_rules.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "drivers/manipulator/ui/setup/taxissetupform.h"
#include "drivers/manipulator/ui/window_settings_store.h"
#include "framework/tzmdoubleedit.h"
#include "platform/dialog_service.h"

using setup_ui::Bracketed;
using setup_ui::Formatted;
using setup_ui::Q;

namespace {

// Moves values between the page's widgets, the manipulator and its main compensation axis.
// FillCompensationPage carries the model's state to the widgets and ends by refilling the three
// axis lists, while the click and change handlers carry the user's input back. A saved
// configuration goes through ConfigSelect, which applies it, refills the page and stores its list
// index. BuildCompensationPage has to run first, because the fill methods and handlers use its
// widgets without a null check. A null manipulator_ is allowed for: the model calls are then
// skipped.
constexpr const char* kUnset = "------------";
// A file's count is a number typed into a text file: the list reads no more than this.
constexpr int kMaxSavedConfigs = 10000;

// Gives null both for index -1, where nothing is selected, and for the "None" entry, whose stored
// value is 0, so callers need only one test. The pointer is stored as a plain integer and doesn't
// keep the axis alive, so the list must be refilled when the set of axes changes.
Axis* AxisOf(QComboBox* list, int index) {
  return index < 0 ? nullptr : reinterpret_cast<Axis*>(list->itemData(index).value<quintptr>());
}

// "None", then every axis by name, each entry carrying its axis.
void FillAxisList(QComboBox* list, const std::vector<Axis*>& axes) {
  // Clearing and refilling move the current index, and the blocker keeps those changes from
  // reaching listeners as if they were a selection.
  QSignalBlocker quiet(list);
  list->clear();
  list->addItem("None", QVariant::fromValue<quintptr>(0));
  for (Axis* axis : axes) list->addItem(Q(axis->GetName()), QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(axis)));
}

// The last entry carrying this axis's name, or "None".
void SelectAxis(QComboBox* list, Axis* axis) {
  QSignalBlocker quiet(list);
  // Entry 0 is "None", so a null axis, or one whose name isn't in the list, falls back to it.
  int index = 0;
  if (axis != nullptr)
    for (int i = 0; i < list->count(); ++i)
      if (list->itemText(i).toStdString() == axis->GetName()) index = i;
  list->setCurrentIndex(index);
}

std::string UnitOf(Axis* axis) {
  AnsiString unit;
  axis->GetPositionUnit(&unit);
  return Bracketed(unit);
}

}  // namespace

// Creates the widgets first and connects them last, so setting up the initial state runs no
// handler. Qt parent ownership frees the widgets with their group boxes.
void TAxisSetupForm::BuildCompensationPage() {
  auto* outer = new QVBoxLayout(tsCompensation);
  QGroupBox* rotation = setup_ui::Group("Compensation Rotation", tsCompensation);
  outer->addWidget(rotation);
  auto* column = new QVBoxLayout(rotation);
  auto* switches = new QHBoxLayout();
  cBoxCompensationMode = new QCheckBox("Compensation Mode", rotation);
  cBoxCompensationMode->setEnabled(false);
  labNotConfigured = new QLabel("Move compensation is not configured", rotation);
  cBoxConfiguration = new QCheckBox("Configuration Move", rotation);
  switches->addWidget(cBoxCompensationMode);
  switches->addWidget(labNotConfigured);
  switches->addStretch(1);
  switches->addWidget(cBoxConfiguration);
  column->addLayout(switches);

  gbConfigureAxes = setup_ui::Group("Configure Axis Move Compensation", rotation);
  auto* axes = new QGridLayout(gbConfigureAxes);
  cBoxAxisMain = new QComboBox(gbConfigureAxes);
  cBoxAxisX = new QComboBox(gbConfigureAxes);
  cBoxAxisY = new QComboBox(gbConfigureAxes);
  setup_ui::EditRow(axes, 0, "Main Axis Compensation :", cBoxAxisMain);
  setup_ui::EditRow(axes, 1, "Compensation Axis X:", cBoxAxisX);
  setup_ui::EditRow(axes, 2, "Compensation Axis Y:", cBoxAxisY);
  // Hidden to match the unchecked "Configuration Move" box; ConfigurationMoveClick shows it.
  gbConfigureAxes->setVisible(false);
  column->addWidget(gbConfigureAxes);

  gbSavedParameters = setup_ui::Group("Saved/Load Parameters", rotation);
  auto* saved = new QHBoxLayout(gbSavedParameters);
  saved->addWidget(new QLabel("Configuration Name:", gbSavedParameters));
  cBoxConfig = new QComboBox(gbSavedParameters);
  cBoxConfig->setEditable(true);
  // Text typed into the editable box doesn't become an entry by itself. AddConfigClick adds it,
  // after the name and the file have been checked.
  cBoxConfig->setInsertPolicy(QComboBox::NoInsert);
  cBoxConfig->setMinimumWidth(140);
  saved->addWidget(cBoxConfig, 1);
  btnAddConfig = new QToolButton(gbSavedParameters);
  btnAddConfig->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  btnAddConfig->setToolTip("Add configuration");
  btnRemoveConfig = new QToolButton(gbSavedParameters);
  btnRemoveConfig->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  btnRemoveConfig->setToolTip("Remove configuration");
  saved->addWidget(btnAddConfig);
  saved->addWidget(btnRemoveConfig);
  column->addWidget(gbSavedParameters);

  gbParameters = setup_ui::Group("Parameters", rotation);
  auto* grid = new QGridLayout(gbParameters);
  const char* rows[4] = {"X0", "Y0", "Theta0", "Sample Thickness"};
  // These tables hold the addresses of the form's members, so one loop can create the widgets of
  // all four rows and still leave each in its own named field.
  QLabel** current[4] = {&lbX0Parameters, &lbY0Parameters, &lbTetaParameters, &lbDParameters};
  TZMDoubleEdit** edits[4] = {&deX0New, &deY0New, &deTeta0New, &deDNew};
  // There are only three rows here, because the thickness unit is fixed at "[mm]" and never
  // changes, so its labels need no field.
  QLabel** units[3] = {labUnitX0, labUnitY0, labUnitTeta0};
  for (int r = 0; r < 4; ++r) {
    grid->addWidget(new QLabel(rows[r], gbParameters), r, 0);
    *current[r] = new QLabel(kUnset, gbParameters);
    grid->addWidget(*current[r], r, 1);
    *edits[r] = setup_ui::DoubleEdit(gbParameters, "0.000", r == 3 ? 0.0 : -1000000.0, 1000000.0);
    grid->addWidget(*edits[r], r, 3);
    for (int u = 0; u < 2; ++u) {
      auto* unit = new QLabel(r == 3 ? "[mm]" : "[--]", gbParameters);
      // Each row has two unit labels: u = 0 lands in column 2, after the stored value, and u = 1
      // in column 4, after the edit in column 3.
      grid->addWidget(unit, r, 2 + 2 * u);
      if (r < 3) units[r][u] = unit;
    }
    btnSetParameter[r] = new QPushButton("Set", gbParameters);
    grid->addWidget(btnSetParameter[r], r, 5);
    // The row number is captured by value, since r has moved on by the time a button is clicked.
    // It selects the case in SetCompensationParameterClick, so the order of the rows here and the
    // cases there must agree.
    QObject::connect(btnSetParameter[r], &QPushButton::clicked, this, [this, r] { SetCompensationParameterClick(r); });
  }
  btnReadAxisParameters = new QPushButton("Read Axis Parameters", gbParameters);
  chBoxCompensation = new QCheckBox("Compensation Move", gbParameters);
  grid->addWidget(btnReadAxisParameters, 4, 0, 1, 3);
  grid->addWidget(chBoxCompensation, 4, 3, 1, 3);
  column->addWidget(gbParameters);
  column->addStretch(1);
  // Needs both group boxes to exist, so it can't move above their creation.
  ApplyCompensationGroups(false);

  // The clicked and activated signals come from user action, not from setChecked or
  // setCurrentIndex. Code that changes these widgets itself must therefore call the matching
  // method when it wants the effect.
  QObject::connect(cBoxCompensationMode, &QCheckBox::clicked, this, [this] { CompensationModeClick(); });
  QObject::connect(chBoxCompensation, &QCheckBox::clicked, this, [this] { CompensationMoveClick(); });
  QObject::connect(cBoxConfiguration, &QCheckBox::clicked, this, [this] { ConfigurationMoveClick(); });
  QObject::connect(cBoxAxisMain, &QComboBox::activated, this, [this] { MainAxisChange(); });
  QObject::connect(cBoxAxisX, &QComboBox::activated, this, [this] { CompensationAxisChange(Axis::kCompensationX); });
  QObject::connect(cBoxAxisY, &QComboBox::activated, this, [this] { CompensationAxisChange(Axis::kCompensationY); });
  QObject::connect(cBoxConfig, &QComboBox::activated, this, [this] { ConfigSelect(); });
  QObject::connect(btnAddConfig, &QToolButton::clicked, this, [this] { AddConfigClick(); });
  QObject::connect(btnRemoveConfig, &QToolButton::clicked, this, [this] { RemoveConfigClick(); });
  QObject::connect(btnReadAxisParameters, &QPushButton::clicked, this, [this] { ReadAxisParametersClick(); });
}

void TAxisSetupForm::ApplyCompensationGroups(bool visible) {
  gbSavedParameters->setVisible(visible);
  gbParameters->setVisible(visible);
}

// --- modes ---

void TAxisSetupForm::SetCompensationMode(bool on) {
  compensationMode_ = on;
  if (manipulator_ != nullptr) {
    manipulator_->SetModeCompensation(on);
    // Compensated moves don't outlive the mode: switching the mode off switches them off too,
    // while switching it on leaves them as they were.
    if (!on) manipulator_->SetMoveCompensation(false);
  }
  {
    QSignalBlocker quiet(cBoxCompensationMode);
    cBoxCompensationMode->setChecked(on);
  }
  ApplyCompensationGroups(on && manipulator_ != nullptr && manipulator_->IsCompensationComplete());
}

// The user's counterpart of SetCompensationMode. The box already shows the new state, so it is
// read and not written, and the groups follow the switch alone, without the completeness test.
void TAxisSetupForm::CompensationModeClick() {
  const bool on = cBoxCompensationMode->isChecked();
  compensationMode_ = on;
  if (manipulator_ != nullptr) {
    manipulator_->SetModeCompensation(on);
    if (!on) manipulator_->SetMoveCompensation(false);
  }
  ApplyCompensationGroups(on);
}

void TAxisSetupForm::CompensationMoveClick() {
  const bool on = chBoxCompensation->isChecked();
  if (manipulator_ != nullptr) manipulator_->SetMoveCompensation(on);
  // Only direct children are visited, because Qt passes the disabled state down to whatever sits
  // inside them. The switch itself is left out, or it couldn't be used to turn the move on again.
  for (QWidget* w : gbParameters->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != chBoxCompensation) w->setEnabled(on);
}

void TAxisSetupForm::ConfigurationMoveClick() { gbConfigureAxes->setVisible(cBoxConfiguration->isChecked()); }

// --- parameters ---

void TAxisSetupForm::FillCompensationPage() {
  Axis* main = manipulator_ != nullptr ? manipulator_->GetCompensationMainAxis() : nullptr;
  if (axes_ != nullptr && main != nullptr) {
    if (Axis* x = main->GetCompensationAxisX()) {
      lbX0Parameters->setText(Q(Formatted(main->GetCompensationX0())));
      // The limits go in before the value, so that the position is set under this axis's range and
      // not the range of the axis shown before.
      deX0New->SetMinimum(x->GetMinPosition());
      deX0New->SetMaximum(x->GetMaxPosition());
      deX0New->SetValue(x->GetPosition(true));
      for (QLabel* unit : labUnitX0) unit->setText(Q(UnitOf(x)));
    } else {
      lbX0Parameters->setText("---");
      deX0New->SetValue(0.0);
      for (QLabel* unit : labUnitX0) unit->setText("[--]");
    }
    if (Axis* y = main->GetCompensationAxisY()) {
      lbY0Parameters->setText(Q(Formatted(main->GetCompensationY0())));
      deY0New->SetMinimum(y->GetMinPosition());
      deY0New->SetMaximum(y->GetMaxPosition());
      deY0New->SetValue(y->GetPosition(true));
      for (QLabel* unit : labUnitY0) unit->setText(Q(UnitOf(y)));
    } else {
      lbY0Parameters->setText("---");
      deY0New->SetValue(0.0);
      for (QLabel* unit : labUnitY0) unit->setText("[--]");
    }
    lbTetaParameters->setText(Q(Formatted(main->GetCompensationTeta0())));
    // Theta0 is measured on the main axis itself, so its limits, position and unit come from there
    // and need no null test of their own.
    deTeta0New->SetMinimum(main->GetMinPosition());
    deTeta0New->SetMaximum(main->GetMaxPosition());
    deTeta0New->SetValue(main->GetPosition(true));
    for (QLabel* unit : labUnitTeta0) unit->setText(Q(UnitOf(main)));
    // Only the label is refreshed; the thickness edit keeps its text until ReadAxisParametersClick
    // fills it.
    lbDParameters->setText(Q(Formatted(main->GetSimpleThiskness())));
    const bool move = manipulator_->GetMoveCompensation();
    {
      // The box is made to follow the manipulator, and the blocker keeps this from being reported
      // as a change of the switch.
      QSignalBlocker quiet(chBoxCompensation);
      chBoxCompensation->setChecked(move);
    }
    // The same rule as in CompensationMoveClick, applied here because setting the box from code
    // doesn't run that handler.
    for (QWidget* w : gbParameters->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w != chBoxCompensation) w->setEnabled(move);
    chBoxCompensation->setEnabled(true);
  }
  // Runs even without a main axis, since these lists are where the user picks one.
  FillCompensationAxisLists();
}

// Rebuilds the three lists from the same set of axes, skipping null slots, and then selects the
// current links. Without a manipulator each list holds just "None".
void TAxisSetupForm::FillCompensationAxisLists() {
  std::vector<Axis*> axes;
  if (manipulator_ != nullptr)
    for (int i = 0; i < manipulator_->AxisCount(); ++i)
      if (Axis* axis = manipulator_->GetAxis(i)) axes.push_back(axis);
  for (QComboBox* list : {cBoxAxisMain, cBoxAxisX, cBoxAxisY}) FillAxisList(list, axes);
  Axis* main = manipulator_ != nullptr ? manipulator_->GetCompensationMainAxis() : nullptr;
  SelectAxis(cBoxAxisMain, main);
  SelectAxis(cBoxAxisX, main != nullptr ? main->GetCompensationAxisX() : nullptr);
  SelectAxis(cBoxAxisY, main != nullptr ? main->GetCompensationAxisY() : nullptr);
}

// The main axis is handed over by name, with a default-constructed name standing for "None". The X
// and Y links are read from the main axis, so after a change both lists are selected again from
// the new one, or set to "None" if there is none.
void TAxisSetupForm::MainAxisChange() {
  if (manipulator_ == nullptr) return;
  Axis* axis = AxisOf(cBoxAxisMain, cBoxAxisMain->currentIndex());
  manipulator_->SetCompensationMainAxis(axis != nullptr ? AnsiString(axis->GetName()) : AnsiString());
  Axis* main = manipulator_->GetCompensationMainAxis();
  SelectAxis(cBoxAxisX, main != nullptr ? main->GetCompensationAxisX() : nullptr);
  SelectAxis(cBoxAxisY, main != nullptr ? main->GetCompensationAxisY() : nullptr);
}

// Any kind other than kCompensationX is taken as Y. Choosing "None" passes a null axis to the
// manipulator.
void TAxisSetupForm::CompensationAxisChange(int kind) {
  if (manipulator_ == nullptr) return;
  QComboBox* list = kind == Axis::kCompensationX ? cBoxAxisX : cBoxAxisY;
  manipulator_->SetCompensationAxis(AxisOf(list, list->currentIndex()), kind);
}

// Carries a new limit of the shown axis over to the edits that hold positions of that axis. If the
// shown axis is the X compensation axis and its minimum becomes -5, deX0New gets the minimum -5
// and its maximum is untouched. The three roles are tested separately, so an axis named in two of
// them updates both edits.
void TAxisSetupForm::RebindCompensationEdits(bool minimum, double value) {
  if (axis_ == nullptr || manipulator_ == nullptr) return;
  const std::string name = axis_->GetName();
  auto rebind = [&](const std::string& compensated, TZMDoubleEdit* edit) {
    if (name != compensated) return;
    if (minimum)
      edit->SetMinimum(value);
    else
      edit->SetMaximum(value);
  };
  rebind(manipulator_->GetCompensationXName(), deX0New);
  rebind(manipulator_->GetCompensationYName(), deY0New);
  rebind(manipulator_->GetCompensationTetaName(), deTeta0New);
}

// Each value goes to the manipulator and to the main axis, and both writes are needed: the page
// reads its labels from the main axis, while ReadAxisParametersClick takes the thickness from the
// manipulator. Without a main axis nothing is written to either.
void TAxisSetupForm::SetCompensationParameterClick(int row) {
  Axis* main = manipulator_ != nullptr ? manipulator_->GetCompensationMainAxis() : nullptr;
  if (main == nullptr) return;
  switch (row) {
    case 0: {
      const double v = deX0New->GetValue();
      manipulator_->SetCompensationX0(v);
      main->SetCompensationX0(v);
      lbX0Parameters->setText(Q(Formatted(v)));
      break;
    }
    case 1: {
      const double v = deY0New->GetValue();
      manipulator_->SetCompensationY0(v);
      main->SetCompensationY0(v);
      lbY0Parameters->setText(Q(Formatted(v)));
      break;
    }
    case 2: {
      const double v = deTeta0New->GetValue();
      manipulator_->SetCompensationTeta0(v);
      main->SetCompensationTeta0(v);
      lbTetaParameters->setText(Q(Formatted(v)));
      break;
    }
    case 3: {
      const double v = deDNew->GetValue();
      manipulator_->SetSimpleThiskness(v);
      main->SetSimpleThiskness(v);
      lbDParameters->setText(Q(Formatted(v)));
      break;
    }
    default: break;
  }
}

// Copies present positions into the edits only; the stored parameters change when the user presses
// Set.
void TAxisSetupForm::ReadAxisParametersClick() {
  if (axes_ == nullptr || manipulator_ == nullptr) return;
  const std::string x = manipulator_->GetCompensationXName(), y = manipulator_->GetCompensationYName(),
                    teta = manipulator_->GetCompensationTetaName();
  for (Axis* axis : DependenceRules::AxesOf(axes_)) {
    const std::string name = axis->GetName();
    // Separate tests without else, so an axis that fills more than one role updates each of its
    // edits.
    if (name == x) deX0New->SetValue(axis->GetPosition(true));
    if (name == y) deY0New->SetValue(axis->GetPosition(true));
    if (name == teta) deTeta0New->SetValue(axis->GetPosition(true));
  }
  deDNew->SetValue(manipulator_->GetSimpleThiskness());
}

// --- saved configurations ---

bool TAxisSetupForm::ConfigFileExists() const {
  return manipulator_ != nullptr && setup_ui::FileExists(manipulator_->GetConfigPath());
}

// If the store returns nothing, the list is left as it is and index 0 is tried. Once configChosen_
// is set, a later call refreshes the names but applies no configuration, so a reload can't
// overwrite the parameters in use.
void TAxisSetupForm::LoadCompensationConfigs() {
  int index = 0;
  if (manipulator_ != nullptr)
    if (const auto configs = WindowSettingsStore(manipulator_->GetConfigPath()).ReadCompensationConfigs(kMaxSavedConfigs)) {
      index = configs->currentIndex;
      QSignalBlocker quiet(cBoxConfig);
      cBoxConfig->clear();
      for (const std::string& name : configs->names) cBoxConfig->addItem(Q(name));
    }
  if (!configChosen_) SelectConfigByIndex(index);
}

void TAxisSetupForm::SelectConfigByIndex(int index) {
  {
    QSignalBlocker quiet(cBoxConfig);
    // An index outside the list selects nothing: with three names, a stored 5 becomes -1, and the
    // test below then applies no configuration.
    cBoxConfig->setCurrentIndex(index >= 0 && index < cBoxConfig->count() ? index : -1);
  }
  // A stored entry without a name is left unapplied, without a message at start.
  if (cBoxConfig->currentIndex() >= 0 && !NameRules::CompensationConfigProblem(cBoxConfig->currentText().toStdString()))
    ConfigSelect();
}

// Returns silently on a name that breaks the rules; callers that owe the user a message check the
// name themselves. The page is refilled afterwards because applying a configuration changes the
// values it shows.
void TAxisSetupForm::ApplyCompensationConfig(const std::string& name) {
  if (manipulator_ == nullptr || NameRules::CompensationConfigProblem(name)) return;
  manipulator_->ApplyCompensationConfig(name);
  FillCompensationPage();
}

// Serves both the user's choice and the selection made at load. The name is checked before any
// state changes, so a rejected name leaves the chosen configuration and the stored index alone.
void TAxisSetupForm::ConfigSelect() {
  const std::string name = cBoxConfig->currentText().toStdString();
  if (auto problem = NameRules::CompensationConfigProblem(name)) {
    platform::MessageBox(nullptr, *problem, "Error", platform::MB_ICONERROR);
    return;
  }
  selectedConfig_ = name;
  configChosen_ = true;
  ApplyCompensationConfig(name);
  SaveCompensationIndex();
}

void TAxisSetupForm::AddConfigClick() {
  if (manipulator_ == nullptr) return;
  const std::string name = cBoxConfig->currentText().toStdString();
  if (auto problem = NameRules::CompensationConfigProblem(name)) {
    platform::MessageBox(nullptr, *problem, "Error", platform::MB_ICONERROR);
    return;
  }
  // Checked before storing, so the user is told to save first and neither the list nor the
  // manipulator gets the new name.
  if (!ConfigFileExists()) {
    platform::MessageBox(nullptr,
                         "The configuration " + name + " cannot be stored: the manipulator has no configuration file (" +
                             manipulator_->GetConfigPath() + "). Save the configuration first.",
                         "Error", platform::MB_ICONERROR);
    return;
  }
  manipulator_->StoreCompensationConfig(name);
  // Storing under a listed name adds no second entry. The match is on the whole text and on case,
  // so "Scan" and "scan" count as two configurations.
  if (cBoxConfig->findText(Q(name), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
    QSignalBlocker quiet(cBoxConfig);
    cBoxConfig->addItem(Q(name));
    cBoxConfig->setCurrentIndex(cBoxConfig->count() - 1);
  }
  platform::MessageBox(nullptr, "Configuration " + name + " was added", "Information", platform::MB_ICONINFORMATION);
  // Comes after the new entry has been selected, so the index written is that of the new entry.
  SaveCompensationIndex();
}

void TAxisSetupForm::RemoveConfigClick() {
  if (manipulator_ == nullptr) return;
  const std::string name = cBoxConfig->currentText().toStdString();
  if (auto problem = NameRules::CompensationConfigProblem(name)) {
    platform::MessageBox(nullptr, *problem, "Error", platform::MB_ICONERROR);
    return;
  }
  manipulator_->DeleteCompensationConfig(name);
  {
    QSignalBlocker quiet(cBoxConfig);
    const int at = cBoxConfig->findText(Q(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The box is editable, so the name may have been typed and not be in the list; findText then
    // gives -1 and there is no entry to take out.
    if (at >= 0) cBoxConfig->removeItem(at);
    cBoxConfig->setCurrentIndex(cBoxConfig->count() > 0 ? 0 : -1);
  }
  platform::MessageBox(nullptr, "Configuration " + name + " was removed", "Information", platform::MB_ICONINFORMATION);
  // The first remaining configuration takes effect at once, so the parameters match the name now
  // shown.
  ApplyCompensationConfig(cBoxConfig->currentText().toStdString());
  // Needed as well, because ApplyCompensationConfig returns without refilling the page when the
  // name isn't acceptable.
  FillCompensationPage();
  // Removal shifts the positions, so the old index no longer fits: with A, B and C listed and C at
  // index 2 removed, 0 is written.
  SaveCompensationIndex();
}

// Stores a position, not a name, so it must be called after each change to the list or its
// selection. With nothing selected it writes -1, which SelectConfigByIndex reads back as no
// selection.
void TAxisSetupForm::SaveCompensationIndex() {
  if (manipulator_ != nullptr)
    WindowSettingsStore(manipulator_->GetConfigPath()).WriteCompensationIndex(cBoxConfig->currentIndex());
}
