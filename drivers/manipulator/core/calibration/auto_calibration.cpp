#include "drivers/manipulator/core/calibration/auto_calibration.h"

#include "drivers/manipulator/core/axis/axis.h"

void AutoCalibration::Abort() {
  // A stop that came before the abort failed the run, whether or not the run had looked yet.
  if (Axis* run = runAxis_.load()) stopBeforeAbort_ = run->GetLastStop();
  // The flag before the abort's own stop: a run that sees that stop then knows it was this abort.
  aborted_ = true;
  if (Axis* axis = axis_.load()) axis->Stop(false);
}

void AutoCalibration::AskedAt(StopNumber askedAt) {
  askedAt_ = askedAt;
  asked_ = true;
}

void AutoCalibration::BeginRun(Axis* axis) {
  aborted_ = false;
  stopBeforeAbort_ = 0;
  runAxis_ = axis;
  stopSinceBegin_ = asked_.exchange(false) ? askedAt_.load() : StopSequence::Latest();
}

bool AutoCalibration::StoppedSinceBegin() const {
  Axis* axis = runAxis_.load();
  if (axis == nullptr) return false;
  const StopNumber since = stopSinceBegin_.load();
  const bool stopped = axis->StoppedSince(since);
  // The flag read after the count: an abort's flag is set before its stop. An aborted run counts
  // only the stops that came before the abort.
  if (!aborted_.load()) return stopped;
  return stopBeforeAbort_.load() > since;
}
