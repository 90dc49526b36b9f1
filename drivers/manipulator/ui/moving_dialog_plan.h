#pragma once
// What the main window's timer does with the moving dialog and the Start/Stop pair, decided from
// the axes' flags alone.
#include <vector>

class MovingDialogPlan {
 public:
  struct AxisFlags {
    int state = 0;
    bool paused = false;
    bool loading = false;       // a move is being loaded
    bool decelerating = false;
    bool motionUnknown = false;  // silent since it moved, or a stop unconfirmed: counts as moving
  };
  enum class Step { kShow, kShowLoading, kClose, kShowStopped, kShowMoving, kShowDecelerating };
  struct Decision {
    std::vector<Step> steps;  // in order
    bool startVisible = true;  // else Stop is the visible one
  };

  // manipulatorState: 0 while some axis moves. dialogShowing: the dialog's state before the tick.
  static Decision Decide(const std::vector<AxisFlags>& axes, int manipulatorState, bool dialogShowing);
};
