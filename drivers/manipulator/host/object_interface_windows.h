#pragma once
// The setup and calibration windows the object interface owns. They are made by the window module
// through the factories below; without one the object interface has no such window and
// GetSetupForm / GetCalibrationForm answer null.
#include <functional>
#include <memory>

class Manipulator;
class Observer;

class ObjectInterfaceWindow {
 public:
  virtual ~ObjectInterfaceWindow() = default;
  // What the host is handed (the window object), null when there is none.
  virtual void* Form() = 0;
  // The manipulator's axes changed (observer code 5): a calibration window builds its panels again.
  virtual void Refresh() {}
};

class ObjectInterfaceWindows {
 public:
  // manipulator: the one the window edits; observer: attached to the window (the object interface).
  using Factory = std::function<std::unique_ptr<ObjectInterfaceWindow>(Manipulator* manipulator, Observer* observer)>;
  static void SetSetupFactory(Factory factory);
  static void SetCalibrationFactory(Factory factory);
  static std::unique_ptr<ObjectInterfaceWindow> MakeSetup(Manipulator* manipulator, Observer* observer);
  static std::unique_ptr<ObjectInterfaceWindow> MakeCalibration(Manipulator* manipulator, Observer* observer);
};
