#pragma once
// An in-process controller for axis tests: a step counter that reaches its target a few status
// reads after a start, a status the test can force, and a log of every command it was sent.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/manipulator/core/motors/motor_driver.h"

class SimMotorDriver : public MotorDriver {
 public:
  struct Command {
    std::string name;
    int value;
  };

  // Controller side, under the driver's own mutex (the axis thread reads while tests write).
  void Place(int steps) {
    std::lock_guard<std::mutex> lk(m_);
    position_ = steps;
  }
  int Position() {
    std::lock_guard<std::mutex> lk(m_);
    return position_;
  }
  // A status answered instead of the motion's own (-2: none forced).
  void Force(int status, int readResult = kDone) {
    std::lock_guard<std::mutex> lk(m_);
    forced_ = status;
    readResult_ = readResult;
  }
  // The status a move ends with (1 finished; 70 forward limit switch ...).
  void EndWith(int status) {
    std::lock_guard<std::mutex> lk(m_);
    endStatus_ = status;
  }
  // Status reads a positioning move takes.
  void SetDuration(int reads) {
    std::lock_guard<std::mutex> lk(m_);
    duration_ = reads;
  }
  void Refuse(const std::string& command, int result) {
    std::lock_guard<std::mutex> lk(m_);
    refused_.emplace_back(command, result);
  }
  void ClearLog() {
    std::lock_guard<std::mutex> lk(m_);
    log_.clear();
  }
  std::vector<Command> Log() {
    std::lock_guard<std::mutex> lk(m_);
    return log_;
  }
  std::vector<int> Values(const std::string& name) {
    std::vector<int> values;
    for (const Command& c : Log()) {
      if (c.name == name) values.push_back(c.value);
    }
    return values;
  }
  int Count(const std::string& name) { return static_cast<int>(Values(name).size()); }
  std::atomic<int> reads{0};  // status reads so far (tests poll it while the axis thread reads)

  int Start() override { return Begin("Start", false); }
  int StartContinuous() override { return Begin("StartContinuous", true); }
  void Calibrate(int kind) override { Record("Calibrate", kind); }
  int Stop(bool plain) override {
    std::lock_guard<std::mutex> lk(m_);
    log_.push_back({"Stop", plain ? 1 : 0});
    if (int r = RefusedLocked("Stop")) return r;
    if (moving_ && plain) {  // a decelerating stop leaves the motor running here
      moving_ = false;
      status_ = 72;
    }
    return kDone;
  }
  int ReadStatus(int* status, int* position, int* encoder) override {
    std::lock_guard<std::mutex> lk(m_);
    ++reads;
    if (moving_ && !continuous_) {
      if (--remaining_ <= 0) {
        position_ = target_;
        moving_ = false;
        status_ = endStatus_;
      } else {
        position_ += (target_ - position_) / (remaining_ + 1);
      }
    } else if (moving_) {
      position_ += direction_;
    }
    *status = forced_ != -2 ? forced_ : (moving_ ? 0 : status_);
    *position = position_;
    *encoder = position_;
    return readResult_;
  }
  int SetSteps(int target) override { return Set("SetSteps", target, [&] { target_ = target; }); }
  int GetSteps(int* target) override {
    std::lock_guard<std::mutex> lk(m_);
    *target = target_;
    return kDone;
  }
  AnsiString TypeName() override { return "Sim"; }
  int ReadLockedLS(int* letter, bool) override {
    *letter = 'N';
    return kDone;
  }
  int SetSpeed(int speed) override { return Set("SetSpeed", speed, [] {}); }
  int SetMotorPosition(int steps) override { return Set("SetMotorPosition", steps, [&] { position_ = steps; }); }
  int SetEncoderPosition(int steps) override { return Set("SetEncoderPosition", steps, [] {}); }
  int SetDirection(int direction) override { return Set("SetDirection", direction, [&] { direction_ = direction; }); }
  int SetAcceleration(double v) override { return Set("SetAcceleration", static_cast<int>(v * 1000), [] {}); }
  int SetDeceleration(double v) override { return Set("SetDeceleration", static_cast<int>(v * 1000), [] {}); }
  int ClearError() override { return Set("ClearError", 0, [] {}); }
  int WriteParameters() override { return Set("WriteParameters", 0, [] {}); }

 private:
  int Begin(const char* name, bool continuous) {
    std::lock_guard<std::mutex> lk(m_);
    log_.push_back({name, target_});
    if (int r = RefusedLocked(name)) return r;
    moving_ = true;
    continuous_ = continuous;
    remaining_ = duration_;
    status_ = 0;
    return kDone;
  }
  int Set(const char* name, int value, const std::function<void()>& apply) {
    std::lock_guard<std::mutex> lk(m_);
    log_.push_back({name, value});
    if (int r = RefusedLocked(name)) return r;
    apply();
    return kDone;
  }
  void Record(const char* name, int value) {
    std::lock_guard<std::mutex> lk(m_);
    log_.push_back({name, value});
  }
  int RefusedLocked(const std::string& name) {
    for (const auto& [command, result] : refused_) {
      if (command == name) return result;
    }
    return 0;
  }

  std::mutex m_;
  int position_ = 0;
  int target_ = 0;
  int direction_ = 1;
  bool moving_ = false;
  bool continuous_ = false;
  int remaining_ = 0;
  int duration_ = 6;
  int status_ = 1;
  int endStatus_ = 1;
  int forced_ = -2;
  int readResult_ = kDone;
  std::vector<std::pair<std::string, int>> refused_;
  std::vector<Command> log_;
};

// Polls a condition until it holds or a generous deadline passes.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
