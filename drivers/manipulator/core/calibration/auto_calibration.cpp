#include "drivers/manipulator/core/calibration/auto_calibration.h"

#include "drivers/manipulator/core/axis/axis.h"

void AutoCalibration::Abort() {
  // The flag first: a run that sees the stop then knows it was this abort.
  aborted_ = true;
  if (Axis* axis = axis_.load()) axis->Stop(false);
}

void AutoCalibration::AskedAt(StopNumber askedAt) {
  askedAt_ = askedAt;
  asked_ = true;
}

void AutoCalibration::BeginRun(Axis* axis) {
  aborted_ = false;
  runAxis_ = axis;
  stopSinceBegin_ = asked_.exchange(false) ? askedAt_.load() : StopSequence::Latest();
}

bool AutoCalibration::StoppedSinceBegin() const {
  Axis* axis = runAxis_.load();
  if (axis == nullptr || !axis->StoppedSince(stopSinceBegin_.load())) return false;
  return !aborted_.load();  // read after the count: an abort's flag is set before its stop
}
