#pragma once
// One page of the axis setup window: its own widgets, filled from the model on Fill and written
// back to it as entries end. The window decides which pages show, locks editing while the shown
// axis moves and switches the advanced mode; a page says what each means for its widgets.
#include <QWidget>

#include <initializer_list>

#include "drivers/manipulator/ui/setup/axis_setup_context.h"

class QGroupBox;

class AxisSetupPage : public QWidget {
 public:
  // The object name is the page's (tests and on-screen scripts find it by it).
  AxisSetupPage(const AxisSetupContext& context, const char* objectName, QWidget* parent);

  // Shows the model's values.
  virtual void Fill() = 0;
  // Enables or disables the editing controls (false while the shown axis moves).
  virtual void ApplyMotionLock(bool /*enabled*/) {}
  virtual void SetAdvanced(bool /*on*/) {}

  // An axis known to be making its move takes no edits: they are locked then. One whose motion is
  // not known (a stop owed, a start not read back) keeps them open: a change that would meet a
  // controller that may be moving is refused when it is made, saying why.
  static bool IsInMotion(Axis& axis);

 protected:
  Axis* ShownAxis() const { return context_.axis; }
  Manipulator* ShownManipulator() const { return context_.manipulator; }
  // The move panels' limits follow the axis's new ones.
  void UpdatePanelLimits() const;
  // The direct children of each group: the group's frame and caption stay as they are.
  static void EnableChildren(std::initializer_list<QGroupBox*> groups, bool enabled);

  const AxisSetupContext& context_;
};
