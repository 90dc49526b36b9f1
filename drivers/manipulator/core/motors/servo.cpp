/*
 * Drives one servo axis through a PLC by writing and reading its relays (M) and registers (D). An
 * axis operation checks the axis number, derives a device address from a command number and the
 * axis, passes it to the shared PLC protocol and turns the answer into a driver result code.
 * Target and speed are just stored in registers; the move begins when the start relay is set, so
 * values must be written before the start. ReadStatus keeps the last status word and its mapped
 * status under the object's lock, and other methods answer from that copy without asking the PLC.
 */
#include "drivers/manipulator/core/motors/servo.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "drivers/manipulator/core/axis/axis_codes.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/calibration/calibration.h"
#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/plc/plc_line.h"
#include "drivers/manipulator/core/plc/plc_protocol.h"
#include "framework/tzminifile.h"
#include "platform/clock.h"

namespace {

constexpr int kFirstAxis = 1;
constexpr int kLastAxis = 10;
constexpr uint32_t kStartPollMs = 100;
constexpr uint32_t kSettleMs = 500;
constexpr const char* kFX3UModeRelay = "M8338";

// A PLC answer as the driver's: 0 done, 3 the transaction failed.
int Transaction(int result) { return result == 0 ? MotorDriver::kDone : MotorDriver::kNoAnswer; }

// A double truncated toward zero, or false outside the 32-bit range.
bool Truncate(double value, int* out) {
  // Truncating before the range test lets 2147483647.9 through as 2147483647. NaN and infinity
  // fail the finite test, and out is left untouched when the result is false.
  const double t = std::trunc(value);
  if (!std::isfinite(t) || t > std::numeric_limits<int32_t>::max() || t < std::numeric_limits<int32_t>::min())
    return false;
  *out = static_cast<int>(t);
  return true;
}

// Used where a readback or a comparison needs some number: a value with no 32-bit form counts as 0
// instead of reaching an undefined cast.
int TruncateOrZero(double value) {
  int out = 0;
  return Truncate(value, &out) ? out : 0;
}

}  // namespace

Servo::Servo() : Servo(PLCProtocol::GetInstance()) {}

// The protocol object is borrowed and may be null, which is why the methods below test plc_ before
// using it.
Servo::Servo(PLCProtocol* plc) : plc_(plc) { SetName("Servo"); }

Servo::~Servo() {
  ReleaseSetupForm();  // the page talks to this controller
  EndCalibration();    // the PLC protocol is shared and stays
}

void Servo::RegisterDriver() {
  FactorMotors::RegisterDriver(MotorDriver::kServo, [] { return new Servo; });
}

// The address is a base plus ten per command plus the axis offset, with axes counted from 1. Some
// commands take two registers per axis: parameter command 2 on axis 3 gives 100 + 20 + 2 * 2 =
// D124, while command 1 gives 100 + 10 + 2 = D112. For ten axes a two-register command spans
// twenty addresses, D120 to D139 here, so it also covers the ten that belong to the next command
// number. Check this before adding a command or changing a stride.
AnsiString Servo::DeviceName(DeviceKind kind, int command, int axis) {
  const int a = axis - 1;
  switch (kind) {
    case kRelay:
      return "M" + std::to_string(100 + 10 * command + a);
    case kParameter: {
      const int s = (command == 2 || command == 4 || command == 6 || command == 8) ? 2 : 1;
      return "D" + std::to_string(100 + 10 * command + a * s);
    }
    case kStatusArea:
    default: {
      const int s = (command == 1 || command == 3 || command == 6) ? 2 : 1;
      return "D" + std::to_string(1560 + 10 * command + a * s);
    }
  }
}

// Later rules override earlier ones.
int Servo::MapStatus(int word, bool ready) {
  // A word with no matching bit stays finished. The order of the tests is the priority: 0x0804
  // first gives the forward switch and then the error, but 0x0805 ends as moving, because low bits
  // 01 are tested after the switch and error bits. An axis that is not ready overrides whatever
  // the word says.
  int status = DriverStatus::kFinished;
  if ((word & 0x0003) == 0x0003) status = DriverStatus::kStop;
  if (word & 0x0004) status = DriverStatus::kOnForwardSwitch;
  if (word & 0x0008) status = DriverStatus::kOnBackwardSwitch;
  if (word & 0x0800) status = DriverStatus::kError;
  if (word & 0x0100) status = DriverStatus::kWrongForwardSwitch;
  if (word & 0x0200) status = DriverStatus::kWrongBackwardSwitch;
  if (word & 0x4000) status = DriverStatus::kBothSwitches;
  if (word & 0x0040) status = DriverStatus::kChipSelectLocked;
  if (word & 0x0400) status = DriverStatus::kError;
  if (word & 0x0080) status = DriverStatus::kMechanicalProblem;
  if ((word & 0x0003) == 0x0001) status = DriverStatus::kMoving;
  if (!ready) status = DriverStatus::kNoCommunication;
  return status;
}

// Must pass before an address is built. Axis 0 would give offset -1 and axis 11 offset 10, both of
// which land in the slots of a neighbouring command. The number is copied once so that both bounds
// test the same value.
bool Servo::HasAxis() const {
  const int a = axisNumber_;
  return plc_ != nullptr && a >= kFirstAxis && a <= kLastAxis;
}

// The lane is handed through to the PLC line, so a stop can use the stop lane while other writes
// keep theirs.
int Servo::SetRelay(int command, bool on, PLCLine::Lane lane) {
  if (!HasAxis()) return kBadParameter;
  return Transaction(plc_->SetDevice2(Device(kRelay, command), on ? 1 : 0, lane));
}

int Servo::WriteFloatAt(DeviceKind kind, int command, double value, PLCLine::Lane lane) {
  if (!HasAxis()) return kBadParameter;
  return Transaction(plc_->WriteFloat(Device(kind, command), &value, lane));
}

// Clears the output first, so a refused call leaves 0. Unlike the public getters, it needs a
// non-null pointer.
int Servo::ReadFloatAt(DeviceKind kind, int command, double* value) {
  *value = 0;
  if (!HasAxis()) return kBadParameter;
  return Transaction(plc_->ReadFloat(Device(kind, command), value));
}

// Reads into a local, so callers may pass null. A failed read yields 0, and just the result code
// tells that from a register holding 0.
int Servo::ReadTruncated(DeviceKind kind, int command, int* value) {
  double d = 0;
  const int result = ReadFloatAt(kind, command, &d);
  if (value) *value = result == kDone ? TruncateOrZero(d) : 0;
  return result;
}

int Servo::WriteRegister(DeviceKind kind, int command, int value) {
  if (!HasAxis()) return kBadParameter;
  return Transaction(plc_->WriteDeviceBlock(Device(kind, command), 1, &value));
}

// Keeps starts at least kStartSpacingMs apart by blocking the caller in 100 ms steps. The time is
// taken after the write returns and also when it failed, so a failed start delays the next one as
// well.
int Servo::SendStart(PLCLine::Lane lane) {
  if (!HasAxis()) return kBadParameter;
  while (platform::TickCount() - lastStartTime_.load() < kStartSpacingMs) platform::SleepMs(kStartPollMs);
  const int result = plc_->SetDevice2(Device(kRelay, kStartRelay), 1, lane);
  lastStartTime_ = platform::TickCount();
  return Transaction(result);
}

int Servo::Start() {
  if (!HasAxis()) return kBadParameter;
  // Start clears this relay and StartContinuous sets it, so the mode left by one kind of move does
  // not carry over to the other. It has to be written before the start relay; its result does not
  // affect the return value.
  if (plc_->IsFX3UActive()) plc_->SetDevice2(kFX3UModeRelay, 0);
  return SendStart();
}

int Servo::StartContinuous() {
  if (!HasAxis()) return kBadParameter;
  SetServoMode(3);
  if (plc_->IsFX3UActive()) plc_->SetDevice2(kFX3UModeRelay, 1);
  return SendStart();
}

// Picks the request number for the calibration from the kind and the PLC type: kind 1 gives 2 on
// an FX3U and 3 elsewhere, kind 2 gives 6 or 5, and kind 3 gives 7 on both. No selected driver or
// an unknown kind gives 0, which Calibrate passes on as it is.
int Servo::CalibrationRequest(int kind) {
  if (plc_ == nullptr || plc_->GetActive() == nullptr) return 0;
  const bool fx3u = plc_->IsFX3UActive();
  switch (kind) {
    case 1:
      return fx3u ? 2 : 3;
    case 2:
      return fx3u ? 6 : 5;
    case 3:
      return 7;
    default:
      return 0;
  }
}

void Servo::Calibrate(int kind) {
  if (plc_ == nullptr) return;
  GetCalibration()->Start(CalibrationRequest(kind));
}

// A plain stop sets the stop relay. The other form stores speed 0 and then issues a start, which
// makes the PLC take up the new speed; reversing the two would start with the old one.
int Servo::Stop(bool plain) {
  if (!HasAxis()) return kBadParameter;
  // Its writes go to the PLC as soon as the call on the link is done, before any queued poll.
  if (plain) return SetRelay(kStopRelay, true, PLCLine::kStop);
  WriteFloatAt(kStatusArea, kSpeed, 0, PLCLine::kStop);  // speed 0 is within every PLC's range
  return SendStart(PLCLine::kStop);
}

int Servo::ReadStatus(int* status, int* position, int* encoder) {
  int mapped = -1;
  int word = 0;
  int result = kBadParameter;
  if (HasAxis()) {
    // The returned result belongs to this read alone. The position read further down reports a
    // failure as position 0, not through the return value.
    result = Transaction(plc_->ReadRegister(Device(kStatusArea, kStatusWord), &word));
    mapped = MapStatus(word, plc_->IsAxisReady(axisNumber_));
  } else {
    mapped = DriverStatus::kNoCommunication;
  }
  int previous = 0;
  {
    Zelmar::RWSync::ReadScope guard(this);
    previous = lastStatus_;
  }
  // Waits 500 ms just on the change from status 0 to another, so repeated polls in the same state
  // are not slowed. The lock is released before the sleep, so other threads can still read the
  // last status meanwhile.
  if (previous == 0 && mapped != 0) platform::SleepMs(kSettleMs);  // the position settles
  int steps = 0;
  GetMotorPosition(&steps);
  if (position) *position = steps;
  // There is no separate encoder reading: the motor position is reported for both.
  if (encoder) *encoder = steps;
  {
    // Word and status are stored under one lock, so they come from the same poll.
    Zelmar::ObjectGuard guard(this);
    lastStatusWord_ = word;
    lastStatus_ = mapped;
  }
  if (status) *status = mapped;
  return result;
}

int Servo::SetSteps(int target) { return WriteFloatAt(kStatusArea, kTarget, target); }
int Servo::GetSteps(int* target) { return ReadTruncated(kStatusArea, kTarget, target); }
AnsiString Servo::TypeName() { return "Servo"; }
int Servo::GetStepMode(int* stepsPerRevolution) {
  return ReadTruncated(kParameter, kPulsesPerRevolution, stepsPerRevolution);
}
int Servo::SetStepMode(int stepsPerRevolution) {
  return WriteFloatAt(kParameter, kPulsesPerRevolution, stepsPerRevolution);
}
int Servo::ClearError() { return SetRelay(kClearErrorRelay, true); }
int Servo::DisableLimitSwitches() { return SetRelay(kLimitSwitchRelay, false); }
int Servo::EnableLimitSwitches() { return SetRelay(kLimitSwitchRelay, true); }

// With fresh false the answer comes from the relay state kept by the last fresh call, without PLC
// traffic. Setting the relay through EnableLimitSwitches or DisableLimitSwitches does not update
// that copy.
int Servo::ReadLockedLS(int* letter, bool fresh) {
  if (letter) *letter = 0;
  if (!HasAxis()) return kBadParameter;
  int result = kDone;
  if (fresh) {
    bool on = false;
    result = Transaction(plc_->ReadMirrorBit(Device(kRelay, kLimitSwitchRelay), &on));
    lsRelayState_ = on;
  }
  if (letter && lsRelayState_) *letter = 'N';  // limit switches on, none locked
  return result;
}

// The fraction is dropped, so 250.7 is written as 250. A value outside the 32-bit range is refused
// rather than sent as 0.
int Servo::SetAcceleration(double value) {
  int word = 0;
  if (!Truncate(value, &word)) return kBadParameter;
  return WriteRegister(kParameter, kAcceleration, word);
}

int Servo::GetAcceleration(double* value) {
  if (value) *value = 0;
  if (!HasAxis()) return kBadParameter;
  int word = 0;
  const int result = Transaction(plc_->ReadRegister(Device(kParameter, kAcceleration), &word));
  if (value) *value = word;
  return result;
}

int Servo::SetDeceleration(double value) {
  int word = 0;
  if (!Truncate(value, &word)) return kBadParameter;
  return WriteRegister(kParameter, kDeceleration, word);
}

int Servo::GetDeceleration(double* value) {
  if (value) *value = 0;
  if (!HasAxis()) return kBadParameter;
  int word = 0;
  const int result = Transaction(plc_->ReadRegister(Device(kParameter, kDeceleration), &word));
  if (value) *value = word;
  return result;
}

int Servo::SetSpeed(int speed) {
  // The permitted speed depends on the PLC type, so a driver must be selected first.
  if (!HasAxis() || plc_->GetActive() == nullptr) return kBadParameter;
  if (plc_->IsFX3UActive() && speed > kMaxFX3USpeed) return kBadParameter;
  return WriteFloatAt(kStatusArea, kSpeed, speed);
}

int Servo::GetSpeed(int* speed) { return ReadTruncated(kStatusArea, kSpeed, speed); }
// The PLC knows servo on or off here, not amperes: anything above 0 switches on. GetNormalCurrent
// then returns 1.0, so 3.5 does not read back as 3.5.
int Servo::SetNormalCurrent(double amperes) { return SetRelay(kServoOnRelay, amperes > 0); }

int Servo::GetNormalCurrent(double* amperes) {
  if (amperes) *amperes = 0.0;
  if (!HasAxis()) return kBadParameter;
  bool on = false;
  const int result = Transaction(plc_->ReadMirrorBit(Device(kRelay, kServoOnRelay), &on));
  if (amperes && on) *amperes = 1.0;
  return result;
}

// The position is written while the strobe relay is on. The strobe is dropped even if the write
// fails, and the result is that of the position write.
int Servo::SetMotorPosition(int steps) {
  if (!HasAxis()) return kBadParameter;
  SetRelay(kPositionStrobeRelay, true);
  const int result = WriteFloatAt(kStatusArea, kPosition, steps);
  SetRelay(kPositionStrobeRelay, false);
  return result;
}

int Servo::SetEncoderPosition(int) { return kDone; }

int Servo::GetMotorPosition(int* steps) { return ReadTruncated(kStatusArea, kPosition, steps); }

// The speed's sign gives the direction of continuous moves.
int Servo::SetDirection(int direction) {
  {
    Zelmar::ObjectGuard guard(this);
    directionFactor_ = direction;
  }
  platform::SleepMs(kSettleMs);
  int speed = 0;
  GetSpeed(&speed);
  // Taking the magnitude first makes repeated calls harmless: speed -800 with direction 1 becomes
  // 800, and with -1 stays -800. The 64-bit product holds the magnitude of the smallest int, which
  // the next test refuses if it no longer fits.
  const int64_t signedSpeed = int64_t{direction} * std::llabs(speed);
  if (signedSpeed > std::numeric_limits<int32_t>::max() || signedSpeed < std::numeric_limits<int32_t>::min())
    return kBadParameter;
  return SetSpeed(static_cast<int>(signedSpeed));
}

int Servo::GetDirection(int* direction) {
  Zelmar::RWSync::ReadScope guard(this);
  if (direction) *direction = directionFactor_;
  return kDone;
}

// Bit 24 is set even when the read fails. A register value of 12 becomes 16777216 + 12 = 16777228.
// The register is the same for each axis, so no axis number is needed.
int Servo::GetVersion(int* packed) {
  constexpr int kVersionMark = 1 << 24;
  if (plc_ == nullptr) {
    if (packed) *packed = kVersionMark;
    return kBadParameter;
  }
  int value = 0;
  const int result = Transaction(plc_->ReadRegister("D1654", &value));
  if (packed) *packed = value | kVersionMark;
  return result;
}

int Servo::GetRawStatus() {
  Zelmar::RWSync::ReadScope guard(this);
  return lastStatusWord_;
}

int Servo::GetLastStatus() {
  Zelmar::RWSync::ReadScope guard(this);
  return lastStatus_;
}

int Servo::GetCOM() { return plc_ ? plc_->GetPort() : 0; }
AnsiString Servo::GetIPAddress() { return plc_ ? plc_->GetHostAddress() : AnsiString("0.0.0.0"); }
int Servo::GetAddress() { return axisNumber_; }

void Servo::SetAddress(int address) {
  Zelmar::ObjectGuard guard(this);
  axisNumber_ = address;
}

// A nonzero result from SetPort ends the call without reopening. The two types tested here are
// closed and opened again to use the new port; for others it is just stored. The connection is
// shared, so this affects the other users of the same protocol object.
int Servo::ChangePort(int port) {
  if (plc_ == nullptr) return 0;
  const int result = plc_->SetPort(port);
  if (result != 0) return result;
  const int type = plc_->GetDriverType();
  if (type == PLCProtocol::kQnCPU || type == PLCProtocol::kFX3U) {
    plc_->Close();
    return plc_->Open();
  }
  return 0;
}

void Servo::SetCOM(int port) { ChangePort(port); }

void Servo::SetIPAddress(const AnsiString& address) {
  if (plc_ == nullptr) return;
  if (plc_->SetHostAddress(address) != 0 && plc_->GetDriverType() == PLCProtocol::kQ03UDE) {
    plc_->Close();
    plc_->Open();
  }
}

AnsiString Servo::SpeedUnitText() { return "ms"; }

void Servo::SetPLCDriverType(int type) {
  if (plc_) plc_->SelectDriver(type);
}

bool Servo::IsEthernetPLC() { return plc_ && plc_->GetDriverType() == PLCProtocol::kQ03UDE; }

int Servo::ReadLimitSwitchState(int* flags) {
  if (flags) *flags = 0;
  if (!HasAxis()) return kBadParameter;
  int word = 0;
  const int result = Transaction(plc_->ReadRegister(Device(kStatusArea, kStatusWord), &word));
  // Bit 0x2000 replaces the result of 0x1000, while 0x8000 adds to it: 0x9000 gives 2 + 4 = 6, and
  // 0xB000 gives 1 + 4 = 5.
  int value = 0;
  if (word & 0x1000) value = 2;   // calibration failed
  if (word & 0x2000) value = 1;   // reference point reached
  if (word & 0x8000) value |= 4;  // calibrated in the PLC
  if (flags) *flags = value;
  return result;
}

int Servo::SetServoMode(int mode) { return WriteRegister(kStatusArea, kServoMode, mode); }

int Servo::SetGear(double gear) {
  // Kept even if the write fails, since WriteParameters and CompareParameters send this copy
  // again.
  gear_ = gear;
  return WriteFloatAt(kParameter, kGear, gear);
}

int Servo::GetGear(double* gear) {
  double value = 0;
  const int result = ReadFloatAt(kParameter, kGear, &value);
  if (gear) *gear = value;
  return result;
}

int Servo::SetServoParameter4(int value) { return WriteFloatAt(kParameter, kServoParameter4, value); }
int Servo::GetServoParameter4(int* value) { return ReadTruncated(kParameter, kServoParameter4, value); }
int Servo::SetServoParameter2(int value) { return WriteFloatAt(kParameter, kServoParameter2, value); }
int Servo::GetServoParameter2(int* value) { return ReadTruncated(kParameter, kServoParameter2, value); }
int Servo::SetServoBit3(bool on) { return SetRelay(kRotaryRelay, on); }

// Values are compared as the PLC holds them (servo on or off, whole ramp values), so a value it
// cannot hold exactly is not written again at every call.
int Servo::WriteParameters() {
  bool failed = false;
  // The gear is sent each time without a comparison, and its result does not count towards the
  // return value.
  SetGear(gear_);
  int i = 0;
  double d = 0;
  const int pulses = motorStepsPerRev_;
  // A failed read leaves 0 here, which differs from a nonzero setting and so leads to a write
  // attempt.
  GetStepMode(&i);
  if (i != pulses) failed |= SetStepMode(pulses) != kDone;
  const double current = normalCurrent_;
  GetNormalCurrent(&d);
  if ((d > 0) != (current > 0)) failed |= SetNormalCurrent(current) != kDone;
  failed |= SyncLimitSwitches();
  const double acceleration = acceleration_;
  GetAcceleration(&d);
  if (d != TruncateOrZero(acceleration)) failed |= SetAcceleration(acceleration) != kDone;
  const double deceleration = deceleration_;
  GetDeceleration(&d);
  if (d != TruncateOrZero(deceleration)) failed |= SetDeceleration(deceleration) != kDone;
  return failed ? -1 : 0;
}

// A parameter that cannot be read is left out of the list rather than reported as different. The
// call is not purely a read: it sends the gear first, as WriteParameters does.
AnsiString Servo::CompareParameters() {
  SetGear(gear_);
  AnsiString differing;
  int i = 0;
  double d = 0;
  if (GetStepMode(&i) == kDone && i != motorStepsPerRev_) differing += "Pulses ";
  if (GetNormalCurrent(&d) == kDone && (d > 0) != (normalCurrent_ > 0)) differing += "SON ";
  differing += CompareLimitSwitches();
  if (GetAcceleration(&d) == kDone && d != TruncateOrZero(acceleration_)) differing += "Acceleration ";
  if (GetDeceleration(&d) == kDone && d != TruncateOrZero(deceleration_)) differing += "Deceleration ";
  return differing;
}

// A missing key passes -1 to SelectDriver. The selection acts on the shared protocol, so the axis
// loaded last decides the type for those sharing it.
int Servo::LoadSettings(TZMIniFile& file, const AnsiString& section) {
  const int type = file.ReadInteger(section, "PLCDriverType", -1);
  if (plc_) plc_->SelectDriver(type);
  return MotorDriver::LoadSettings(file, section);
}

void Servo::SaveSettings(TZMIniFile& file, const AnsiString& section) {
  file.WriteInteger(section, "PLCDriverType", GetPLCDriverType());
  MotorDriver::SaveSettings(file, section);
}

int Servo::ReadServoStatus() {
  if (!HasAxis()) return 0;
  int value = 0;
  plc_->ReadRegister(Device(kStatusArea, kServoStatus), &value);
  int word = 0;
  {
    Zelmar::RWSync::ReadScope guard(this);
    word = lastStatusWord_;
  }
  // Falls back on the word from the last ReadStatus: if the register holds 0 but that word has the
  // error bit 0x0800, the answer is 2. The result is therefore as recent as that poll.
  if (value == 0 && (word & 0x0800)) value = 2;
  return value;
}

int Servo::ReadServoValue32() {
  if (plc_ == nullptr) return -1;
  int low = 0, high = 0;
  plc_->ReadRegister("D1655", &low);
  if (plc_->ReadRegister("D1656", &high) != 0) return -1;
  // Each register supplies 16 bits. The masks keep a sign-extended low word from overwriting the
  // high half: low -1 and high 1 give 0x0001FFFF, or 131071.
  return static_cast<int>((static_cast<uint32_t>(high) & 0xFFFF) << 16 |
                          (static_cast<uint32_t>(low) & 0xFFFF));
}

int Servo::GetPLCDriverType() { return plc_ ? plc_->GetDriverType() : kPlcNone; }
