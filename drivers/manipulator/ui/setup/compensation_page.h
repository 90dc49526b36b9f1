#pragma once
// The Compensation page of the axis setup window (the manipulator's): the compensation mode and move
// switches, the axes the compensation links, its parameters, and the saved configurations, whose
// list and chosen index are written to the configuration file at once.
#include <optional>
#include <string>

#include "drivers/manipulator/ui/setup/axis_setup_page.h"
#include "drivers/manipulator/ui/setup/compensation_parameters.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class TZMIniFile;
class TZMDoubleEdit;

class CompensationPage : public AxisSetupPage {
 public:
  CompensationPage(const AxisSetupContext& context, QWidget* parent);

  void Fill() override;
  void ApplyMotionLock(bool enabled) override;

  void SetMode(bool on);
  bool Mode() const { return mode_; }
  // The switches follow the manipulator: whether its compensation is complete and moves on.
  void FollowManipulator();
  // Position Max (upper) or Min of the shown axis entered: the edits it bounds follow.
  void BoundEditsOfShownAxis(bool upper, double bound);

  // Writes the chosen configuration's index into the configuration file (when it exists), or into
  // the store of the configuration being saved.
  void SaveIndex();
  void SaveIndex(TZMIniFile& store);
  void LoadConfigs();
  std::string SelectedConfiguration() const { return selectedConfig_; }

 private:
  using Row = CompensationParameters::Row;
  void ShowGroups(bool visible);
  void EnableParameters(bool on);
  void FillAxisLists();
  void ModeClick();
  void MainAxisChange();
  void CompensationAxisChange(int kind);
  void SetParameterClick(Row row);
  void ReadAxisParametersClick();
  // The configuration name in the list's edit, or none (with a message naming the problem).
  std::optional<std::string> EnteredConfigName();
  void ConfigSelect();
  void AddConfigClick();
  void RemoveConfigClick();
  void ApplyConfig(const std::string& name);
  void SelectConfigByIndex(int index);
  bool ConfigFileExists() const;

  QCheckBox* cBoxCompensationMode = nullptr;
  QLabel* labNotConfigured = nullptr;
  QCheckBox* cBoxConfiguration = nullptr;
  QGroupBox* gbConfigureAxes = nullptr;
  QComboBox* cBoxAxisMain = nullptr;
  QComboBox* cBoxAxisX = nullptr;
  QComboBox* cBoxAxisY = nullptr;
  QGroupBox* gbSavedParameters = nullptr;
  QComboBox* cBoxConfig = nullptr;
  QToolButton* btnAddConfig = nullptr;
  QToolButton* btnRemoveConfig = nullptr;
  QGroupBox* gbParameters = nullptr;
  // By row: X0, Y0, Theta0, sample thickness.
  QLabel* current_[CompensationParameters::kRowCount] = {};
  TZMDoubleEdit* newValue_[CompensationParameters::kRowCount] = {};
  QLabel* units_[CompensationParameters::kAxisRowCount][2] = {};  // beside the current and the new value
  QPushButton* btnReadAxisParameters = nullptr;
  QCheckBox* chBoxCompensation = nullptr;

  bool mode_ = false;
  std::string selectedConfig_;
  bool configChosen_ = false;
};
