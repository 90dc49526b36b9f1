/*
 * Gives a linear stage its starting settings; its destructor calls Retire before StopPolling,
 * ahead of the base destructor.
 */
#include "drivers/manipulator/core/axis/linear_axis.h"

LinearAxis::LinearAxis() {
  SetUnitTexts("mm", "mm/s^2", "mm/s");
  SetGear(20.0);
  SetEncoderWindowSize(1.0);
  SetBLSDistance(1.0);
  SetFLSDistance(1.0);
  SetBLSCalibration(1);
  SetMinPosition(0.0);
  SetMaxPosition(100.0);
}

LinearAxis::~LinearAxis() {
  Retire();
  StopPolling();
}
