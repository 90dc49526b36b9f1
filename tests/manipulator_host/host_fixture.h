#pragma once
// A motor driver that answers at once and counts what reached it, temporary folders and waits on
// conditions for the manipulator host tests.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "tests/support/file_text.h"

class CountingDriver : public MotorDriver {
 public:
  std::atomic<int> starts{0}, stops{0}, setSteps{0}, lastSteps{0}, servoStatus{0}, speedResult{0};
  std::atomic<double> normalCurrent{0.5};

  int Start() override {
    ++starts;
    return kDone;
  }
  int StartContinuous() override { return kDone; }
  void Calibrate(int) override {}
  int Stop(bool) override {
    ++stops;
    return kDone;
  }
  int ReadStatus(int* status, int* position, int* encoder) override {
    *status = 1;
    *position = lastSteps;
    *encoder = 0;
    return kDone;
  }
  int SetSteps(int target) override {
    ++setSteps;
    lastSteps = target;
    return kDone;
  }
  int GetSteps(int* target) override {
    *target = lastSteps;
    return kDone;
  }
  int SetSpeed(int) override { return speedResult; }
  int SetNormalCurrent(double a) override {
    normalCurrent = a;
    return kDone;
  }
  int GetNormalCurrent(double* a) override {
    *a = normalCurrent;
    return kDone;
  }
  int ReadServoStatus() override { return servoStatus; }
  AnsiString TypeName() override { return "Counting"; }
};

// An axis whose poll the test takes a pass of itself (one reading of its controller and what follows
// from it), as the axis thread would.
template <typename AxisType>
class Stepped : public AxisType {
 public:
  void Step() { this->Poll(); }
};

// An axis with a counting driver whose thread does not run, so the test sets its state.
template <typename AxisType = LinearAxis>
inline AxisType* MakeQuietAxis(const char* name, CountingDriver** driver) {
  auto* axis = new AxisType();
  auto* d = new CountingDriver();
  axis->SetMotorDriver(d, 0);
  axis->StopPolling();
  axis->SetName(name);
  axis->SetMotorStepsPerRev(400);
  axis->SetUnitsPerRevolution(1.0);
  axis->SetGear(1.0);
  if (driver) *driver = d;
  return axis;
}

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class HostTempDir {
 public:
  HostTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kinetra-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~HostTempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  HostTempDir(const HostTempDir&) = delete;
  HostTempDir& operator=(const HostTempDir&) = delete;
  std::string File(const std::string& name, const std::string& content) const {
    const std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline std::string ReadAll(const std::string& path) {
  return test_files::ReadWholeFile(path);
}
