#pragma once
// "Axis Setup": the editing page the manipulator setup window embeds. For an axis it shows the User
// page (and, in advanced mode, the Axis, Motor and Dependence pages); for the whole manipulator the
// Zalar and Compensation pages (and TCP in advanced mode while the request server runs). Every entry
// changes the axis or the manipulator in memory at once; the configuration file is written by the
// setup window's Save, except the saved compensation configurations and their index, which are
// written here at once. A 100 ms timer keeps the compensation state and the sample centre current
// and locks editing while the shown axis moves.
#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/manipulator/core/kernel/podmiot.h"
#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "platform/vcl_form.h"

class Axis;
class Manipulator;
class MotorSetupPage;
class PanelMoveFramework;
class PasswordGate;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TPasswordDlg;
class TZMDoubleEdit;
class TZMIntegerEdit;
namespace Zelmar {
class Object;
template <typename T>
class Set;
}  // namespace Zelmar

class TAxisSetupForm : public platform::VclForm, public Podmiot {
 public:
  explicit TAxisSetupForm(QWidget* owner = nullptr);
  ~TAxisSetupForm() override;

  // --- what the manipulator setup window drives ---
  void SetAxis(Axis* axis);
  void SetManipulator(Manipulator* manipulator);
  void SetAxes(Zelmar::Set<Zelmar::Object*>* axes);
  void SetFrameworkPanel(PanelMoveFramework* panels) { panels_ = panels; }
  void SetAdvanced(bool on);
  bool IsAdvanced() const { return advanced_; }
  void ShowForManipulator();
  void ShowForAxis();
  // Refills every page from the model.
  void Refresh();
  Axis* GetAxis() const { return axis_; }
  Manipulator* GetManipulator() const { return manipulator_; }
  bool IsManipulatorMode() const { return manipulatorMode_; }

  // --- compensation mode and saved configurations ---
  void SetCompensationMode(bool on);
  bool GetCompensationMode() const { return compensationMode_; }
  // Writes the chosen configuration's index into the configuration file (when it exists).
  void SaveCompensationIndex();
  void LoadCompensationConfigs();
  std::string SelectedConfiguration() const { return selectedConfig_; }

  // One tick of the 100 ms timer.
  void Timer1Timer();

  // --- page fills (Refresh runs them) ---
  void FillUserPage();
  void FillAxisPage();
  void FillDependencePage();
  void FillDependenceLists();
  void FillCompensationPage();
  void FillCompensationAxisLists();
  void FillZalarPage();
  void FillServerPage();
  void RefreshCenterLabels();
  // Selects driver type in the list and hosts the axis's controller page.
  void ShowMotorPage(int type);
  // An axis in a dependence works with limit-switch stop distances of 0.
  void ClearLimitSwitchDistances();
  // The widest position window the shown axis's counter spans, with the gear now entered.
  int64_t CounterRange();
  // An entry of the gear or the velocity that would leave the shown axis at 0 steps per second (a
  // configuration the loader refuses) is refused with a message naming the field and the least
  // value that moves; true then.
  bool RefuseStoppingEntry(ConfigRules::Factor entered, const char* field, double value);
  bool IsZalarPointReachable(double sweep);

  // --- the pages' entries and clicks, as the controls report them ---
  void VelocityAccess();
  void VelocityCalibrationAccess();
  void BLSCalibrationAccess();
  void BacklashAccess();
  void BacklashListSelect();
  void MessageChanged();
  void ModifyClick(bool checked);
  void VelocityMaxAccess();
  void VelocityMinAccess();
  void CalibrationVelocityAccess();
  void PositionMaxAccess();
  void PositionMinAccess();
  void DeltaPosAccess();
  void GearAccess();
  void AccelerationMaxAccess();
  void AccelerationMinAccess();
  void DecelerationMaxAccess();
  void DecelerationMinAccess();
  void CurrentNormalMaxAccess();
  void CurrentMotionMaxAccess();
  void CalibrationTypeClick(int type);
  void cBoxMotorDriverChange(int index);
  void SetDependClick();
  void RemoveDependClick();
  void FactorAccess();
  void CompensationModeClick();
  void CompensationMoveClick();
  void ConfigurationMoveClick();
  void MainAxisChange();
  void CompensationAxisChange(int kind);
  void SetCompensationParameterClick(int row);
  void ReadAxisParametersClick();
  void ConfigSelect();
  void AddConfigClick();
  void RemoveConfigClick();
  void SetZalarRole(int role);
  void ZalarCCWClick(int role);
  void ZalarMoveClick();
  void ZalarCoordinateAccess(int index);
  void SetZalarPointClick(int index);
  void SetCenterClick();
  void PortAccess();

  // --- controls ---
  QTabWidget* pcSetup = nullptr;
  QTabWidget* pcHide = nullptr;
  QWidget* tsUser = nullptr;
  QWidget* tsAxis = nullptr;
  QWidget* tsMotor = nullptr;
  QWidget* tsDependency = nullptr;
  QWidget* tsCompensation = nullptr;
  QWidget* tsZalar = nullptr;
  QWidget* tsServer = nullptr;

  // User page.
  QGroupBox* gbDefaults = nullptr;
  TZMDoubleEdit* deVelocity = nullptr;
  TZMDoubleEdit* deVelocityCalibration = nullptr;
  TZMDoubleEdit* ieBLSCalibration = nullptr;
  QCheckBox* cBoxInformNoLS = nullptr;
  QCheckBox* cBoxConfigCalib = nullptr;
  QGroupBox* gbBacklash = nullptr;
  QListWidget* lvBacklashList = nullptr;
  QLabel* labBacklashType = nullptr;
  TZMDoubleEdit* deBacklash = nullptr;
  QGroupBox* gbMessage = nullptr;
  QPlainTextEdit* msgMove = nullptr;
  QCheckBox* cBoxShowMessage = nullptr;
  QCheckBox* cBoxModify = nullptr;

  // Axis page.
  QGroupBox* gbVelocity = nullptr;
  TZMDoubleEdit* deVelocityMax = nullptr;
  TZMDoubleEdit* deVelocityMin = nullptr;
  TZMDoubleEdit* deCalibrationVelocity = nullptr;
  QGroupBox* gbPosition = nullptr;
  TZMDoubleEdit* dePositionMax = nullptr;
  TZMDoubleEdit* dePositionMin = nullptr;
  TZMDoubleEdit* deDeltaPos = nullptr;
  QGroupBox* gbGear = nullptr;
  TZMDoubleEdit* deGear = nullptr;
  QGroupBox* gbAcceleration = nullptr;
  TZMDoubleEdit* deAccelerationMax = nullptr;
  TZMDoubleEdit* deAccelerationMin = nullptr;
  QGroupBox* gbDeceleration = nullptr;
  TZMDoubleEdit* deDecelerationMax = nullptr;
  TZMDoubleEdit* deDecelerationMin = nullptr;
  QGroupBox* gbCurrent = nullptr;
  TZMDoubleEdit* deCurrentNorMax = nullptr;
  TZMDoubleEdit* deCurrentMotionMax = nullptr;
  QGroupBox* gbAccessOption = nullptr;
  QRadioButton* rbCalibration[4] = {};  // None, Standard, Base, Dock
  QLabel* labShorterRoad = nullptr;
  QCheckBox* cBoxShorterRoad = nullptr;
  QCheckBox* cBoxStopDcc = nullptr;
  QGroupBox* gbOption = nullptr;
  QCheckBox* cBoxDiscalibrated = nullptr;
  QCheckBox* cBoxControlRange = nullptr;

  // Motor page.
  QGroupBox* gbMotor = nullptr;
  QGroupBox* gbMotorType = nullptr;
  QComboBox* cBoxMotorDriver = nullptr;
  QGroupBox* panelMotorSetup = nullptr;
  QLabel* labNoMotorPage = nullptr;

  // Dependence page.
  QGroupBox* gbDependence = nullptr;
  QListWidget* lvAxisDependence = nullptr;
  QListWidget* lvAxis = nullptr;
  QPushButton* btnSetDepend = nullptr;
  QPushButton* btnRemoveDepend = nullptr;
  QLabel* labFactor = nullptr;
  TZMDoubleEdit* deFactor = nullptr;

  // Compensation page.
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
  QLabel* lbX0Parameters = nullptr;
  QLabel* lbY0Parameters = nullptr;
  QLabel* lbTetaParameters = nullptr;
  QLabel* lbDParameters = nullptr;
  TZMDoubleEdit* deX0New = nullptr;
  TZMDoubleEdit* deY0New = nullptr;
  TZMDoubleEdit* deTeta0New = nullptr;
  TZMDoubleEdit* deDNew = nullptr;
  QLabel* labUnitX0[2] = {};
  QLabel* labUnitY0[2] = {};
  QLabel* labUnitTeta0[2] = {};
  QPushButton* btnSetParameter[4] = {};  // X0, Y0, Theta0, thickness
  QPushButton* btnReadAxisParameters = nullptr;
  QCheckBox* chBoxCompensation = nullptr;

  // Zalar page.
  TZMDoubleEdit* dvPktX = nullptr;
  TZMDoubleEdit* dvPktY = nullptr;
  TZMDoubleEdit* dvPktZ = nullptr;
  QPushButton* btnSetPoint[3] = {};  // X, Y, thickness
  QCheckBox* cBoxXSetActual = nullptr;
  QCheckBox* cBoxYSetActual = nullptr;
  QLabel* labPosXZalar = nullptr;
  QLabel* labPosYZalar = nullptr;
  QCheckBox* cBoxZalarMove = nullptr;
  QGroupBox* gbZalarAxes = nullptr;
  QComboBox* cBoxZalarRole[7] = {};  // by role: 1 X, 2 Y, 3 Z, 4 R1, 5 R2, 6 R3 (0 unused)
  QCheckBox* cBoxZalarCCW[7] = {};
  QLabel* labCenterPointX = nullptr;
  QLabel* labCenterPointY = nullptr;
  QLabel* labNewCenterPointX = nullptr;
  QLabel* labNewCenterPointY = nullptr;
  QPushButton* btnSetCenter = nullptr;

  // TCP page.
  TZMIntegerEdit* ivPortSocket = nullptr;

  QTimer* Timer1 = nullptr;
  TPasswordDlg* PasswordDlg = nullptr;

 private:
  void BuildUserPage();
  void BuildAxisPage();
  void BuildMotorPage();
  void BuildDependencePage();
  void BuildCompensationPage();
  void BuildZalarPage();
  void BuildServerPage();
  void ArrangePages();
  void ApplyMotionLock(bool enabled);
  void ApplyCompensationGroups(bool visible);
  void NotifyRefreshSetup();
  void UpdateLimitsOfPanels();
  // Position limits entered: the compensation edits of an axis named for X, Y or Theta follow.
  void RebindCompensationEdits(bool minimum, double value);
  // The controller page of the shown axis's driver, and its window.
  MotorSetupPage* CurrentMotorPage();
  void HideMotorPage();
  void SetGuardedFlag(QAbstractButton* box, bool on);
  void ApplyCompensationConfig(const std::string& name);
  void SelectConfigByIndex(int index);
  bool ConfigFileExists() const;

  Axis* axis_ = nullptr;
  Manipulator* manipulator_ = nullptr;
  Zelmar::Set<Zelmar::Object*>* axes_ = nullptr;
  PanelMoveFramework* panels_ = nullptr;
  std::string selectedConfig_;
  bool configChosen_ = false;
  bool motorTypeGuard_ = true;
  bool compensationMode_ = false;
  // What the motion lock last applied; the controls start enabled.
  bool editingEnabled_ = true;
  bool advanced_ = false;
  bool manipulatorMode_ = false;
  // The controller page shown now (null once its driver went).
  QPointer<QWidget> shownPageWidget_;
  PasswordGate* guardedFlags_ = nullptr;
  // Widgets shown only in advanced mode.
  std::vector<QWidget*> advancedOnly_;
};
