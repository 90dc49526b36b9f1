#pragma once
// A linear stage: positions in millimetres.
#include "drivers/manipulator/core/axis/axis.h"

class LinearAxis : public Axis {
 public:
  LinearAxis();
  ~LinearAxis() override;
};
