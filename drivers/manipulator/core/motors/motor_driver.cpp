/*
 * Supplies what a motor driver inherits when its controller lacks an operation, and the machinery
 * the drivers share: the record of an unconfirmed stop, the hand-over of axis and setup page, and
 * the steps that compare configured values with the controller's. The unsupported getters answer
 * kNotSupported, which the compare and sync helpers treat like a failed read and pass over, so a
 * driver overrides what its controller can do and inherits the rest. These helpers reach the
 * controller through the virtual operations or through functions handed to them. The configured
 * values are atomics, while the owed stop has its own mutex, under which the driver is also told
 * of a change.
 */
#include "drivers/manipulator/core/motors/motor_driver.h"

#include <algorithm>
#include <cmath>

#include "drivers/manipulator/core/calibration/calibration.h"

namespace {

// Clears the out value so that a caller who ignores the result reads 0, 0.0 or false instead of an
// uninitialised variable. A null pointer is accepted.
template <typename T>
int Unsupported(T* out) {
  if (out != nullptr) *out = T{};
  return MotorDriver::kNotSupported;
}

}  // namespace

// A unique_ptr with a function pointer as deleter has no default constructor, so the empty page
// has to come with a deleter that does nothing.
MotorDriver::MotorDriver()
    : Zelmar::Object(nullptr), setupForm_(NoMotorSetupForm()), calibration_(std::make_unique<Calibration>()) {
  SetName("MotorDriver");
}

// When this body runs the derived driver is already gone, and a calibration still under way would
// meet base defaults or pure virtual functions. A derived destructor therefore makes both calls
// itself first, as Nanotec does; the calls here cover what is left.
MotorDriver::~MotorDriver() {
  ReleaseSetupForm();
  EndCalibration();
}

void MotorDriver::OweStop(bool plain) {
  std::lock_guard<std::mutex> lock(owedLock_);
  // The enum values are ordered by rank, so the maximum cannot downgrade a debt: with a plain stop
  // owed (2), owing a decelerating one (1) leaves 2.
  owedStop_ = std::max<int>(owedStop_, plain ? kPlainOwed : kDeceleratingOwed);
  // This runs with owedLock_ held, and the mutex is not recursive: an override that calls OweStop,
  // SettleStop or IsStopOwed would deadlock.
  StopOwedChanged(true);
}

bool MotorDriver::IsStopOwed(bool* plain) const {
  std::lock_guard<std::mutex> lock(owedLock_);
  // False stands for a decelerating stop as well as for none; the return value tells the two
  // apart.
  if (plain != nullptr) *plain = owedStop_ == kPlainOwed;
  return owedStop_ != kNothingOwed;
}

void MotorDriver::SettleStop(bool plain) {
  std::lock_guard<std::mutex> lock(owedLock_);
  // A plain stop pays either debt, a decelerating one just its own kind. With 2 owed and plain
  // false, 2 stays and the driver is told once more that a stop is owed.
  if (plain || owedStop_ == kDeceleratingOwed) owedStop_ = kNothingOwed;
  StopOwedChanged(owedStop_ != kNothingOwed);
}

void MotorDriver::SetAxis(Axis* axis) {
  axis_.store(axis);
  calibration_->SetAxis(axis);
}

int MotorDriver::StepperCalibrationRequest(int kind) {
  switch (kind) {
    case 1: return Calibration::kStepperStandard;
    case 2: return Calibration::kStepperBase;
    case 3: return Calibration::kDock;
    default: return 0;
  }
}

void MotorDriver::EndCalibration() {
  if (calibration_) calibration_->AbortAndWait();
}

int MotorDriver::GetStepMode(int* stepsPerRevolution) { return Unsupported(stepsPerRevolution); }
int MotorDriver::SetStepMode(int) { return kNotSupported; }
int MotorDriver::UnlockController() { return kNotSupported; }
int MotorDriver::ClearError() { return kNotSupported; }
int MotorDriver::DisableLimitSwitches() { return kNotSupported; }
int MotorDriver::EnableLimitSwitches() { return kNotSupported; }
int MotorDriver::LockLS(int) { return kNotSupported; }
int MotorDriver::UnLockLS(int) { return kNotSupported; }
int MotorDriver::ReadLockedLS(int* letter, bool) { return Unsupported(letter); }
int MotorDriver::SetAcceleration(double) { return kNotSupported; }
int MotorDriver::GetAcceleration(double* value) { return Unsupported(value); }
int MotorDriver::SetDeceleration(double) { return kNotSupported; }
int MotorDriver::GetDeceleration(double* value) { return Unsupported(value); }
int MotorDriver::SetSpeed(int) { return kNotSupported; }
int MotorDriver::GetSpeed(int* speed) { return Unsupported(speed); }
int MotorDriver::SetNormalCurrent(double) { return kNotSupported; }
int MotorDriver::GetNormalCurrent(double* amperes) { return Unsupported(amperes); }
int MotorDriver::SetMotionCurrent(double) { return kNotSupported; }
int MotorDriver::GetMotionCurrent(double* amperes) { return Unsupported(amperes); }
int MotorDriver::SetDistanceBLS(int) { return kNotSupported; }
int MotorDriver::GetDistanceBLS(int* steps) { return Unsupported(steps); }
int MotorDriver::SetDistanceFLS(int) { return kNotSupported; }
int MotorDriver::GetDistanceFLS(int* steps) { return Unsupported(steps); }
int MotorDriver::SetVelocityLS(int) { return kNotSupported; }
int MotorDriver::GetVelocityLS(int* velocity) { return Unsupported(velocity); }
int MotorDriver::SetMotorPosition(int) { return kNotSupported; }
int MotorDriver::SetEncoderPosition(int) { return kNotSupported; }
int MotorDriver::GetMotorPosition(int* steps) { return Unsupported(steps); }
int MotorDriver::SetEncoderState(bool) { return kNotSupported; }
int MotorDriver::GetEncoderState(bool* on) { return Unsupported(on); }
int MotorDriver::SetWindowSize(int) { return kNotSupported; }
int MotorDriver::GetWindowSize(int* steps) { return Unsupported(steps); }
int MotorDriver::SetEncoderRatio(int, int) { return kNotSupported; }
// Each call clears one of the two out values, so both are needed although their results are the
// same.
int MotorDriver::GetEncoderRatio(int* numerator, int* denominator) {
  Unsupported(numerator);
  return Unsupported(denominator);
}
int MotorDriver::SetDirectionSettings(int) { return kNotSupported; }
int MotorDriver::GetDirectionSettings(int* bits) { return Unsupported(bits); }
int MotorDriver::WriteDeviceAddress(int) { return kNotSupported; }
int MotorDriver::WriteDeviceGroup(int) { return kNotSupported; }
int MotorDriver::SetDirection(int) { return kNotSupported; }
int MotorDriver::GetDirection(int* direction) { return Unsupported(direction); }
int MotorDriver::GetVersion(int* packed) { return Unsupported(packed); }
int MotorDriver::SetCounterSize(int) { return kNotSupported; }
int MotorDriver::GetCounterSize(int* size) { return Unsupported(size); }
int MotorDriver::GetRawStatus() { return kNotSupported; }
int MotorDriver::GetCOM() { return kNotSupported; }
AnsiString MotorDriver::GetIPAddress() { return "0.0.0.0"; }
int MotorDriver::GetAddress() { return kNotSupported; }
int MotorDriver::GetGroup() { return kNotSupported; }
int MotorDriver::GetLastStatus() { return kNotSupported; }
void MotorDriver::SetGroup(int) {}
void MotorDriver::SetMaskingFlag(int) {}
void MotorDriver::SetCOM(int) {}
void MotorDriver::SetIPAddress(const AnsiString&) {}
void MotorDriver::SetAddress(int) {}
void MotorDriver::SetMoveMode(bool) {}
QSDSerialProtocol* MotorDriver::GetSerialProtocol() { return nullptr; }
AnsiString MotorDriver::SpeedUnitText() { return "DependencyFromAxis"; }
int MotorDriver::SetLimitSwitchBehavior(int) { return kNotSupported; }
int MotorDriver::GetLimitSwitchBehavior(int* behaviour) { return Unsupported(behaviour); }
void MotorDriver::SetPLCDriverType(int) {}
bool MotorDriver::IsEthernetPLC() { return false; }
int MotorDriver::ReadLimitSwitchState(int* word) { return Unsupported(word); }
// Answers kDone where its neighbours answer kNotSupported, so setting a servo mode on a driver
// that has none does not look like a failure.
int MotorDriver::SetServoMode(int) { return kDone; }
int MotorDriver::SetGear(double) { return kNotSupported; }
int MotorDriver::GetGear(double* gear) { return Unsupported(gear); }
int MotorDriver::SetServoParameter4(int) { return kNotSupported; }
int MotorDriver::GetServoParameter4(int* value) { return Unsupported(value); }
int MotorDriver::SetServoParameter2(int) { return kNotSupported; }
int MotorDriver::GetServoParameter2(int* value) { return Unsupported(value); }
int MotorDriver::SetServoBit3(bool) { return kNotSupported; }
int MotorDriver::WriteParameters() { return kDone; }
AnsiString MotorDriver::CompareParameters() { return AnsiString(); }
void MotorDriver::SaveSettings(TZMIniFile&, const AnsiString&) {}
int MotorDriver::ReadServoStatus() { return 0; }
int MotorDriver::ReadServoValue32() { return kNotSupported; }

// The assignment ends the previous page with the deleter that came with that page, then takes over
// the new page's deleter. With no page attached before, no deleter runs.
void MotorDriver::SetSetupForm(MotorSetupFormPtr form) { setupForm_ = std::move(form); }

// The 0 for a distance that cannot be expressed looks like a real distance of 0. A caller that
// must tell them apart has to ask Rules().Steps itself.
int MotorDriver::ToSteps(double value) const { return Rules().Steps(value).value_or(0); }

StepRules MotorDriver::Rules() const {
  return StepRules(gear_.load(), motorStepsPerRev_.load(), unitsPerRevolution_.load());
}

bool MotorDriver::SyncParameter(const std::function<int(int*)>& get, const std::function<int(int)>& set,
                                int configured) {
  int current = 0;
  // A failed read is not reported as a failure and nothing is written, which also passes over
  // parameters the driver does not support. With 5 configured, a 5 read back sends nothing and a 3
  // read back writes 5.
  if (get(&current) != kDone || current == configured) return false;
  return set(configured) != kDone;
}

bool MotorDriver::SyncParameter(const std::function<int(double*)>& get,
                                const std::function<int(double)>& set, double configured) {
  double current = 0.0;
  // The comparison is exact. A getter whose controller rounds the value would differ on each call
  // and cause the same write again.
  if (get(&current) != kDone || current == configured) return false;
  return set(configured) != kDone;
}

namespace {

// Whether the controller's limit-switch lock disagrees with the configured state.
bool LimitSwitchesDiffer(bool enabled, int letter) {
  // Enabled switches agree with 'N' alone, that is no lock. Disabled ones differ from 'N' and from
  // a lock on one side ('B' or 'F'); another answer, such as 'O' for both sides, counts as
  // agreement.
  if (enabled) return letter != 'N';
  return letter == 'N' || letter == 'B' || letter == 'F';
}

}  // namespace

bool MotorDriver::SyncLimitSwitches() {
  // Without the key, lsEnabled_ is merely the default false, and acting on it would disable the
  // switches although the configuration does not ask for it.
  if (!lsKeyPresent_) return false;
  int letter = 0;
  if (ReadLockedLS(&letter, true) != kDone) return false;
  // Copied once, so that the comparison and the choice of the write use the same state even if a
  // new one is stored in between.
  const bool enabled = lsEnabled_;
  if (!LimitSwitchesDiffer(enabled, letter)) return false;
  return (enabled ? EnableLimitSwitches() : DisableLimitSwitches()) != kDone;
}

AnsiString MotorDriver::CompareLimitSwitches() {
  if (!lsKeyPresent_) return AnsiString();  // the configuration says nothing about them
  int letter = 0;
  if (ReadLockedLS(&letter, true) != kDone) return AnsiString();
  // The trailing blank matches what NoteDiffering adds, because callers append this text directly
  // to their list of names.
  return LimitSwitchesDiffer(lsEnabled_, letter) ? AnsiString("Limit switch ") : AnsiString();
}

AnsiString MotorDriver::CompareDirectionAndEncoder() {
  AnsiString differing;
  int bits = 0;
  bool on = false;
  if (GetDirectionSettings(&bits) == kDone) NoteDiffering(&differing, bits != directionSettings_, "DirectionSettings");
  if (GetEncoderState(&on) == kDone) NoteDiffering(&differing, on != useEncoder_, "Encoder");
  return differing;
}

void MotorDriver::NoteDiffering(AnsiString* differing, bool differs, const char* name) {
  if (differs) {
    *differing += name;
    *differing += ' ';
  }
}
