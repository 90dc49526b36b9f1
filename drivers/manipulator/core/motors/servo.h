#pragma once
#include <atomic>
#include <cstdint>

#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/plc/plc_line.h"

class PLCProtocol;

// The motor driver of a servo axis run by a PLC program: every operation is a write or read of
// the PLC devices reserved for the axis number (1 to 10). Reads come from the PLC protocol's
// cached blocks; commands go to the PLC at once. Two starts are at least 1500 ms apart.
class Servo : public MotorDriver {
 public:
  enum DeviceKind { kRelay, kParameter, kStatusArea };
  // Command numbers of the device map.
  enum RelayCommand {
    kStartRelay = 0,
    kStopRelay,
    kClearErrorRelay,
    kRotaryRelay,
    kServoOnRelay,
    kLimitSwitchRelay,
    kPositionStrobeRelay
  };
  enum ParameterCommand {
    kAcceleration = 0,
    kDeceleration = 1,
    kServoParameter2 = 2,
    kServoParameter4 = 4,
    kGear = 6,
    kPulsesPerRevolution = 8
  };
  enum StatusCommand {
    kServoMode = 0,
    kTarget = 1,
    kSpeed = 3,
    kStatusWord = 5,
    kPosition = 6,
    kServoStatus = 8
  };

  static constexpr uint32_t kStartSpacingMs = 1500;
  static constexpr int kMaxFX3USpeed = 199999;

  // On the process's PLC protocol.
  Servo();
  // On the given protocol (null: no PLC, every operation answers kBadParameter).
  explicit Servo(PLCProtocol* plc);
  ~Servo() override;

  // Makes FactorMotors build a Servo for type 2.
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
  int ReadLockedLS(int* letter, bool fresh) override;
  int SetAcceleration(double value) override;
  int GetAcceleration(double* value) override;
  int SetDeceleration(double value) override;
  int GetDeceleration(double* value) override;
  int SetSpeed(int speed) override;
  int GetSpeed(int* speed) override;
  int SetNormalCurrent(double amperes) override;
  int GetNormalCurrent(double* amperes) override;
  int SetMotorPosition(int steps) override;
  int SetEncoderPosition(int steps) override;
  int GetMotorPosition(int* steps) override;
  int SetDirection(int direction) override;
  int GetDirection(int* direction) override;
  int GetVersion(int* packed) override;
  int GetRawStatus() override;
  int GetCOM() override;
  AnsiString GetIPAddress() override;
  int GetAddress() override;
  int GetLastStatus() override;
  void SetCOM(int port) override;
  void SetIPAddress(const AnsiString& address) override;
  void SetAddress(int address) override;
  AnsiString SpeedUnitText() override;
  void SetPLCDriverType(int type) override;
  bool IsEthernetPLC() override;
  int ReadLimitSwitchState(int* flags) override;
  int SetServoMode(int mode) override;
  int SetGear(double gear) override;
  int GetGear(double* gear) override;
  int SetServoParameter4(int value) override;
  int GetServoParameter4(int* value) override;
  int SetServoParameter2(int value) override;
  int GetServoParameter2(int* value) override;
  int SetServoBit3(bool on) override;
  int WriteParameters() override;
  AnsiString CompareParameters() override;
  using MotorDriver::LoadSettings;
  int LoadSettings(TZMIniFile& file, const AnsiString& section) override;
  void SaveSettings(TZMIniFile& file, const AnsiString& section) override;
  int ReadServoStatus() override;
  int ReadServoValue32() override;

  // The active PLC's driver type, or -1 without the PLC protocol.
  int GetPLCDriverType();
  // SetCOM with its answer: 0, the PLC's refusal, or the reopen's result.
  int ChangePort(int port);
  // The calibration request for a kind on the active PLC (0 when none fits).
  int CalibrationRequest(int kind);
  // The start command shared by Start, StartContinuous and the decelerating Stop (in the stop's lane).
  int SendStart(PLCLine::Lane lane = PLCLine::kInTurn);

  // The device of axis a for a command: "M102", "D124", "D1612".
  static AnsiString DeviceName(DeviceKind kind, int command, int axis);
  // The status code of a status word: see the map in the .cpp.
  static int MapStatus(int word, bool ready);

 private:
  bool HasAxis() const;
  AnsiString Device(DeviceKind kind, int command) const { return DeviceName(kind, command, axisNumber_); }
  int SetRelay(int command, bool on, PLCLine::Lane lane = PLCLine::kInTurn);
  int WriteFloatAt(DeviceKind kind, int command, double value, PLCLine::Lane lane = PLCLine::kInTurn);
  int ReadFloatAt(DeviceKind kind, int command, double* value);
  int ReadTruncated(DeviceKind kind, int command, int* value);
  int WriteRegister(DeviceKind kind, int command, int value);

  PLCProtocol* plc_;
  std::atomic<int> axisNumber_{0};
  int lastStatusWord_ = 0;
  int lastStatus_ = 0;
  int directionFactor_ = 1;
  std::atomic<bool> lsRelayState_{false};
  std::atomic<uint32_t> lastStartTime_{0};
};
