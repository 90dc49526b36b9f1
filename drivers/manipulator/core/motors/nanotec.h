#pragma once
#include <atomic>
#include <cstdint>

#include "drivers/manipulator/core/motors/motor_driver.h"

struct NanotecFunctions;

// The motor driver for Nanotec stepper controllers: every operation is one or two calls of the
// controller library; step modes and ramps are converted between axis values and the library's.
// Every library failure answers kWrongState.
class Nanotec : public MotorDriver {
 public:
  // The library the process loaded (NanotecLibrary); without it every call fails.
  Nanotec();
  // A driver on the given library's exports (null: every call fails).
  explicit Nanotec(const NanotecFunctions* library);
  ~Nanotec() override;

  // Makes FactorMotors build a Nanotec for type 1.
  static void RegisterDriver();

  int Start() override;
  int StartContinuous() override;
  void Calibrate(int kind) override;
  int Stop(bool plain) override;
  int ReadStatus(int* status, int* position, int* encoder) override;
  int SetSteps(int target) override;
  int GetSteps(int* target) override;
  AnsiString TypeName() override;
  int GetStepMode(int* stepsPerRevolution) override;
  int SetStepMode(int stepsPerRevolution) override;
  int ClearError() override;
  int DisableLimitSwitches() override;
  int EnableLimitSwitches() override;
  int LockLS(int letter) override;
  int UnLockLS(int letter) override;
  int ReadLockedLS(int* letter, bool selector) override;
  int SetAcceleration(double unitsPerS2) override;
  int GetAcceleration(double* unitsPerS2) override;
  int SetDeceleration(double unitsPerS2) override;
  int GetDeceleration(double* unitsPerS2) override;
  int SetSpeed(int speed) override;
  int GetSpeed(int* speed) override;
  int SetNormalCurrent(double amperes) override;
  int GetNormalCurrent(double* amperes) override;
  int SetMotionCurrent(double amperes) override;
  int GetMotionCurrent(double* amperes) override;
  int SetDistanceBLS(int steps) override;
  int GetDistanceBLS(int* steps) override;
  int SetDistanceFLS(int steps) override;
  int GetDistanceFLS(int* steps) override;
  int SetVelocityLS(int velocity) override;
  int GetVelocityLS(int* velocity) override;
  int SetMotorPosition(int steps) override;
  int SetEncoderPosition(int steps) override;
  int SetEncoderState(bool on) override;
  int GetEncoderState(bool* on) override;
  int SetWindowSize(int steps) override;
  int GetWindowSize(int* steps) override;
  int SetDirectionSettings(int bits) override;
  int GetDirectionSettings(int* bits) override;
  int SetDirection(int direction) override;
  int GetVersion(int* packed) override;
  int GetRawStatus() override;
  int GetLastStatus() override;
  int GetCOM() override;
  int GetAddress() override;
  int GetGroup() override;
  void SetGroup(int group) override;
  void SetMaskingFlag(int flag) override;
  void SetCOM(int port) override;
  void SetAddress(int address) override;
  void SetMoveMode(bool continuous) override;
  AnsiString SpeedUnitText() override;
  int SetLimitSwitchBehavior(int behaviour) override;
  int GetLimitSwitchBehavior(int* behaviour) override;
  int WriteParameters() override;
  AnsiString CompareParameters() override;

  // The calibration request for a kind: 1 -> 1, 2 -> 4, 3 -> 7, other kinds 0.
  static int CalibrationRequest(int kind);
  // Step modes: steps per revolution to the library's mode (10 when none fits) and back (0 for
  // a mode the driver does not know).
  static int ToStepMode(int stepsPerRevolution);
  static int FromStepMode(int mode);
  // Ramps: axis units per s² to the library's value and back. False when the value gives no
  // ramp in the 32-bit range.
  static bool ToRamp(double unitsPerS2, int* ramp);
  // The library's value before it is cut to a whole number: (3000 / (ramp + 11.7))², the ramp
  // taken to 0.0001 first (motor::RoundRamp); 0 when the divisor is 0. The axis asks it whether a
  // ramp changed for the controller.
  static double RampValue(double unitsPerS2);
  static double FromRamp(int ramp);
  // The largest encoder window the library takes.
  static constexpr int kMaxWindowSize = 250;

  // The handle calls go to: the library's, or its broadcast handle while the device address is the
  // broadcast address.
  int Handle() const { return handle_.load(); }

 private:
  // A library call's result as the driver's: 0 done, kWrongState on any failure.
  template <typename F, typename... Args>
  int Call(F NanotecFunctions::*function, Args... args);

  int WriteRamp(bool deceleration, double unitsPerS2);
  int ReadRamp(bool deceleration, double* unitsPerS2, int* ramp);

  const NanotecFunctions* library_;
  std::atomic<int> handle_{0};
  std::atomic<int> savedHandle_{0};
  int lastStatus_ = 0;
  int rawStatus_ = 0;
  std::atomic<uint8_t> direction_{0};
  std::atomic<bool> directionRemembered_{false};
  std::atomic<bool> continuous_{false};
  std::atomic<int> target_{0};  // the absolute target of the last positioning move
  std::atomic<bool> interrupted_{false};  // that move was stopped before a new target came
  std::atomic<int> address_{0};
  std::atomic<int> group_{0};
  std::atomic<int> port_{0};
};
