/*
 * Plays the part of a motor controller so that driver tests need no hardware: public fields hold
 * the controller's values, and tests preset or inspect them directly. The accessors that have such
 * a field behind them go through the private Get and Set templates, which look up a planned
 * failure by operation name before they move the value. WriteParameters and CompareParameters then
 * set these values against the Stored ones kept by the base class.
 */
#pragma once
// An in-process controller behind the motor-driver interface, following the WriteParameters scheme.
#include <map>
#include <string>
#include <vector>

#include "drivers/manipulator/core/motors/motor_driver.h"

class FakeMotorDriver : public MotorDriver {
 public:
  // The controller's side.
  int directionSettings = 0;
  int windowSize = 0;
  int blsDistance = 0;
  double normalCurrent = 0.0;
  // A letter code kept as an int: enabling the switches stores 'N', disabling them 'O', and tests
  // preset others such as 'B' or 'F'.
  int lockedLS = 'N';
  // The lookup does not consume an entry, so a planned failure stays in force until the test
  // removes it.
  std::map<std::string, int> failGet;  // operation name -> result to answer
  std::map<std::string, int> failSet;
  std::vector<std::string> calls;      // writes that reached the controller

  int Start() override { return kDone; }
  int StartContinuous() override { return kDone; }
  void Calibrate(int) override {}
  int Stop(bool) override { return kDone; }
  int ReadStatus(int* status, int* position, int* encoder) override {
    *status = 1;
    *position = 0;
    *encoder = 0;
    return kDone;
  }
  int SetSteps(int) override { return kDone; }
  int GetSteps(int* target) override {
    *target = 0;
    return kDone;
  }
  AnsiString TypeName() override { return "Fake"; }

  int GetDirectionSettings(int* v) override { return Get("DirectionSettings", v, directionSettings); }
  int SetDirectionSettings(int v) override { return Set("DirectionSettings", &directionSettings, v); }
  int GetWindowSize(int* v) override { return Get("WindowSize", v, windowSize); }
  int SetWindowSize(int v) override { return Set("WindowSize", &windowSize, v); }
  int GetDistanceBLS(int* v) override { return Get("BLS", v, blsDistance); }
  int SetDistanceBLS(int v) override { return Set("BLS", &blsDistance, v); }
  int GetNormalCurrent(double* v) override { return Get("NormalCurrent", v, normalCurrent); }
  int SetNormalCurrent(double v) override { return Set("NormalCurrent", &normalCurrent, v); }
  int ReadLockedLS(int* letter, bool) override { return Get("LockedLS", letter, lockedLS); }
  // Both switch writes change lockedLS but fail under separate names, EnableLS and DisableLS. The
  // int() cast is needed because Set deduces one type from both the field and the value, and a
  // plain char would conflict with int.
  int EnableLimitSwitches() override { return Set("EnableLS", &lockedLS, int('N')); }
  int DisableLimitSwitches() override { return Set("DisableLS", &lockedLS, int('O')); }

  int WriteParameters() override {
    using namespace std::placeholders;
    bool failed = false;
    // The |= always evaluates its right side, so a failed write does not keep the later parameters
    // from being synchronised.
    failed |= SyncParameter([this](int* v) { return GetDirectionSettings(v); },
                            [this](int v) { return SetDirectionSettings(v); }, StoredDirectionSettings());
    failed |= SyncParameter([this](int* v) { return GetWindowSize(v); },
                            [this](int v) { return SetWindowSize(v); }, StoredEncoderWindowSize());
    failed |= SyncParameter([this](int* v) { return GetDistanceBLS(v); },
                            [this](int v) { return SetDistanceBLS(v); }, StoredBLSDistance());
    failed |= SyncParameter([this](double* v) { return GetNormalCurrent(v); },
                            [this](double v) { return SetNormalCurrent(v); }, StoredNormalCurrent());
    failed |= SyncLimitSwitches();
    return failed ? -1 : 0;
  }
  AnsiString CompareParameters() override {
    AnsiString names;
    int i = 0;
    // A parameter that cannot be read is left out of the answer, since i would then hold no value
    // of its own.
    if (GetDirectionSettings(&i) == kDone && i != StoredDirectionSettings()) names += "DirectionSettings ";
    if (GetWindowSize(&i) == kDone && i != StoredEncoderWindowSize()) names += "WindowSize ";
    return names + CompareLimitSwitches();
  }

  // Test access to configured values that only the settings load sets.
  void Configure(double gear, int stepsPerRev) {
    gear_ = gear;
    motorStepsPerRev_ = stepsPerRev;
  }

 private:
  template <typename T, typename U>
  int Get(const std::string& name, T* out, U value) {
    // A planned failure returns before *out is written, so the caller must check the result before
    // it uses the value.
    auto it = failGet.find(name);
    if (it != failGet.end()) return it->second;
    *out = static_cast<T>(value);
    return kDone;
  }
  template <typename T>
  int Set(const std::string& name, T* field, T value) {
    // A refused write leaves both calls and the field as they were; calls therefore lists accepted
    // writes in the order they came.
    auto it = failSet.find(name);
    if (it != failSet.end()) return it->second;
    calls.push_back(name);
    *field = value;
    return kDone;
  }
};
