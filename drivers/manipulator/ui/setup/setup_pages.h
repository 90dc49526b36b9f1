#pragma once
// Which pages the axis setup window shows, kept apart from the window.
#include <vector>

class SetupPages {
 public:
  enum Page { kUser, kAxis, kMotor, kDependence, kCompensation, kZalar, kServer };
  static constexpr int kPageCount = 7;

  // The pages on the visible page control, in the order they are placed there: for an axis the
  // User page (and, in advanced mode, Axis, Motor and Dependence); for the manipulator Zalar and
  // Compensation, and TCP only in advanced mode while the request server runs.
  static std::vector<Page> Shown(bool manipulatorMode, bool advanced, bool serverRunning);
};
