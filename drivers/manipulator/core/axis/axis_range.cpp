// The control range: positions are kept raw and shown folded into [MinPosition, MaxPosition) by
// segment counters with a hysteresis band at the borders; a bounded axis that leaves its segment
// is out of range.
#include <climits>
#include <cmath>

#include "drivers/manipulator/core/axis/axis.h"

// Turns a raw position into a segment number and the place inside that segment. FoldIntoRange
// takes its segment from UpdateRangeCounter, which keeps separate stored counters for position and
// display and lets the position one raise the range error. RezeroIntoRange writes the folded value
// into the controller, and ReadRangeReference takes the segment reported afterwards as the new
// starting point.
int Axis::SegmentIndex(double x, double min, double max) {
  const double width = max - min;
  // A range that is empty or reversed has no segments; counting would never end.
  if (!(width > 0.0) || !std::isfinite(x) || !std::isfinite(width)) return 0;
  const double k = std::floor((x - min) / width);
  if (k >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (k <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(k);
}

bool Axis::IsFullCircle() {
  if (!IsRotary()) return false;
  Zelmar::ObjectGuard guard(this);
  return minPosition_ == 0.0 && maxPosition_ == 360.0;
}

// The stored counter is kept while x lies within delta of a border and the counter matches the
// segment on either side. With range 0 to 100, delta 5 and counter 0, x = 103 gives d = 1, but 103
// - 5 still falls in segment 0, so 0 stays. At 106 the band is left and the counter becomes 1.
int Axis::UpdateRangeCounter(double x, bool display) {
  double min, max, delta;
  int counter;
  bool referenceValid;
  {
    Zelmar::ObjectGuard guard(this);
    min = minPosition_;
    max = maxPosition_;
    delta = deltaRange_;
    counter = display ? displaySegment_ : positionSegment_;
    referenceValid = rangeReferenceValid_;
  }
  const bool fullCircle = IsFullCircle();
  const int d = SegmentIndex(x, min, max);
  const double width = max - min;
  const double b0 = min + width * d;
  // Added as doubles, because SegmentIndex may return INT_MAX and d + 1 would overflow as an int.
  const double b1 = min + width * (static_cast<double>(d) + 1.0);
  const bool near = !fullCircle && ((b0 - delta <= x && x <= b0 + delta) || (b1 - delta <= x && x <= b1 + delta));
  const bool keep = near && width != 0.0 &&
                    (counter == SegmentIndex(x - delta, min, max) || counter == SegmentIndex(x + delta, min, max));
  if (!keep) {
    // The counter moves on even when the error is refused.
    if (d != counter && !fullCircle && referenceValid && !display) SetErrorOutsideRange(true);
    counter = d;
    Zelmar::ObjectGuard guard(this);
    (display ? displaySegment_ : positionSegment_) = d;
  }
  return counter;
}

double Axis::FoldIntoRange(double x, bool display) {
  const int counter = UpdateRangeCounter(x, display);
  Zelmar::ObjectGuard guard(this);
  const double min = minPosition_;
  const double width = maxPosition_ - minPosition_;
  // For 0 to 360, -10 has counter -1 and gives 350. A counter held by the band leaves the result
  // slightly outside the range: 103 above stays 103.
  return min + (x - (min + counter * width));
}

void Axis::ReadRangeReference() {
  MotorDriver* driver = GetMotorDriver();
  int status = 0;
  int steps = 0;
  int encoder = 0;
  const int result = driver != nullptr ? driver->ReadStatus(&status, &steps, &encoder) : MotorDriver::kNotSupported;
  Zelmar::ObjectGuard guard(this);
  // Without an answer the segments come from the position already stored.
  if (result == MotorDriver::kDone) position_ = StepsToUnits(useEncoder_ ? encoder : steps);
  positionSegment_ = displaySegment_ = SegmentIndex(position_, minPosition_, maxPosition_);
  rangeReferenceValid_ = true;
}

void Axis::RezeroIntoRange() {
  const double position = GetPosition(true);
  MotorDriver* driver = GetMotorDriver();
  if (driver == nullptr) return;
  const double folded = FoldIntoRange(position, false);
  int steps = 0;
  // A position that has no step value leaves both controller counters as they were.
  if (ToSteps(folded, &steps) != MotorDriver::kDone) return;
  driver->SetMotorPosition(steps);
  driver->SetEncoderPosition(steps);
  SetRezeroed(true, steps);
}

bool Axis::SetErrorOutsideRange(bool on) {
  if (on && (IsCalibrationInProgress() || !GetEnableControlRange())) return false;
  {
    Zelmar::ObjectGuard guard(this);
    errorOutsideRange_ = on;
    errorOutsideRangeKey_ = on ? 1 : 0;  // what the file holds from now on, and a save writes
  }
  WriteKeyToSections("ErrorOutsideRange", on ? "1" : "0", false);
  return true;
}

void Axis::ClearErrorOutsideRange() {
  if (GetErrorOutsideRange()) {
    // Must come first: re-zeroing may change the segment, and with a valid reference that would
    // raise the error being cleared.
    SetRangeReferenceValid(false);
    RezeroIntoRange();
    ReadRangeReference();
  }
  SetErrorOutsideRange(false);
}

bool Axis::IsRangeReferenceValid() { return Read(rangeReferenceValid_); }
void Axis::SetRangeReferenceValid(bool on) { Write(rangeReferenceValid_, on); }
int Axis::GetPositionSegment() { return Read(positionSegment_); }
int Axis::GetDisplaySegment() { return Read(displaySegment_); }
