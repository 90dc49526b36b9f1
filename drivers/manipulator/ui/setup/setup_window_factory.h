#pragma once
// Makes the main window, the object interface and the exported functions build the manipulator
// setup window.
class SetupWindowFactory {
 public:
  static void Register();
};
