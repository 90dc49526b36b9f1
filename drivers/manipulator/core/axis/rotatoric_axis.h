#pragma once
// A rotary stage: positions in degrees.
#include "drivers/manipulator/core/axis/axis.h"

class RotatoricAxis : public Axis {
 public:
  RotatoricAxis();
  ~RotatoricAxis() override;
};
