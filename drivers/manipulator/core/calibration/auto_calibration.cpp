#include "drivers/manipulator/core/calibration/auto_calibration.h"

#include "drivers/manipulator/core/axis/axis.h"

void AutoCalibration::Abort() {
  if (Axis* axis = axis_.load()) axis->Stop(false);
  aborted_ = true;
}
