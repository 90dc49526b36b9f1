#include "drivers/manipulator/ui/moving_dialog_plan.h"

MovingDialogPlan::Decision MovingDialogPlan::Decide(const std::vector<AxisFlags>& axes, int manipulatorState,
                                                    bool dialogShowing) {
  bool anyPaused = false, anyLoading = false, anyUnknown = false;
  int decelerating = 0, running = 0;
  for (const AxisFlags& a : axes) {
    anyPaused = anyPaused || a.paused;
    anyLoading = anyLoading || a.loading;
    anyUnknown = anyUnknown || a.motionUnknown;
    if (a.decelerating) ++decelerating;
    if (a.state == 1 || a.state == 3 || a.state == 4) ++running;
  }
  const bool allDecelerating = decelerating == running && running > 0;
  // An axis that may still be moving, unread since, keeps the dialog with its Stop and the tool
  // bar's Stop: no reading has said it is at rest.
  const bool moving = manipulatorState == 0 || anyUnknown;

  Decision d;
  bool showing = dialogShowing;
  auto show = [&] {
    if (!showing) d.steps.push_back(Step::kShow);
    showing = true;
  };
  if (manipulatorState != 0 && anyLoading) {
    show();
    d.steps.push_back(Step::kShowLoading);
  }
  if (!moving && !anyPaused && !anyLoading && showing) {
    d.steps.push_back(Step::kClose);
    showing = false;
  }
  if (anyPaused && showing) d.steps.push_back(Step::kShowStopped);
  // While axes are paused the manipulator still counts as moving; the dialog keeps its Stopped
  // face then, so Abort and Cancel stay within reach.
  if (moving && !anyPaused) {
    show();
    d.steps.push_back(allDecelerating ? Step::kShowDecelerating : Step::kShowMoving);
  }
  d.startVisible = !(moving || anyLoading);
  return d;
}
