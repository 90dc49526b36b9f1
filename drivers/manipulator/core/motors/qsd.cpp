/*
 * Turns motor driver operations into exchanges with one controller through the serial protocol
 * object that each driver creates and deletes. Ramps and currents become the controller's
 * whole-number values on the way out and are converted back when read; a value outside the 32-bit
 * range is refused before anything is sent. ReadStatus maps the controller's word to a driver
 * status and stores both, and the stop methods use the stored status to decide whether a
 * controller is worth re-sending to. A stop that gets no answer becomes owed, and commands are
 * held while it is. WriteParameters and CompareParameters run the same getters and setters against
 * the configured values.
 */
#include "drivers/manipulator/core/motors/qsd.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/calibration/calibration.h"
#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/transport/frame.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"

// The protocol's results pass through as the driver's: each means the same under one number.
static_assert(int{QSDSerialProtocol::Done} == int{MotorDriver::kDone});
static_assert(int{QSDSerialProtocol::Refused} == int{MotorDriver::kBadParameter});
static_assert(int{QSDSerialProtocol::WrongReply} == int{MotorDriver::kWrongState});
static_assert(int{QSDSerialProtocol::NoAnswer} == int{MotorDriver::kNoAnswer});

namespace {

constexpr int kStatusReady = 'R';

// Tells whether a value already cut to a whole number can be cast to int; casting one outside the
// range would be undefined. The bounds are exclusive and one step beyond the limits, so 2147483647
// passes and 2147483648 does not. NaN and infinities fail.
bool FitsInt(long double v) {
  return std::isfinite(v) && v > static_cast<long double>(std::numeric_limits<int32_t>::min()) - 1 &&
         v < static_cast<long double>(std::numeric_limits<int32_t>::max()) + 1;
}

// The int arguments are widened to long long first, so the difference of two extreme values cannot
// overflow.
bool DiffersBy(long long a, long long b, long long tolerance) { return std::llabs(a - b) > tolerance; }

// Written as a negated "within tolerance" so that NaN on either side counts as a difference; a
// plain "greater than" would let it pass as equal.
bool DiffersBy(double a, double b, double tolerance) { return !(std::fabs(a - b) <= tolerance); }

}  // namespace

QSD::QSD() : protocol_(new QSDSerialProtocol) {}

QSD::~QSD() {
  ReleaseSetupForm();  // the page reads the protocol
  EndCalibration();    // the run talks to this controller
  delete protocol_;  // and with it this axis's share of its port
}

void QSD::RegisterDriver() {
  FactorMotors::RegisterDriver(MotorDriver::kQSD, [] {
    auto* driver = new QSD;
    // With no shared frame the driver is still returned, only without being connected to one.
    if (Zelmar::Frame* frame = Zelmar::Frame::Shared()) driver->protocol_->ConnectObject(frame);
    return driver;
  });
}

// Cuts the ramp toward zero and only then checks the range. On false, word is left untouched and
// the setters answer kBadParameter without an exchange.
bool QSD::ToRampWord(double unitsPerS2, int* word) const {
  const long double t = std::trunc(Rules().RampWord(unitsPerS2));
  if (!FitsInt(t)) return false;
  *word = static_cast<int>(t);
  return true;
}

double QSD::FromRampWord(int word) const { return Rules().RampOfWord(word); }

// One unit is 0.2 A and fractions are dropped, so 1.5 A gives floor(1.51 * 5) = 7 units, which
// read back as 1.4 A. The added 0.01 A keeps exact multiples from falling a unit short: 0.6 is
// stored slightly below 0.6, and its product with 5 could be floored to 2 instead of 3.
bool QSD::ToCurrentUnits(double amperes, int* units) {
  const long double u = std::floor((static_cast<long double>(amperes) + 0.01L) * 5);
  if (!FitsInt(u)) return false;
  *units = static_cast<int>(u);
  return true;
}

double QSD::FromCurrentUnits(int units) { return units * 0.2; }

int QSD::Start() { return protocol_->Start(); }
int QSD::StartContinuous() { return protocol_->StartContinuous(); }

void QSD::Calibrate(int kind) {
  const int request = StepperCalibrationRequest(kind);
  // Request 0 means the kind has no calibration here, and nothing is started.
  if (request != 0) GetCalibration()->Start(request);
}

bool QSD::IsSilent() { return protocol_->Silent(); }

// Judges by the status the last ReadStatus stored, whereas IsSilent asks the protocol. A wrong
// reply counts as silence here too, since ReadStatus maps it to kNoCommunication.
bool QSD::IsKnownSilent() {
  Zelmar::ObjectGuard guard(this);
  return lastStatus_ == DriverStatus::kNoCommunication;
}

// Any reply settles the debt, even a refusal or a wrong one; only NoAnswer leaves the stop owed.
// The silence is looked up before the exchange because it decides how often the protocol may send.
int QSD::Stop(bool plain) {
  // A controller that stopped answering is asked once: the stops of the others on its line are
  // not held up by its re-sends.
  const bool silent = IsKnownSilent();
  const int result = plain ? protocol_->Stop(silent) : protocol_->StopDecelerating(silent);
  // An unanswered try has held the commands already (the protocol): the stop is owed until answered.
  if (result == QSDSerialProtocol::NoAnswer)
    OweStop(plain);
  else
    SettleStop(plain);
  return result;
}

// Ties the protocol's hold on commands to the debt: on while a stop is owed, off once it is
// settled.
void QSD::StopOwedChanged(bool owed) { protocol_->HoldCommands(owed); }

// A single try whatever the stored status says. Unlike Stop, it neither records nor settles an
// owed stop, so the caller has to act on the result; the same goes for StopAhead.
int QSD::StopOnce(bool plain) { return plain ? protocol_->Stop(true) : protocol_->StopDecelerating(true); }

int QSD::StopAhead(bool plain) {
  return plain ? protocol_->Stop(true, true) : protocol_->StopDecelerating(true, true);
}

// The protocol's timeout plus a margin of 50 ms: a timeout of 200 ms gives 250. Re-sends are not
// included; StopResends gives their number.
std::chrono::milliseconds QSD::ExchangeBound() {
  return std::chrono::milliseconds(protocol_->GetProtocolTimeOut()) + std::chrono::milliseconds(50);
}

// Must agree with Stop, which asks a known silent controller once and so makes no re-sends.
int QSD::StopResends() { return IsKnownSilent() ? 0 : static_cast<int>(protocol_->GetRetries()); }

void QSD::EndRetries() { protocol_->EndRetries(); }

// The return value tells how the exchange went and status tells how the controller is, so a
// completed exchange can still carry an error status. The lock is taken only to store results,
// never across the exchange, so readers of the stored status do not wait for the line.
int QSD::ReadStatus(int* status, int* position, int* encoder) {
  int error = 0;
  // Stays -1 as the raw status if the protocol delivers no word.
  int word = -1;
  const int result = protocol_->ReadStatus(&error, &word, position, encoder);
  {
    Zelmar::ObjectGuard guard(this);
    rawStatus_ = word;
  }
  int mapped = word;
  // For example, 'R' with error 0 ends as kFinished, but 'R' with error 2 ends as 2, because the
  // error below overrides it. The raw status keeps 'R' in both cases.
  if (mapped == kStatusReady) mapped = DriverStatus::kFinished;
  if (result == QSDSerialProtocol::NoAnswer) {
    // No answer is no communication, whatever the error word says; with the broadcast address
    // none is expected and the status stays as read.
    if (protocol_->GetDeviceAddress() != motor::kBroadcastAddress) mapped = DriverStatus::kNoCommunication;
  } else if (error != 0) {
    mapped = error;  // 2 error, 3 after a hardware reset
  } else if (protocol_->ResetSeen()) {
    mapped = DriverStatus::kAfterReset;  // another command received the reset code
  }
  // Comes last so that it also overrides an error or reset taken from a reply that cannot be
  // relied on.
  if (result == QSDSerialProtocol::WrongReply) mapped = DriverStatus::kNoCommunication;
  {
    Zelmar::ObjectGuard guard(this);
    lastStatus_ = mapped;
  }
  if (status) *status = mapped;
  return result;
}

// The stored status is not touched; it changes with the next ReadStatus.
void QSD::AcknowledgeReset() { protocol_->ForgetReset(); }

int QSD::SetSteps(int target) { return protocol_->SetSteps(target); }

// The output is cleared first, as in the other getters that do so, so a read that delivers nothing
// leaves 0 and not the caller's old value.
int QSD::GetSteps(int* target) {
  if (target) *target = 0;
  return protocol_->GetSteps(target);
}

// Part of the key under which OwedStops finds a controller again, so it has to be the same text
// for every driver of this kind.
AnsiString QSD::TypeName() { return "QSD"; }

int QSD::GetStepMode(int* stepsPerRevolution) {
  if (stepsPerRevolution) *stepsPerRevolution = 0;
  int hundreds = 0;
  const int result = protocol_->GetStepMode(&hundreds);
  // The controller counts in hundreds: 64 means 6400 steps. The product is formed in 64 bits
  // because a large reply could overflow an int.
  if (stepsPerRevolution) *stepsPerRevolution = static_cast<int>(static_cast<int64_t>(hundreds) * 100);
  return result;
}

// The full value is stored before the exchange and stays stored if the controller refuses it. The
// controller gets whole hundreds only: 6450 is sent as 64 and reads back as 6400.
int QSD::SetStepMode(int stepsPerRevolution) {
  StoreMotorStepsPerRev(stepsPerRevolution);
  return protocol_->SetStepMode(stepsPerRevolution / 100);
}

int QSD::UnlockController() { return protocol_->UnlockController(); }
int QSD::ClearError() { return protocol_->ClearError(); }
int QSD::DisableLimitSwitches() { return protocol_->DisableLimitSwitches(); }
int QSD::EnableLimitSwitches() { return protocol_->EnableLimitSwitches(); }
int QSD::LockLS(int letter) { return protocol_->LockLS(letter); }
int QSD::UnLockLS(int letter) { return protocol_->UnLockLS(letter); }

// The selector has no effect for this controller.
int QSD::ReadLockedLS(int* letter, bool) {
  if (letter) *letter = 0;
  return protocol_->ReadLockedLS(letter);
}

int QSD::SetAcceleration(double unitsPerS2) {
  int word = 0;
  if (!ToRampWord(unitsPerS2, &word)) return kBadParameter;
  return protocol_->SetAcceleration(word);
}

int QSD::GetAcceleration(double* unitsPerS2) {
  if (unitsPerS2) *unitsPerS2 = 0;
  int word = 0;
  const int result = protocol_->GetAcceleration(&word);
  // Without an answer the result stays 0 and is not replaced by whatever ramp word 0 stands for.
  // After a refusal or a wrong reply the word is still converted, so callers must check the result
  // before using the value.
  if (unitsPerS2 && result != QSDSerialProtocol::NoAnswer) *unitsPerS2 = FromRampWord(word);
  return result;
}

int QSD::SetDeceleration(double unitsPerS2) {
  int word = 0;
  if (!ToRampWord(unitsPerS2, &word)) return kBadParameter;
  return protocol_->SetDeceleration(word);
}

int QSD::GetDeceleration(double* unitsPerS2) {
  if (unitsPerS2) *unitsPerS2 = 0;
  int word = 0;
  const int result = protocol_->GetDeceleration(&word);
  if (unitsPerS2 && result != QSDSerialProtocol::NoAnswer) *unitsPerS2 = FromRampWord(word);
  return result;
}

int QSD::SetSpeed(int speed) { return protocol_->SetSpeed(speed); }
int QSD::GetSpeed(int* speed) { return protocol_->GetSpeed(speed); }

int QSD::SetNormalCurrent(double amperes) {
  int units = 0;
  if (!ToCurrentUnits(amperes, &units)) return kBadParameter;
  return protocol_->SetNormalCurrent(units);
}

int QSD::GetNormalCurrent(double* amperes) {
  if (amperes) *amperes = 0;
  int units = 0;
  const int result = protocol_->GetNormalCurrent(&units);
  if (amperes && result != QSDSerialProtocol::NoAnswer) *amperes = FromCurrentUnits(units);
  return result;
}

int QSD::SetMotionCurrent(double amperes) {
  int units = 0;
  if (!ToCurrentUnits(amperes, &units)) return kBadParameter;
  return protocol_->SetMotionCurrent(units);
}

int QSD::GetMotionCurrent(double* amperes) {
  if (amperes) *amperes = 0;
  int units = 0;
  const int result = protocol_->GetMotionCurrent(&units);
  if (amperes && result != QSDSerialProtocol::NoAnswer) *amperes = FromCurrentUnits(units);
  return result;
}

int QSD::SetDistanceBLS(int steps) { return protocol_->SetDistanceBLS(steps); }

int QSD::GetDistanceBLS(int* steps) {
  if (steps) *steps = 0;
  return protocol_->GetDistanceBLS(steps);
}

int QSD::SetDistanceFLS(int steps) { return protocol_->SetDistanceFLS(steps); }

int QSD::GetDistanceFLS(int* steps) {
  if (steps) *steps = 0;
  return protocol_->GetDistanceFLS(steps);
}

int QSD::SetVelocityLS(int velocity) { return protocol_->SetVelocityLS(velocity); }

int QSD::GetVelocityLS(int* velocity) {
  if (velocity) *velocity = 0;
  return protocol_->GetVelocityLS(velocity);
}

int QSD::SetMotorPosition(int steps) { return protocol_->SetMotorPosition(steps); }
int QSD::SetEncoderPosition(int steps) { return protocol_->SetEncoderPosition(steps); }

int QSD::GetMotorPosition(int* steps) {
  if (steps) *steps = 0;
  return protocol_->GetMotorPosition(steps);
}

int QSD::SetEncoderState(bool on) { return protocol_->SetEncoderState(on); }

int QSD::GetEncoderState(bool* on) {
  if (on) *on = false;
  return protocol_->GetEncoderState(on);
}

int QSD::SetWindowSize(int steps) { return protocol_->SetWindowSize(steps); }

int QSD::GetWindowSize(int* steps) {
  if (steps) *steps = 0;
  return protocol_->GetWindowSize(steps);
}

int QSD::SetEncoderRatio(int numerator, int denominator) {
  return protocol_->SetEncoderRatio(numerator, denominator);
}

int QSD::GetEncoderRatio(int* numerator, int* denominator) {
  if (numerator) *numerator = 0;
  if (denominator) *denominator = 0;
  return protocol_->GetEncoderRatio(numerator, denominator);
}

int QSD::SetDirectionSettings(int bits) { return protocol_->SetDirectionSettings(bits); }

int QSD::GetDirectionSettings(int* bits) {
  if (bits) *bits = 0;
  return protocol_->GetDirectionSettings(bits);
}

int QSD::WriteDeviceAddress(int address) { return protocol_->WriteDeviceAddress(address); }
int QSD::WriteDeviceGroup(int group) { return protocol_->WriteDeviceGroup(group); }
int QSD::SetDirection(int direction) { return protocol_->SetDirection(direction); }

int QSD::GetDirection(int* direction) {
  if (direction) *direction = 0;
  return protocol_->GetDirection(direction);
}

int QSD::GetVersion(int* packed) {
  if (packed) *packed = 0;
  return protocol_->GetVersion(packed);
}

int QSD::SetCounterSize(int size) { return protocol_->SetCounterSize(size); }

int QSD::GetCounterSize(int* size) {
  if (size) *size = 0;
  return protocol_->GetCounterSize(size);
}

int QSD::GetRawStatus() {
  Zelmar::RWSync::ReadScope guard(this);
  return rawStatus_;
}

// Port, address and group are part of the key OwedStops builds, so changing one of them on a
// driver makes it count as the driver of another controller.
int QSD::GetCOM() { return protocol_->GetCOM(); }
int QSD::GetAddress() { return protocol_->GetDeviceAddress(); }
int QSD::GetGroup() { return protocol_->GetLogicalGroup(); }

int QSD::GetLastStatus() {
  Zelmar::RWSync::ReadScope guard(this);
  return lastStatus_;
}

void QSD::SetGroup(int group) { protocol_->SetLogicalGroup(group); }
void QSD::SetCOM(int port) { protocol_->SetCOM(port); }
void QSD::SetAddress(int address) { protocol_->SetDeviceAddress(address); }

// The driver keeps ownership; the pointer is valid only as long as the driver lives.
QSDSerialProtocol* QSD::GetSerialProtocol() {
  Zelmar::RWSync::ReadScope guard(this);
  return protocol_;
}

// Goes through all settings even after one fails, since the results are gathered with |=, which
// does not skip the call on its right. The answer is -1 or 0 for the whole pass, not the code of
// the call that failed.
int QSD::WriteParameters() {
  bool failed = false;
  auto syncInt = [&](auto get, auto set, int configured) {
    failed |= SyncParameter([&](int* v) { return (this->*get)(v); }, [&](int v) { return (this->*set)(v); },
                            configured);
  };
  auto syncDouble = [&](auto get, auto set, double configured) {
    failed |= SyncParameter([&](double* v) { return (this->*get)(v); },
                            [&](double v) { return (this->*set)(v); }, configured);
  };
  syncInt(&QSD::GetDirectionSettings, &QSD::SetDirectionSettings, directionSettings_);
  bool encoderOn = false;
  // Written only if the read succeeded and differs. A failed read skips the setting and does not
  // count as a failure here; the encoder ratio below follows the same rule.
  if (GetEncoderState(&encoderOn) == kDone && encoderOn != useEncoder_)
    failed |= SetEncoderState(useEncoder_) != kDone;
  int numerator = 0, denominator = 0;
  // Numerator and denominator travel in one command, so a difference in either sends both.
  if (GetEncoderRatio(&numerator, &denominator) == kDone &&
      (numerator != encoderNumerator_ || denominator != encoderDenominator_))
    failed |= SetEncoderRatio(encoderNumerator_, encoderDenominator_) != kDone;
  syncInt(&QSD::GetWindowSize, &QSD::SetWindowSize, encoderWindowSize_);
  syncInt(&QSD::GetStepMode, &QSD::SetStepMode, motorStepsPerRev_);
  syncDouble(&QSD::GetNormalCurrent, &QSD::SetNormalCurrent, normalCurrent_);
  syncDouble(&QSD::GetMotionCurrent, &QSD::SetMotionCurrent, motionCurrent_);
  syncInt(&QSD::GetDistanceBLS, &QSD::SetDistanceBLS, blsDistance_);
  syncInt(&QSD::GetDistanceFLS, &QSD::SetDistanceFLS, flsDistance_);
  syncInt(&QSD::GetVelocityLS, &QSD::SetVelocityLS, velocityLS_);
  syncInt(&QSD::GetCounterSize, &QSD::SetCounterSize, counterSize_);
  failed |= SyncLimitSwitches();
  syncDouble(&QSD::GetAcceleration, &QSD::SetAcceleration, acceleration_);
  syncDouble(&QSD::GetDeceleration, &QSD::SetDeceleration, deceleration_);
  return failed ? -1 : 0;
}

// Names only settings that were read successfully and differ; one that could not be read is left
// out, so an empty text does not prove that every setting was compared.
AnsiString QSD::CompareParameters() {
  AnsiString differing = CompareDirectionAndEncoder();
  auto note = [&](bool differs, const char* name) { NoteDiffering(&differing, differs, name); };
  int i = 0;
  double d = 0;
  int numerator = 0, denominator = 0;
  if (GetEncoderRatio(&numerator, &denominator) == kDone) {
    note(numerator != encoderNumerator_, "Numerator");
    note(denominator != encoderDenominator_, "Denominator");
  }
  // Step counts and the limit switch velocity may be off by one: 100 against 101 is accepted, 102
  // is named. Step mode and counter size must match exactly, while currents and ramps, being
  // converted fractions, get 0.001.
  if (GetWindowSize(&i) == kDone) note(DiffersBy(i, encoderWindowSize_.load(), 1LL), "WindowSize");
  if (GetStepMode(&i) == kDone) note(i != motorStepsPerRev_, "Steps");
  if (GetNormalCurrent(&d) == kDone) note(DiffersBy(d, normalCurrent_.load(), 0.001), "NormalCurrent");
  if (GetMotionCurrent(&d) == kDone) note(DiffersBy(d, motionCurrent_.load(), 0.001), "MotionCurrent");
  if (GetDistanceBLS(&i) == kDone) note(DiffersBy(i, blsDistance_.load(), 1LL), "BLS Distance");
  if (GetDistanceFLS(&i) == kDone) note(DiffersBy(i, flsDistance_.load(), 1LL), "FLS Distance");
  if (GetVelocityLS(&i) == kDone) note(DiffersBy(i, velocityLS_.load(), 1LL), "Velocity LS");
  if (GetCounterSize(&i) == kDone) note(i != counterSize_, "CounterSize");
  differing += CompareLimitSwitches();
  if (GetAcceleration(&d) == kDone) note(DiffersBy(d, acceleration_.load(), 0.001), "Acceleration");
  if (GetDeceleration(&d) == kDone) note(DiffersBy(d, deceleration_.load(), 0.001), "Deceleration");
  return differing;
}
