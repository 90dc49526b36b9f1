#pragma once
// Per channel a short history of one sample per fixed period, answering the smallest and the
// largest sample: a program's ranges must hold for the whole history before they count as met.
// Used from one thread at a time (the panel's data path).
#include <cstdint>
#include <deque>
#include <vector>

class TZMAnalizeWindow {
 public:
  TZMAnalizeWindow() = default;

  void SetWindowLength(unsigned int milliseconds) { windowLength_ = milliseconds; }
  unsigned int GetWindowLength() const { return windowLength_; }
  // Discards all history: count empty channels of at most capacity samples each.
  void SetChannels(int count, int capacity);
  // Within one period the latest value wins; periods follow a fixed schedule.
  void AddValue(unsigned int channel, double value);
  // Whether channel 0 holds capacity samples.
  bool IsFull() const;
  bool GetMin(unsigned int channel, double* out) const;
  bool GetMax(unsigned int channel, double* out) const;
  int SampleCount(unsigned int channel) const;

 private:
  int capacity_ = 0;
  unsigned int windowLength_ = 0;
  std::vector<std::deque<double>> channels_;
  std::vector<uint32_t> periodStarts_;  // 0: no sample yet
};
