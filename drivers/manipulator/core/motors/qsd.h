#pragma once
#include "drivers/manipulator/core/motors/motor_driver.h"

class QSDSerialProtocol;

// The motor driver for QSD stepper controllers: each operation is one command of its own
// protocol; accelerations and currents are converted between axis values and controller words.
class QSD : public MotorDriver {
 public:
  QSD();
  ~QSD() override;

  // Makes FactorMotors build a QSD for type 0, joined to the shared frame (Zelmar::Frame::Shared).
  static void RegisterDriver();

  int Start() override;
  int StartContinuous() override;
  void Calibrate(int kind) override;
  int Stop(bool plain) override;
  int StopOnce(bool plain) override;
  int StopAhead(bool plain) override;
  // The protocol's re-sends; none once the controller is known to have stopped answering.
  int StopResends() override;
  void EndRetries() override;
  // The protocol's time-out and 50 ms for the frame on the line and the threads' turns.
  std::chrono::milliseconds ExchangeBound() override;
  int ReadStatus(int* status, int* position, int* encoder) override;
  int SetSteps(int target) override;
  int GetSteps(int* target) override;
  AnsiString TypeName() override;
  int GetStepMode(int* stepsPerRevolution) override;
  int SetStepMode(int stepsPerRevolution) override;
  int UnlockController() override;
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
  int GetMotorPosition(int* steps) override;
  int SetEncoderState(bool on) override;
  int GetEncoderState(bool* on) override;
  int SetWindowSize(int steps) override;
  int GetWindowSize(int* steps) override;
  int SetEncoderRatio(int numerator, int denominator) override;
  int GetEncoderRatio(int* numerator, int* denominator) override;
  int SetDirectionSettings(int bits) override;
  int GetDirectionSettings(int* bits) override;
  int WriteDeviceAddress(int address) override;
  int WriteDeviceGroup(int group) override;
  int SetDirection(int direction) override;
  int GetDirection(int* direction) override;
  int GetVersion(int* packed) override;
  int SetCounterSize(int size) override;
  int GetCounterSize(int* size) override;
  int GetRawStatus() override;
  int GetCOM() override;
  int GetAddress() override;
  int GetGroup() override;
  int GetLastStatus() override;
  // A reset code seen by any command is reported as status 3 by every status read until then.
  void AcknowledgeReset() override;
  bool IsSilent() override;
  void SetGroup(int group) override;
  void SetCOM(int port) override;
  void SetAddress(int address) override;
  QSDSerialProtocol* GetSerialProtocol() override;
  int WriteParameters() override;
  AnsiString CompareParameters() override;

  // Ramp conversion: axis units per s² to the controller's word and back. False when the
  // value gives no word in the 32-bit range (not finite, or far too small).
  bool ToRampWord(double unitsPerS2, int* word) const;
  double FromRampWord(int word) const;
  // Currents travel in units of 0.2 A.
  static bool ToCurrentUnits(double amperes, int* units);
  static double FromCurrentUnits(int units);

 protected:
  void StopOwedChanged(bool owed) override;

 private:
  // The last status read said the controller does not answer: its stops go once.
  bool IsKnownSilent();

  QSDSerialProtocol* protocol_;
  int lastStatus_ = 2;
  int rawStatus_ = 0;
};
