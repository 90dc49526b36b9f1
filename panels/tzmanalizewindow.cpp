/*
 * Keeps a bounded queue of samples per channel and scans it for the extremes. SetChannels must
 * come first, since values for channels it has not made are dropped. AddValue either replaces the
 * newest sample or appends one and drops the oldest when the queue is full, and the queries read
 * what is left.
 */
#include "panels/tzmanalizewindow.h"

#include "framework/double_compare.h"
#include "platform/clock.h"

void TZMAnalizeWindow::SetChannels(int count, int capacity) {
  capacity_ = capacity;
  channels_.assign(static_cast<size_t>(count > 0 ? count : 0), {});
  periodStarts_.assign(channels_.size(), 0);
}

void TZMAnalizeWindow::AddValue(unsigned int channel, double value) {
  if (channel >= channels_.size()) return;
  std::deque<double>& samples = channels_[channel];
  uint32_t& start = periodStarts_[channel];
  const uint32_t now = platform::TickCount();
  const uint32_t elapsed = now - start;  // unsigned: the wrap of the tick counter is harmless
  // With a length of 1000 and a start of 5000, a value at tick 6000 still replaces the newest
  // sample, while one at 6001 is appended and moves the start to about 6000. A length of 0 never
  // replaces.
  if (windowLength_ != 0 && elapsed <= windowLength_ && !samples.empty()) {
    samples.back() = value;
    return;
  }
  if (capacity_ > 0 && static_cast<int>(samples.size()) >= capacity_) samples.pop_front();
  if (capacity_ > 0) samples.push_back(value);
  // The next period follows the schedule, not the present, so a pause is caught up sample by sample.
  if (start == 0) {
    start = now;
  } else {
    start = start + windowLength_ + (platform::TickCount() - now);
  }
}

bool TZMAnalizeWindow::IsFull() const {
  if (channels_.empty()) return false;
  return static_cast<int>(channels_[0].size()) == capacity_;
}

int TZMAnalizeWindow::SampleCount(unsigned int channel) const {
  return channel < channels_.size() ? static_cast<int>(channels_[channel].size()) : 0;
}

bool TZMAnalizeWindow::GetMax(unsigned int channel, double* out) const {
  if (out == nullptr || channel >= channels_.size() || channels_[channel].empty()) return false;
  // Starts from a real sample rather than 0, so a history of negative values gives the right
  // answer.
  double max = channels_[channel].front();
  for (double s : channels_[channel])
    if (IsGreaterDouble(s, max, 1e-15, false)) max = s;
  *out = max;
  return true;
}

bool TZMAnalizeWindow::GetMin(unsigned int channel, double* out) const {
  if (out == nullptr || channel >= channels_.size() || channels_[channel].empty()) return false;
  double min = channels_[channel].front();
  for (double s : channels_[channel])
    if (IsLessDouble(s, min, 1e-15, false)) min = s;
  *out = min;
  return true;
}
