/*
 * Drives a stepper controller through a table of library functions; most operations go through
 * Call, which folds the library's result into kDone or kWrongState. The library counts steps
 * relative to the current position, so SetSteps turns an absolute target into a distance, and
 * Start works out the rest again after a stop. For this SetSteps, Stop, Start and SetMoveMode
 * share target_, interrupted_ and continuous_. SetAddress may exchange handle_ for the broadcast
 * handle, while savedHandle_ keeps the driver's own. Ramps, step modes and window sizes are
 * converted to the library's terms, and parameters are compared in those terms.
 */
#include "drivers/manipulator/core/motors/nanotec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "drivers/manipulator/core/axis/axis_codes.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/calibration/calibration.h"
#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/motors/motor_values.h"
#include "drivers/manipulator/core/motors/nanotec_library.h"

namespace {

constexpr int kBaudRate = 115200;
constexpr int kModeSpeed = 6;
constexpr int kModePositioning = 1;
constexpr int kBehaviourStop = 0x2000;
constexpr int kBehaviourSlow = 0x1000;
constexpr int kBehaviourOff = 0x4000;
// Library ramp r and acceleration a are tied by a = 3000 / sqrt(r) - 11.7, so a larger r means a
// gentler ramp.
constexpr double kRampNumerator = 3000.0;
constexpr double kRampOffset = 11.7;

}  // namespace

Nanotec::Nanotec() : Nanotec(NanotecLibrary::Functions()) {}

// A null table still gives a usable object: the handle is 0 and Call answers kWrongState. Both
// handles start out equal, so savedHandle_ holds the driver's own one from the beginning.
Nanotec::Nanotec(const NanotecFunctions* library) : library_(library) {
  SetName("Nanotec");
  const int handle = library_ != nullptr ? library_->_CreateDriverNanotec() : 0;
  handle_ = handle;
  savedHandle_ = handle;
}

Nanotec::~Nanotec() {
  ReleaseSetupForm();  // the page talks to this controller
  EndCalibration();    // the run talks to this controller
  // While the address is the broadcast one so is the handle in use: release the library's own.
  if (library_ != nullptr)
    library_->_DeleteDriverNanotec(handle_ == NANOTEC_BROADCAST_HANDLE ? savedHandle_.load() : handle_.load());
}

void Nanotec::RegisterDriver() {
  FactorMotors::RegisterDriver(MotorDriver::kNanotec, [] { return new Nanotec; });
}

// Any non-zero library result becomes kWrongState, so a caller cannot tell a silent controller
// from a refused value. The arguments are taken by value, which is why out values are passed as
// pointers.
template <typename F, typename... Args>
int Nanotec::Call(F NanotecFunctions::*function, Args... args) {
  if (library_ == nullptr) return kWrongState;
  return (library_->*function)(args...) == 0 ? kDone : kWrongState;
}

int Nanotec::CalibrationRequest(int kind) { return StepperCalibrationRequest(kind); }

int Nanotec::ToStepMode(int stepsPerRevolution) {
  // The division drops the remainder: 400 and 450 both give mode 2. 600 gives 3, which is not in
  // the list and falls back to 10, that is 2000 steps per revolution.
  const int mode = stepsPerRevolution / 200;
  switch (mode) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 8:
    case 10:
    case 16:
    case 32:
    case 64:
      return mode;
    default:
      return 10;
  }
}

// The 0 for an unlisted mode cannot equal a configured value that went through ToStepMode, which
// yields listed modes only and so at least 200 steps. A controller in such a mode is therefore
// seen as differing and gets written.
int Nanotec::FromStepMode(int mode) {
  switch (mode) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 8:
    case 10:
    case 16:
    case 32:
    case 64:
      return mode * 200;
    default:
      return 0;
  }
}

// The inverse of FromRamp, before truncation. For 0.1 the divisor is 11.8, 3000 / 11.8 is about
// 254.237, and its square is about 64636.6. An input of -11.7 would divide by zero and gives 0
// instead.
double Nanotec::RampValue(double unitsPerS2) {
  const double divisor = motor::RoundRamp(unitsPerS2) + kRampOffset;
  return divisor == 0 ? 0.0 : std::pow(kRampNumerator / divisor, 2);
}

bool Nanotec::ToRamp(double unitsPerS2, int* ramp) {
  const double r = std::trunc(RampValue(unitsPerS2));
  // Tested before the cast, which would be undefined for NaN or too large a number. A square
  // cannot be negative, so the lower end needs no test. On false *ramp keeps its old content.
  if (!std::isfinite(r) || r > std::numeric_limits<int32_t>::max()) return false;
  *ramp = static_cast<int>(r);
  return true;
}

// ToRamp cuts 64636.6 to 64636, so 0.1 comes back from here as about 0.10005. The test for a
// positive ramp avoids a division by zero and the root of a negative number.
double Nanotec::FromRamp(int ramp) {
  return ramp > 0 ? kRampNumerator / std::sqrt(double(ramp)) - kRampOffset : 0.0;
}

int Nanotec::Start() {
  const int h = handle_;
  // Applies to a positioning move that Stop cut short. SetSteps clears the mark, so a move with a
  // fresh target starts without this detour.
  if (!continuous_ && interrupted_.load()) {
    // The step count is relative: a stopped positioning move goes on with what is left of it,
    // not with its whole distance again from where it stopped. Until what is left has reached the
    // controller, a later start must still work it out.
    int32_t position = 0;
    if (Call(&NanotecFunctions::_GetPosition, h, &position) != kDone) return kWrongState;
    // With target 10000 and a stop at 4000, 6000 steps are left. The difference is taken in 64
    // bits because two 32-bit values can lie further apart than 32 bits hold.
    const int64_t left = int64_t{target_.load()} - position;
    if (left > std::numeric_limits<int32_t>::max() || left < std::numeric_limits<int32_t>::min()) return kWrongState;
    if (Call(&NanotecFunctions::_SetSteps, h, static_cast<int32_t>(left)) != kDone) return kWrongState;
    interrupted_ = false;
  }
  return Call(&NanotecFunctions::_Start, h);
}
// No remainder is worked out here, as a continuous run has no target to resume toward.
int Nanotec::StartContinuous() { return Call(&NanotecFunctions::_Start, handle_.load()); }

void Nanotec::Calibrate(int kind) {
  const int request = CalibrationRequest(kind);
  // Request 0 stands for an unknown kind, and nothing is started for it.
  if (request != 0) GetCalibration()->Start(request);
}

// The argument is not used: a plain and a decelerating stop go out as the same library call.
int Nanotec::Stop(bool) {
  // Set before the library call and kept if that call fails, so the next Start works from the
  // position it reads instead of repeating the whole distance.
  if (!continuous_) interrupted_ = true;  // a start without a new target resumes toward the old one
  return Call(&NanotecFunctions::_Stop, handle_.load(), 0);
}

int Nanotec::ReadStatus(int* status, int* position, int* encoder) {
  int32_t s = 0, p = 0, e = 0;
  const int h = handle_;
  // The single | makes all three reads run even if an earlier one fails, which || would not. As
  // kDone is 0, the combined value is 0 just when all three succeeded.
  const bool failed =
      (Call(&NanotecFunctions::_GetStatus, h, &s) | Call(&NanotecFunctions::_GetPosition, h, &p) |
       Call(&NanotecFunctions::_GetEncoder, h, &e)) != kDone;
  if (library_ != nullptr) {
    int32_t code = 0;
    char text[NANOTEC_ERROR_TEXT_SIZE] = {};
    library_->_GetError(1, &code, text);
  }
  // One failed read discards the other two as well: the caller gets no communication with position
  // and encoder 0, not a mixture of new and missing values.
  if (failed) {
    s = DriverStatus::kNoCommunication;
    p = e = 0;
  }
  {
    // Both copies change together under the object's guard, since GetRawStatus and GetLastStatus
    // read them under its read scope. After a failure they too hold kNoCommunication.
    Zelmar::ObjectGuard guard(this);
    rawStatus_ = lastStatus_ = s;
  }
  if (status) *status = s;
  if (position) *position = p;
  if (encoder) *encoder = e;
  return failed ? kWrongState : kDone;
}

int Nanotec::SetSteps(int target) {
  const int h = handle_;
  int32_t position = 0;
  // Without the position no relative count can be right: nothing is sent.
  if (Call(&NanotecFunctions::_GetPosition, h, &position) != kDone) return kWrongState;
  // Target 5000 at position 2000 writes 3000. Target 2000000000 at position -2000000000 would need
  // 4000000000 steps, which 64 bits hold but the library's 32-bit count does not, so it is
  // refused.
  const int64_t relative = int64_t{target} - position;
  if (relative > std::numeric_limits<int32_t>::max() || relative < std::numeric_limits<int32_t>::min())
    return kWrongState;  // no relative move reaches that target
  const int write = Call(&NanotecFunctions::_SetSteps, h, static_cast<int32_t>(relative));
  // The target is remembered once the controller has taken the count. After a failed write the
  // earlier target and its interrupted state stay, and Start can still resume that move.
  if (write == kDone) {
    target_ = target;
    interrupted_ = false;
  }
  return write;
}

// The library's count is passed on as it stands, with no position added. SetSteps writes relative
// counts, so this value should not be compared with an absolute target.
int Nanotec::GetSteps(int* target) {
  int32_t value = 0;
  const int result = Call(&NanotecFunctions::_GetSteps, handle_.load(), &value);
  if (target) *target = result == kDone ? value : 0;
  return result;
}

AnsiString Nanotec::TypeName() { return "Nantoec"; }

int Nanotec::GetStepMode(int* stepsPerRevolution) {
  int32_t mode = 0;
  const int result = Call(&NanotecFunctions::_GetStepMode, handle_.load(), &mode);
  if (stepsPerRevolution) *stepsPerRevolution = result == kDone ? FromStepMode(mode) : 0;
  return result;
}

int Nanotec::SetStepMode(int stepsPerRevolution) {
  return Call(&NanotecFunctions::_SetStepMode, handle_.load(), ToStepMode(stepsPerRevolution));
}

int Nanotec::ClearError() { return Call(&NanotecFunctions::_ClearError, handle_.load()); }

int Nanotec::DisableLimitSwitches() {
  // The first three numbers are the same in each write of the behaviour; the last word makes the
  // difference. SetLimitSwitchBehavior writes that same word, so the later call wins, and after a
  // disable GetLimitSwitchBehavior names the off word kLimitSwitchNone.
  return Call(&NanotecFunctions::_SetLimitSwitchBehavior, handle_.load(), 2, 32, 1024, kBehaviourOff);
}

int Nanotec::EnableLimitSwitches() {
  const int h = handle_;
  const int result = Call(&NanotecFunctions::_SetLimitSwitchBehavior, h, 2, 32, 1024, kBehaviourStop);
  if (result != kDone) return result;
  // The behaviour word alone is not enough: SyncLimitSwitches takes the switches as enabled when
  // the lock reads 'N', so the lock is lifted on both sides too. If the first call failed, the
  // lock is left as it was.
  return Call(&NanotecFunctions::_UnLockLS, h, int32_t{'O'});
}

int Nanotec::LockLS(int letter) { return Call(&NanotecFunctions::_LockLS, handle_.load(), letter); }
int Nanotec::UnLockLS(int letter) { return Call(&NanotecFunctions::_UnLockLS, handle_.load(), letter); }

int Nanotec::ReadLockedLS(int* letter, bool selector) {
  // The same variable carries the selector in and the letter out; true goes in as 0, false as 1.
  int32_t value = selector ? 0 : 1;
  const int result = Call(&NanotecFunctions::_ReadLockedLS, handle_.load(), &value);
  // Handed over after a failure too, when it may still be the selector. Callers must look at the
  // result first, as SyncLimitSwitches does.
  if (letter) *letter = value;
  return result;
}

int Nanotec::WriteRamp(bool deceleration, double unitsPerS2) {
  int ramp = 0;
  // An acceleration with no 32-bit ramp is not sent, and the caller sees the same kWrongState as
  // after a failed library call.
  if (!ToRamp(unitsPerS2, &ramp)) return kWrongState;
  return deceleration ? Call(&NanotecFunctions::_SetDeceleration, handle_.load(), ramp)
                      : Call(&NanotecFunctions::_SetAcceleration, handle_.load(), ramp);
}

int Nanotec::ReadRamp(bool deceleration, double* unitsPerS2, int* ramp) {
  int32_t value = 0;
  const int result = deceleration ? Call(&NanotecFunctions::_GetDeceleration, handle_.load(), &value)
                                  : Call(&NanotecFunctions::_GetAcceleration, handle_.load(), &value);
  // A failed read gives -1.0 because 0.0 is already taken: FromRamp returns it for a ramp of 0 or
  // less.
  if (unitsPerS2) *unitsPerS2 = result == kDone ? FromRamp(value) : -1.0;
  // The unconverted ramp lets the parameter comparison work on whole numbers, free of the rounding
  // that FromRamp brings in.
  if (ramp) *ramp = value;
  return result;
}

int Nanotec::SetAcceleration(double unitsPerS2) { return WriteRamp(false, unitsPerS2); }
int Nanotec::GetAcceleration(double* unitsPerS2) { return ReadRamp(false, unitsPerS2, nullptr); }
int Nanotec::SetDeceleration(double unitsPerS2) { return WriteRamp(true, unitsPerS2); }
int Nanotec::GetDeceleration(double* unitsPerS2) { return ReadRamp(true, unitsPerS2, nullptr); }

int Nanotec::SetSpeed(int speed) { return Call(&NanotecFunctions::_SetSpeed, handle_.load(), speed); }

int Nanotec::GetSpeed(int* speed) {
  int32_t value = 0;
  const int result = Call(&NanotecFunctions::_GetSpeed, handle_.load(), &value);
  if (speed) *speed = result == kDone ? value : 0;
  return result;
}

int Nanotec::SetNormalCurrent(double amperes) {
  return Call(&NanotecFunctions::_SetNormalCurrent, handle_.load(), amperes);
}

int Nanotec::GetNormalCurrent(double* amperes) {
  double value = 0;
  const int result = Call(&NanotecFunctions::_GetNormalCurrent, handle_.load(), &value);
  // -1.0 marks the failed read, as 0.0 could be a current the controller really holds.
  if (amperes) *amperes = result == kDone ? value : -1.0;
  return result;
}

int Nanotec::SetMotionCurrent(double amperes) {
  return Call(&NanotecFunctions::_SetMotionCurrent, handle_.load(), amperes);
}

int Nanotec::GetMotionCurrent(double* amperes) {
  double value = 0;
  const int result = Call(&NanotecFunctions::_GetMotionCurrent, handle_.load(), &value);
  if (amperes) *amperes = result == kDone ? value : -1.0;
  return result;
}

namespace {

// A failed read of a distance or velocity gives -1.
template <typename F>
int ReadOrMinusOne(F read, int* out) {
  int32_t value = 0;
  const int result = read(&value);
  if (out) *out = result == MotorDriver::kDone ? value : -1;
  return result;
}

}  // namespace

int Nanotec::SetDistanceBLS(int steps) {
  return Call(&NanotecFunctions::_SetDistanceBLS, handle_.load(), steps);
}
int Nanotec::GetDistanceBLS(int* steps) {
  return ReadOrMinusOne(
      [&](int32_t* v) { return Call(&NanotecFunctions::_GetDistanceBLS, handle_.load(), v); }, steps);
}
int Nanotec::SetDistanceFLS(int steps) {
  return Call(&NanotecFunctions::_SetDistanceFLS, handle_.load(), steps);
}
int Nanotec::GetDistanceFLS(int* steps) {
  return ReadOrMinusOne(
      [&](int32_t* v) { return Call(&NanotecFunctions::_GetDistanceFLS, handle_.load(), v); }, steps);
}
int Nanotec::SetVelocityLS(int velocity) {
  return Call(&NanotecFunctions::_SetVelocityLS, handle_.load(), velocity);
}
int Nanotec::GetVelocityLS(int* velocity) {
  return ReadOrMinusOne(
      [&](int32_t* v) { return Call(&NanotecFunctions::_GetVelocityLS, handle_.load(), v); }, velocity);
}

int Nanotec::SetMotorPosition(int steps) {
  return Call(&NanotecFunctions::_SetMotorPosition, handle_.load(), steps);
}
int Nanotec::SetEncoderPosition(int steps) {
  return Call(&NanotecFunctions::_SetMotorPosition, handle_.load(), steps);
}

int Nanotec::SetEncoderState(bool on) {
  return Call(&NanotecFunctions::_SetEncoderState, handle_.load(), on);
}

int Nanotec::GetEncoderState(bool* on) {
  bool value = false;
  const int result = Call(&NanotecFunctions::_GetEncoderState, handle_.load(), &value);
  if (on) *on = result == kDone && value;
  return result;
}

int Nanotec::SetWindowSize(int steps) {
  // A window above the cap is reduced without an error, so a caller comparing the value read back
  // has to cap its own value first.
  return Call(&NanotecFunctions::_SetWindowSize, handle_.load(),
              steps > kMaxWindowSize ? kMaxWindowSize : steps);
}

int Nanotec::GetWindowSize(int* steps) {
  int32_t value = 0;
  const int result = Call(&NanotecFunctions::_GetWindowSize, handle_.load(), &value);
  if (steps) *steps = result == kDone ? value : 0;
  return result;
}

int Nanotec::SetDirectionSettings(int bits) {
  const int h = handle_;
  const int result = Call(&NanotecFunctions::_SetDirectionSettings, h, bits);
  if (result == kDone) {
    uint8_t direction = 0;
    // Read again after the settings have changed, because SetMoveMode later derives the direction
    // it writes from this copy. If this read fails, the old copy stays and the settings still
    // count as written.
    if (Call(&NanotecFunctions::_GetDirection, h, &direction) == kDone) direction_ = direction;
  }
  return result;
}

int Nanotec::GetDirectionSettings(int* bits) {
  int32_t value = 0;
  const int result = Call(&NanotecFunctions::_GetDirectionSettings, handle_.load(), &value);
  if (bits) *bits = result == kDone ? value : 0;
  return result;
}

int Nanotec::SetDirection(int direction) {
  // Any value other than 1 and -1 is ignored and answered with kDone. For the library 1 stays 1
  // and -1 becomes 0.
  if (direction != 1 && direction != -1) return kDone;
  const uint8_t forward = direction == 1 ? 1 : 0;
  const int result = Call(&NanotecFunctions::_SetDirection, handle_.load(), int32_t{forward});
  if (result == kDone) direction_ = forward;
  return result;
}

int Nanotec::GetVersion(int* packed) {
  int32_t major = 0, minor = 0;
  if (library_ != nullptr) library_->_GetVersionDLL(&major, &minor);
  // A fixed 1 sits from bit 24 up, the major number in bits 8 to 15 and the minor in bits 0 to 7:
  // 2.5 gives 0x01000205. Without a library both numbers are 0 and the answer is still kDone.
  if (packed) *packed = (1 << 24) | ((major & 0xFF) << 8) | (minor & 0xFF);
  return kDone;
}

int Nanotec::GetRawStatus() {
  Zelmar::RWSync::ReadScope guard(this);
  return rawStatus_;
}

int Nanotec::GetLastStatus() {
  Zelmar::RWSync::ReadScope guard(this);
  return lastStatus_;
}

int Nanotec::GetCOM() { return port_; }
int Nanotec::GetAddress() { return address_; }
int Nanotec::GetGroup() { return group_; }

void Nanotec::SetGroup(int group) {
  Call(&NanotecFunctions::_SetGroup, handle_.load(), group);
  // Stored whatever the library answered, so GetGroup returns the group last asked for, not one
  // the controller confirmed. SetCOM treats the port the same way.
  group_ = group;
}

void Nanotec::SetMaskingFlag(int flag) { Call(&NanotecFunctions::_SetMaskingFlag, handle_.load(), flag); }

void Nanotec::SetCOM(int port) {
  Call(&NanotecFunctions::_SetCOM, handle_.load(), port, kBaudRate);
  port_ = port;
}

void Nanotec::SetAddress(int address) {
  // Going back to the own handle first gives a new address to this driver and not to the broadcast
  // handle. It also keeps a second broadcast request from saving the broadcast handle as the
  // driver's own.
  if (handle_ == NANOTEC_BROADCAST_HANDLE) handle_ = savedHandle_.load();
  const int h = handle_;
  if (address == motor::kBroadcastAddress) {
    if (library_ != nullptr) {
      // The broadcast handle has a group and a masking flag of its own, so both are read from this
      // driver's handle and copied over; of the flag just the low byte is kept.
      const int32_t group = library_->_GetGroup(h);
      const int32_t flag = library_->_GetMaskingFlag(h) & 0xFF;
      library_->_SetAddress(NANOTEC_BROADCAST_HANDLE, motor::kBroadcastAddress, 0);
      library_->_SetGroup(NANOTEC_BROADCAST_HANDLE, group);
      library_->_SetMaskingFlag(NANOTEC_BROADCAST_HANDLE, flag);
    }
    // The own handle must be saved before it is replaced, because the next SetAddress returns to
    // it and the destructor deletes it.
    savedHandle_ = h;
    handle_ = NANOTEC_BROADCAST_HANDLE;
  } else if (library_ != nullptr) {
    library_->_SetAddress(h, address, 0);
  }
  address_ = address;
}

void Nanotec::SetMoveMode(bool continuous) {
  const int h = handle_;
  if (continuous) {
    Call(&NanotecFunctions::_SetMoveMode, h, kModeSpeed);
    // The direction is read on the change into speed mode; a repeated call with true leaves the
    // remembered one alone.
    if (!continuous_) {
      uint8_t direction = 0;
      Call(&NanotecFunctions::_GetDirection, h, &direction);
      direction_ = direction;
      directionRemembered_ = true;
    }
  } else {
    Call(&NanotecFunctions::_SetMoveMode, h, kModePositioning);
    // Without this mark the direction would also be written on a positioning call that no speed
    // mode preceded, and again on each repeated one.
    if (directionRemembered_) {
      Call(&NanotecFunctions::_SetDirection, h, int32_t{direction_ == 0 ? 1 : 0});
      directionRemembered_ = false;
    }
  }
  // Start and Stop read this flag to decide whether a stopped move is to be resumed. It follows
  // the request even if a library call above failed.
  continuous_ = continuous;
}

AnsiString Nanotec::SpeedUnitText() { return "Hz"; }

int Nanotec::SetLimitSwitchBehavior(int behaviour) {
  // A behaviour other than stop or slow goes out as 0, which GetLimitSwitchBehavior reads back as
  // kLimitSwitchNone.
  const int word = behaviour == kLimitSwitchStop ? kBehaviourStop : behaviour == kLimitSwitchSlow ? kBehaviourSlow : 0;
  return Call(&NanotecFunctions::_SetLimitSwitchBehavior, handle_.load(), 2, 32, 1024, word);
}

int Nanotec::GetLimitSwitchBehavior(int* behaviour) {
  int32_t a = 0, b = 0, c = 0, word = 0;
  const int result = Call(&NanotecFunctions::_GetLimitSwitchBehavior, handle_.load(), &a, &b, &c, &word);
  // Also the answer for a failed read and for a word with no name here, such as the off word, so
  // the result has to be checked as well.
  int named = kLimitSwitchNone;
  if (result == kDone && word == kBehaviourStop) named = kLimitSwitchStop;
  if (result == kDone && word == kBehaviourSlow) named = kLimitSwitchSlow;
  if (behaviour) *behaviour = named;
  return result;
}

// Values are compared as the controller holds them (window capped, step mode and ramp in the
// library's terms), so a value it cannot hold exactly is not written again at every call.
int Nanotec::WriteParameters() {
  bool failed = false;
  // The write runs just for a differing value, and |= collects the failures, so one refused
  // parameter does not keep the later ones from being written.
  auto sync = [&](bool differs, auto write) {
    if (differs) failed |= write() != kDone;
  };
  int i = 0;
  bool b = false;
  double d = 0;
  // Each configured value is copied once before its comparison, so the value compared is also the
  // one written if another thread stores a new one meanwhile.
  const int bits = directionSettings_;
  // A parameter that cannot be read is skipped without counting as a failure. The final 0
  // therefore means that no write failed, not that the controller answered.
  if (GetDirectionSettings(&i) == kDone) sync(i != bits, [&] { return SetDirectionSettings(bits); });
  const bool encoder = useEncoder_;
  if (GetEncoderState(&b) == kDone) sync(b != encoder, [&] { return SetEncoderState(encoder); });
  const int window = encoderWindowSize_;
  if (GetWindowSize(&i) == kDone)
    sync(i != std::min(window, kMaxWindowSize), [&] { return SetWindowSize(window); });
  const int steps = motorStepsPerRev_;
  // 600 configured steps are held as mode 10 and read back as 2000. Sending 600 through the same
  // two conversions also gives 2000, so nothing is written.
  if (GetStepMode(&i) == kDone)
    sync(i != FromStepMode(ToStepMode(steps)), [&] { return SetStepMode(steps); });
  const double normal = normalCurrent_;
  if (GetNormalCurrent(&d) == kDone) sync(d != normal, [&] { return SetNormalCurrent(normal); });
  const double motion = motionCurrent_;
  if (GetMotionCurrent(&d) == kDone) sync(d != motion, [&] { return SetMotionCurrent(motion); });
  // Comes before the behaviour step because enabling or disabling the switches writes the same
  // word; the behaviour compared below is the one the controller holds afterwards.
  failed |= SyncLimitSwitches();
  for (bool deceleration : {false, true}) {
    const double configured = deceleration ? deceleration_.load() : acceleration_.load();
    int held = 0, wanted = 0;
    // With 0.1 configured, wanted is 64636, and a controller holding 64636 is left alone. A value
    // ToRamp refuses counts as differing; WriteRamp then refuses it too, which turns the result
    // into -1.
    if (ReadRamp(deceleration, nullptr, &held) == kDone)
      sync(!ToRamp(configured, &wanted) || held != wanted,
           [&] { return WriteRamp(deceleration, configured); });
  }
  const int behaviour = behaviurLS_;
  if (GetLimitSwitchBehavior(&i) == kDone)
    sync(i != behaviour, [&] { return SetLimitSwitchBehavior(behaviour); });
  return failed ? -1 : 0;
}

// Makes the same comparisons as WriteParameters but sends reads only, so it names what that method
// would try to write. A parameter whose read fails is not named.
AnsiString Nanotec::CompareParameters() {
  AnsiString differing = CompareDirectionAndEncoder();
  auto note = [&](bool differs, const char* name) { NoteDiffering(&differing, differs, name); };
  int i = 0;
  double d = 0;
  if (GetWindowSize(&i) == kDone)
    note(i != std::min(encoderWindowSize_.load(), kMaxWindowSize), "WindowSize");
  if (GetStepMode(&i) == kDone) note(i != FromStepMode(ToStepMode(motorStepsPerRev_)), "Steps");
  if (GetNormalCurrent(&d) == kDone) note(d != normalCurrent_, "NormalCurrent");
  if (GetMotionCurrent(&d) == kDone) note(d != motionCurrent_, "MotionCurrent");
  // This text brings its own trailing blank or is empty, so it is appended without NoteDiffering.
  differing += CompareLimitSwitches();
  for (bool deceleration : {false, true}) {
    int held = 0, wanted = 0;
    const double configured = deceleration ? deceleration_.load() : acceleration_.load();
    if (ReadRamp(deceleration, nullptr, &held) == kDone)
      note(!ToRamp(configured, &wanted) || held != wanted, deceleration ? "Deceleration" : "Acceleration");
  }
  // This name contains blanks itself, as does the one for the limit switches, so the returned text
  // cannot be split at blanks into single names.
  if (GetLimitSwitchBehavior(&i) == kDone) note(i != behaviurLS_, "Behaviour limit switch");
  return differing;
}
