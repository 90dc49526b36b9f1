#pragma once
// "Axis Setup": the editing page the manipulator setup window embeds. For an axis it shows the User
// page (and, in advanced mode, the Axis, Motor and Dependence pages); for the whole manipulator the
// Zalar and Compensation pages (and TCP in advanced mode while the request server runs). Every entry
// changes the axis or the manipulator in memory at once; the configuration file is written by the
// setup window's Save, except the saved compensation configurations and their index, which are
// written at once. Each page is a class of its own (user_page.h, axis_page.h, ...); this window
// arranges them, hands them the axis and manipulator shown, switches the advanced mode, and runs
// the live-state timer, which keeps the compensation state and the sample centre current and locks
// editing while the shown axis moves.
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/manipulator/core/kernel/podmiot.h"
#include "drivers/manipulator/ui/setup/axis_setup_context.h"
#include "platform/vcl_form.h"

class AxisPage;
class AxisSetupPage;
class CompensationPage;
class DependencePage;
class MotorDriverPage;
class QTabWidget;
class QTimer;
class ServerPage;
class UserPage;
class ZalarPage;

class TAxisSetupForm : public platform::VclForm, public Podmiot {
 public:
  // The live-state timer's period.
  static constexpr int kLiveStatePeriodMs = 100;

  explicit TAxisSetupForm(QWidget* owner = nullptr);
  ~TAxisSetupForm() override;

  // --- what the manipulator setup window drives ---
  void SetAxis(Axis* axis);
  void SetManipulator(Manipulator* manipulator);
  void SetAxes(Zelmar::Set<Zelmar::Object*>* axes);
  void SetFrameworkPanel(PanelMoveFramework* panels) { context_.panels = panels; }
  void SetAdvanced(bool on);
  bool IsAdvanced() const { return advanced_; }
  void ShowForManipulator();
  void ShowForAxis();
  // Refills every page from the model.
  void Refresh();
  Axis* GetAxis() const { return context_.axis; }
  Manipulator* GetManipulator() const { return context_.manipulator; }
  bool IsManipulatorMode() const { return manipulatorMode_; }

  // --- compensation mode and saved configurations ---
  // Whether the Compensation page is on the visible page control now.
  bool ShowsCompensation() const;
  void SetCompensationMode(bool on);
  bool GetCompensationMode() const;
  // Writes the chosen configuration's index into the store of the configuration being saved.
  void SaveCompensationIndex(TZMIniFile& store);
  void LoadCompensationConfigs();
  std::string SelectedConfiguration() const;

  // The widest position window the shown axis's counter spans, with the gear now entered.
  int64_t CounterRange() const;

  // One tick of the live-state timer.
  void FollowLiveState();

 private:
  void ArrangePages();
  void NotifyRefreshSetup();
  // An axis in a dependence works with limit-switch stop distances of 0.
  void ClearLimitSwitchDistances();

  AxisSetupContext context_;
  QTabWidget* pcSetup = nullptr;
  // Holds the pages not shown now.
  QTabWidget* pcHide = nullptr;
  UserPage* user_ = nullptr;
  AxisPage* axisPage_ = nullptr;
  MotorDriverPage* motor_ = nullptr;
  DependencePage* dependence_ = nullptr;
  CompensationPage* compensation_ = nullptr;
  ZalarPage* zalar_ = nullptr;
  ServerPage* server_ = nullptr;
  std::vector<AxisSetupPage*> pages_;
  QTimer* liveStateTimer_ = nullptr;
  // What the motion lock last applied; the controls start enabled.
  bool editingEnabled_ = true;
  bool advanced_ = false;
  bool manipulatorMode_ = false;
};
