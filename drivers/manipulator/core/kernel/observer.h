#pragma once
// The receiving side of the observer protocol.
#include "drivers/manipulator/core/kernel/parameters.h"

class Observer {
 public:
  virtual ~Observer() = default;
  // Runs on the notifying thread with the observer's own copy of the message.
  virtual void Update(Parameters parameters) = 0;
};
