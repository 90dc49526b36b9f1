#pragma once
// The manipulator's setup and calibration windows as the main window, the object interface and
// the exported functions use them. They are made by factories their own module installs; while
// none is installed there is no such window and the places that open one say so.
#include <functional>
#include <memory>
#include <string>

#include "drivers/manipulator/core/kernel/podmiot.h"

class Manipulator;
class PanelMoveFramework;
class QWidget;
namespace platform {
class VclForm;
}

// The manipulator setup window. It is also a subject: the main window and the panel framework
// observe it (presets reloaded, preset index stored, calibration refreshed, advanced mode).
class ManipulatorSetupWindow : public Podmiot {
 public:
  virtual platform::VclForm* Form() = 0;
  virtual void SetManipulator(Manipulator* manipulator) = 0;
  virtual void SetFrameworkPanel(PanelMoveFramework* panels) = 0;
  virtual void RefreshView() = 0;
  virtual bool GetCompensationMode() = 0;
  virtual void SetCompensationModeOn() = 0;
  virtual void SetCompensationModeOff() = 0;
};

// The calibration window with one panel per axis.
class ManipulatorCalibrationWindow {
 public:
  virtual ~ManipulatorCalibrationWindow() = default;
  virtual platform::VclForm* Form() = 0;
  virtual void SetManipulator(Manipulator* manipulator) = 0;
  // Builds the axis panels again (the manipulator's axes changed).
  virtual void RebuildAxisPanels() = 0;
};

class SecondaryWindows {
 public:
  // owner: the window that owns the new one (null for none). Run on the GUI thread.
  using SetupFactory = std::function<std::unique_ptr<ManipulatorSetupWindow>(QWidget* owner)>;
  using CalibrationFactory = std::function<std::unique_ptr<ManipulatorCalibrationWindow>(QWidget* owner)>;

  static void SetSetupFactory(SetupFactory factory);
  static void SetCalibrationFactory(CalibrationFactory factory);
  static bool HasSetupFactory();
  static bool HasCalibrationFactory();
  // Null while no factory is installed.
  static std::unique_ptr<ManipulatorSetupWindow> MakeSetup(QWidget* owner);
  static std::unique_ptr<ManipulatorCalibrationWindow> MakeCalibration(QWidget* owner);

  static constexpr const char* kSetupMissing = "The manipulator setup window is not available in this version";
  static constexpr const char* kCalibrationMissing = "The calibration window is not available in this version";
};
