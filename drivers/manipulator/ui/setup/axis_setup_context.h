#pragma once
// What the axis setup window hands its pages: the axis shown, its manipulator and axes, the move
// panels whose limits follow the entries, the access-code dialog, and the window's answers to what
// one page changes on another.
#include <functional>

class Axis;
class Manipulator;
class PanelMoveFramework;
class TPasswordDlg;
namespace Zelmar {
class Object;
template <typename T>
class Set;
}  // namespace Zelmar

struct AxisSetupContext {
  Axis* axis = nullptr;
  Manipulator* manipulator = nullptr;
  Zelmar::Set<Zelmar::Object*>* axes = nullptr;
  PanelMoveFramework* panels = nullptr;
  TPasswordDlg* password = nullptr;
  // The window's observers hear that the axis tree changed (a dependence set or removed).
  std::function<void()> treeChanged;
  // Velocity Max (upper) or Min entered: the User page's velocity edits take the new bound.
  std::function<void(bool upper, double bound)> velocityBoundChanged;
  // Position Max (upper) or Min entered: the compensation edits bounded by this axis follow.
  std::function<void(bool upper, double bound)> positionBoundChanged;
};
