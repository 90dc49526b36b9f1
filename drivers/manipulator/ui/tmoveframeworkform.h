#pragma once
// One axis's move panel in the main window: the axis name (marked while not calibrated), its status
// on a coloured line, Move / Stop and Setup, and the move form chosen for the axis. It keeps the
// chosen form and its settings under named presets in the configuration file.
//
// Ownership: its widgets, the move forms (children of FlowPanel) and the move type chooser are Qt
// children and go with the panel; the two type sets only list the forms.
#include <memory>

#include "drivers/manipulator/core/kernel/observer.h"
#include "drivers/manipulator/ui/move_arithmetic.h"
#include "platform/vcl_form.h"
#include "platform/vcl_types.h"

class Axis;
class ListTypeMove;
class PanelMoveFramework;
class QLabel;
class QTimer;
class QToolButton;
class TAbstractMoveForm;
class TSelectMoveTypeForm;
class TZMIniFile;

class TMoveFrameworkForm : public platform::VclForm, public Observer {
 public:
  TMoveFrameworkForm(QWidget* owner, const AnsiString& configPath, Axis* axis);
  ~TMoveFrameworkForm() override;

  Axis* GetAxis() const { return axis_; }
  TAbstractMoveForm* GetCurrentForm() const { return current_; }
  ListTypeMove* GetOfferedTypes() const { return offered_.get(); }
  bool IsAdvanced() const { return advanced_; }

  void ApplyParameters();
  void ApplyVelocity();
  void LoadPreset(const AnsiString& path, const AnsiString& name);
  void SavePreset(const AnsiString& path, const AnsiString& name);
  // On a store the caller opened (under SectionCritical).
  void ErasePreset(TZMIniFile* ini, const AnsiString& name);
  // Into the store of the configuration being saved.
  void SaveShownTypes(TZMIniFile& store);
  void SetFramework(PanelMoveFramework* framework);
  void Update(Parameters parameters) override;

  // Button and timer handlers.
  void btnMoveClick();
  void btnStopClick();
  void btnSetupClick();
  void RefreshStatus();

  // How often the status line is refreshed.
  static constexpr int kStatusRefreshMs = 100;
  // The status line of an axis without a motor driver.
  static constexpr const char* kNoDriverText = "No motor driver: choose its type in the setup";
  // The status line's background now.
  platform::TColor StatusColour() const { return statusColour_; }
  platform::TColor NameColour() const { return nameColour_; }

  QWidget* tbarStatus = nullptr;
  QLabel* stAxisName = nullptr;
  QLabel* stStatus = nullptr;
  QToolButton* btnStop = nullptr;
  QToolButton* btnMove = nullptr;
  QToolButton* btnSetup = nullptr;
  QWidget* FlowPanel = nullptr;
  QTimer* StatusTimer = nullptr;

 private:
  void CreateAllTypes();
  void LoadShownTypes(const AnsiString& path);
  void ShowCurrentForm();
  TAbstractMoveForm* FindShownForm(const AnsiString& typeName);
  void ShowCalibratedName();
  void ShowNotCalibratedName();
  void SetNameColour(platform::TColor colour);
  void SetStatusColour(platform::TColor colour);

  Axis* axis_ = nullptr;
  PanelMoveFramework* framework_ = nullptr;
  std::unique_ptr<ListTypeMove> all_;
  std::unique_ptr<ListTypeMove> offered_;
  bool advanced_ = false;
  TAbstractMoveForm* current_ = nullptr;
  TSelectMoveTypeForm* chooser_ = nullptr;
  bool showCalibrated_ = true;
  bool showNotCalibrated_ = true;
  platform::TColor statusColour_ = MoveArithmetic::kOrange;
  platform::TColor nameColour_ = 0;
};
