/*
 * Gives a rotary stage its starting settings and shuts it down like the linear one.
 */
#include "drivers/manipulator/core/axis/rotatoric_axis.h"

namespace {
const char kDegree[] = "\xC2\xB0";  // the degree sign in UTF-8
}

RotatoricAxis::RotatoricAxis() {
  // With the gear of 90 below, one degree is 90 / 360, a quarter of a motor revolution's steps.
  SetUnitsPerRevolution(StepRules::UnitsPerRevolutionOf(true));
  SetUnitTexts(kDegree, AnsiString(kDegree) + "/s^2", AnsiString(kDegree) + "/s");
  SetGear(90.0);
  SetEncoderWindowSize(1.0);
  SetBLSDistance(1.0);
  SetFLSDistance(1.0);
  SetBLSCalibration(1);
  SetMinPosition(0.0);
  SetMaxPosition(360.0);
}

RotatoricAxis::~RotatoricAxis() {
  Retire();
  StopPolling();
}
