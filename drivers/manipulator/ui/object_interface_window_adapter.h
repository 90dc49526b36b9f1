#pragma once
// The object interface's setup and calibration windows: made by their factories on the GUI
// thread, handed the interface's manipulator, and deleted on the GUI thread again.
#include "drivers/manipulator/host/object_interface_windows.h"

class ObjectInterfaceWindowAdapter {
 public:
  // Installs the object interface's factories.
  static void Register();
};
