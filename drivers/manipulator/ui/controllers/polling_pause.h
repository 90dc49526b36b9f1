#pragma once
// The axis's polling of its controller paused for a write of a page, and resumed however the
// write ends.
#include "drivers/manipulator/core/axis/axis.h"

class PollingPause {
 public:
  explicit PollingPause(Axis& axis) : axis_(axis) { axis_.StopPolling(); }
  ~PollingPause() { axis_.StartPolling(); }
  PollingPause(const PollingPause&) = delete;
  PollingPause& operator=(const PollingPause&) = delete;

 private:
  Axis& axis_;
};
