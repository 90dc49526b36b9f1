/*
 * Holds the settings, positions and run-state flags of one axis, converts its units to motor steps
 * and keeps the motor driver it owns supplied with both. Setters change a field under the axis
 * lock and copy it into the driver through its Store methods; calls that may reach the controller
 * are made after the lock is released. Locked methods call other locking methods, so the lock has
 * to be re-entrant. Gear, steps per revolution and units per revolution feed every step
 * conversion, so changing one stores the distances anew. The thread must be stopped before the
 * driver is exchanged.
 */
#include "drivers/manipulator/core/axis/axis.h"

#include <cmath>
#include "platform/clock.h"

#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/motors/nanotec.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/core/axis/stop_together.h"
#include "drivers/manipulator/core/motors/owed_stops.h"

namespace {

// A whole number that fits the controllers' 32-bit fields once cut toward zero.
bool FitsInt32(double value) { return std::isfinite(value) && value > -2147483649.0 && value < 2147483648.0; }

}  // namespace

// Fills the table of status texts and the three backlash types. Two different codes share the text
// "Stop", so a text cannot be turned back into its code.
Axis::Axis() : Zelmar::Thread(nullptr) {
  SetName("Axis");
  static const struct {
    int code;
    const char* text;
  } kTexts[] = {
      {DriverStatus::kMoving, "Moving..."},
      {DriverStatus::kFinished, "Motion finished"},
      {DriverStatus::kError, "Error"},
      {DriverStatus::kAfterReset, "After hardware reset"},
      {DriverStatus::kStopByCommand, "Stop"},
      {DriverStatus::kStop, "Stop"},
      {DriverStatus::kNoCommunication, "No Communication"},
      {DriverStatus::kBackwardSwitchReached, "Backward limit switch reached"},
      {DriverStatus::kForwardSwitchReached, "Forward limit switch reached"},
      {DriverStatus::kOnBackwardSwitch, "On backward limit switch"},
      {DriverStatus::kOnForwardSwitch, "On forward limit switch"},
      {DriverStatus::kHardwareError, "Hardware Error"},
      {DriverStatus::kChipSelectLocked, "Chip Select (locked)"},
      {DriverStatus::kWrongBackwardSwitch, "BLS wrong limit switch"},
      {DriverStatus::kWrongForwardSwitch, "FLS wrong limit switch"},
      {DriverStatus::kBothSwitches, "Both limit switch visible"},
      {DriverStatus::kMechanicalProblem, "Mechanical problem !"},
      {DriverStatus::kMotionBreak, "Motion break - protection"},
      {DriverStatus::kOutsideRange, "Error outside range"},
  };
  for (const auto& t : kTexts) statusDecoder_.Add(t.code, t.text);
  // The list holds plain pointers that the axis owns; the destructor deletes the items before it
  // clears the list.
  backlashTypes_.PushBack(new ItemBacklashType("None", kBacklashNone));
  backlashTypes_.PushBack(new ItemBacklashType("Forward", kBacklashForward));
  backlashTypes_.PushBack(new ItemBacklashType("Backward", kBacklashBackward));
}

// The order matters: the life token goes first, then the thread, then a running calibration, then
// the links to other axes, and only then the driver and the lists. Until the thread has stopped,
// one of its steps could still use the driver.
Axis::~Axis() {
  Retire();
  StopPolling();
  EndCalibration();  // a run under way stops this axis before it goes
  // Masters and dependants stop reaching this axis before its members go.
  while (Zelmar::Object* dependant = GetConnectedObjectList()->Back()) dependant->DisconnectFromObject(this);
  while (Zelmar::Object* master = GetConnectedToObjectList()->Back()) master->DisconnectObject(this);
  // The field is emptied before the driver is deleted, so GetMotorDriver returns null while the
  // deletion runs.
  MotorDriver* driver = driver_;
  driver_ = nullptr;
  DeleteMotorDriver(driver);
  // The iterator starts before the first item, so it is advanced before each use, and an empty
  // list ends at the first test. The other loops over this list work the same way.
  for (auto it = *backlashTypes_.Begin(); ++it != *backlashTypes_.End();) delete *it;
  backlashTypes_.Clear();
  ClearCompensationAxes();
}

// --- motor driver ---

int Axis::SetMotorDriver(MotorDriver* driver, int type, AnsiString* error) {
  // The thread has to rest before the exchange, because ReplaceMotorDriver deletes the old driver
  // and a step under way could still be using it.
  StopPolling();
  const int result = ReplaceMotorDriver(driver, type, error);
  // No file is read for it: the driver takes the axis's settings, and the poll sends them once its
  // controller answers, as after a load.
  if (MotorDriver* attached = GetMotorDriver()) {
    StoreSettingsIn(*attached);
    RequestReinitialisation();
  }
  // Polling resumes whatever the result, so an axis whose driver was refused runs its thread with
  // a null driver.
  StartPolling();
  return result;
}

// Exchanges the driver without touching the thread, so the caller stops polling first. With a
// non-null replaced, the old driver passes to the caller, who must then dispose of it; otherwise
// it is deleted here. A null driver with type kNoMotorDriver detaches the present one and counts
// as success, while a null from the factory leaves the axis without a driver and gives 1.
int Axis::ReplaceMotorDriver(MotorDriver* driver, int type, AnsiString* error, MotorDriver** replaced) {
  AnsiString reason;
  if (driver == nullptr && type != kNoMotorDriver) driver = FactorMotors().CreateMotor(type, &reason);
  // The driver is asked for its text before the axis lock is taken.
  const AnsiString speedUnit = driver != nullptr ? driver->SpeedUnitText() : AnsiString();
  MotorDriver* previous;
  {
    Zelmar::ObjectGuard guard(this);
    previous = driver_;
    driver_ = driver;
    motorDriverType_ = type;
    if (driver != nullptr) {
      // "DependencyFromAxis" is a marker, not a text to show: an axis in "mm" then gets "mm/s^2".
      // Another driver's text is used as it stands.
      accelerationUnit_ = speedUnit == "DependencyFromAxis" ? positionUnit_ + "/s^2" : speedUnit;
    }
  }
  // Attaching the driver the axis already has must not delete it; *replaced is then null as well.
  if (previous == driver) previous = nullptr;
  if (replaced != nullptr)
    *replaced = previous;
  else
    DeleteMotorDriver(previous);
  if (driver != nullptr) {
    // The driver learns its type and axis only after the exchange and outside the lock.
    driver->SetTypeNumber(type);
    driver->SetAxis(this);
  }
  if (error != nullptr) *error = reason;
  return driver != nullptr || type == kNoMotorDriver ? 0 : 1;
}

// Ends whatever may still use the driver before deleting it. Forget has to come before
// LeaveBehind, because what remains undelivered is settled only once the group's re-sends have
// ended.
void Axis::DeleteMotorDriver(MotorDriver* driver) {
  if (driver == nullptr) return;
  driver->EndCalibration();
  StopTogether::Forget(driver);  // a group stop may still be re-sending to its controller
  OwedStops::LeaveBehind(*driver);  // what those re-sends did not deliver, the next driver owes
  driver->SetSetupForm(NoMotorSetupForm());
  delete driver;
}

// Lets a holder check whether the axis still lives without keeping it alive. After Retire the
// returned pointer has already expired.
std::weak_ptr<const void> Axis::LifeToken() {
  Zelmar::ObjectGuard guard(this);
  return lifeToken_;
}

void Axis::Retire() {
  // The token is swapped into a local declared outside the guarded block, so this reference is
  // released after the lock. A holder that has locked its weak pointer keeps the token itself
  // alive for as long as it needs.
  std::shared_ptr<const void> token;
  {
    Zelmar::ObjectGuard guard(this);
    token.swap(lifeToken_);
  }
}

void Axis::EndCalibration() {
  if (MotorDriver* driver = GetMotorDriver()) driver->EndCalibration();
}

MotorDriver* Axis::GetMotorDriver() { return Read(driver_); }
int Axis::GetMotorDriverType() { return Read(motorDriverType_); }

void Axis::StartPolling() {
  // A stop a previous driver of this controller still owed (a load meanwhile) goes out first.
  if (MotorDriver* driver = GetMotorDriver()) OwedStops::TakeOver(*driver);
  Zelmar::Thread::Start();
}

void Axis::StopPolling() {
  Zelmar::Thread::Stop();
  WaitFor(1);
}

// Goes by the object's real class, so it answers false inside the constructor and destructor of
// Axis, where the object is not yet, or no longer, a derived one.
bool Axis::IsRotary() { return dynamic_cast<RotatoricAxis*>(this) != nullptr; }

int Axis::SendConfiguration() {
  MotorDriver* driver = GetMotorDriver();
  if (driver == nullptr) return MotorDriver::kNotSupported;
  // Both values are set before WriteParameters so that they are in place when the parameters go
  // out.
  driver->SetServoBit3(IsRotary());
  driver->SetUnitsPerRevolution(GetUnitsPerRevolution());
  return driver->WriteParameters();
}

// Counts requests instead of setting a flag. With 3 asked and 2 sent the values are owed; a
// request made during a resend is kept as long as the sender records the count it began with, not
// the latest one.
void Axis::ResendStepValues() {
  Zelmar::ObjectGuard guard(this);
  ++stepValuesAsked_;
}

bool Axis::AreStepValuesOwed() {
  Zelmar::ObjectGuard guard(this);
  return stepValuesAsked_ != stepValuesSent_;
}

// Copies the axis's settings into the driver's stored values, converting distances to steps on the
// way. It is used for a newly attached driver and again whenever a conversion factor changes. It
// works through Store methods, which is why the setters can call it with the lock held.
void Axis::StoreSettingsIn(MotorDriver& driver) {
  Zelmar::ObjectGuard guard(this);
  // Taken once under the lock, so the distances below are converted with the same gear, steps and
  // units per revolution.
  const StepRules rules = GetStepRules();
  // A distance that has no valid step count reaches the driver as 0, while the axis keeps its own
  // value.
  auto steps = [&rules](double distance) { return rules.Steps(distance).value_or(0); };
  // Cuts toward zero, so 2.9 becomes 2. The range test comes first because converting a NaN or an
  // oversized double to int is undefined.
  auto whole = [](double value) { return FitsInt32(value) ? static_cast<int>(value) : 0; };
  driver.SetUnitsPerRevolution(unitsPerRevolution_);
  driver.StoreGear(gear_);
  driver.StoreMotorStepsPerRev(motorStepsPerRev_);
  driver.StoreDirectionSettings(directionSettings_);
  driver.StoreBLSDistance(steps(blsDistance_));
  driver.StoreFLSDistance(steps(flsDistance_));
  driver.StoreFVelocityLS(rules.Rate(fVelocityLS_).value_or(0));
  driver.StoreUseEncoder(useEncoder_);
  driver.StoreEncoderWindowSize(steps(encoderWindowSize_));
  driver.StoreEncoderNumerator(whole(encoderNumerator_));
  driver.StoreEncoderDenominator(whole(encoderDenominator_));
  // Ramps are handed over in axis units, unlike the distances above.
  driver.StoreAcceleration(acceleration_);
  driver.StoreDeceleration(deceleration_);
  driver.StoreLSEnabled(lsEnabled_);
  driver.StoreLSEnabledKey(lsEnabledInFile_);
  driver.StoreCounterSize(counterSize_);
  driver.StoreMotionCurrent(motionCurrent_);
  driver.StoreNormalCurrent(normalCurrent_);
  driver.StoreBehaviurLS(behaviurLS_);
}

// Without a driver the result is 0, the same as a servo value of 0; a caller that must tell them
// apart checks GetMotorDriver.
int Axis::ReadServoValue() {
  MotorDriver* driver = GetMotorDriver();
  return driver != nullptr ? driver->ReadServoValue32() : 0;
}

// --- units and conversions ---

void Axis::SetUnitTexts(const AnsiString& position, const AnsiString& acceleration, const AnsiString& velocity) {
  // When ReplaceMotorDriver attaches a driver later, it overwrites the acceleration text, building
  // it from the position text stored here if the driver follows the axis.
  Zelmar::ObjectGuard guard(this);
  positionUnit_ = position;
  accelerationUnit_ = acceleration;
  velocityUnit_ = velocity;
}

namespace {
// The text arrives as a copy made under the axis lock, so the caller's string is written with no
// lock held.
int CopyText(const AnsiString& text, AnsiString* out) {
  if (out == nullptr) return -1;
  *out = text;
  return 0;
}
}  // namespace

int Axis::GetPositionUnit(AnsiString* out) { return CopyText(Read(positionUnit_), out); }
int Axis::GetVelocityUnit(AnsiString* out) { return CopyText(Read(velocityUnit_), out); }
int Axis::GetAccelerationUnit(AnsiString* out) { return CopyText(Read(accelerationUnit_), out); }

double Axis::GetUnitsPerRevolution() { return Read(unitsPerRevolution_); }
void Axis::SetUnitsPerRevolution(double units) {
  Zelmar::ObjectGuard guard(this);
  // Compared before the field is overwritten. Setting the same value again refreshes the driver's
  // copies but asks for no resend.
  const bool changed = units != unitsPerRevolution_;
  unitsPerRevolution_ = units;
  if (driver_ == nullptr) return;
  StoreSettingsIn(*driver_);  // the distances in steps follow
  if (changed) ResendStepValues();  // and so does what the controller holds in steps
}

double Axis::GetGear() { return Read(gear_); }
// The gear is stored in the axis and in the driver's copies under the lock, then passed to the
// driver outside it. The stored gear stays whatever the driver answers, unlike a ramp, which is
// rolled back.
int Axis::SetGear(double gear) {
  MotorDriver* driver;
  {
    Zelmar::ObjectGuard guard(this);
    gear_ = gear;
    driver = driver_;
    // The driver's distances in steps and its ramps follow the gear, as a load converts them.
    if (driver != nullptr) StoreSettingsIn(*driver);
  }
  return driver != nullptr ? driver->SetGear(gear) : MotorDriver::kNotSupported;
}

int Axis::GetMotorStepsPerRev() { return Read(motorStepsPerRev_); }
void Axis::SetMotorStepsPerRev(int steps) {
  Zelmar::ObjectGuard guard(this);
  motorStepsPerRev_ = steps;
  if (driver_ != nullptr) StoreSettingsIn(*driver_);  // the distances in steps follow
}

int Axis::GetCounterSize() { return Read(counterSize_); }
// No distance depends on the counter size, so it is copied alone, without converting the other
// settings again.
void Axis::SetCounterSize(int size) {
  Zelmar::ObjectGuard guard(this);
  counterSize_ = size;
  if (driver_ != nullptr) driver_->StoreCounterSize(size);
}

// Returns the three factors as one consistent set. Code that converts several values should take
// the rules once, or hold the lock, so that a change of gear cannot fall between two conversions.
StepRules Axis::GetStepRules() {
  Zelmar::ObjectGuard guard(this);
  return StepRules(gear_, motorStepsPerRev_, unitsPerRevolution_);
}

double Axis::ToStepsExact(double value) { return GetStepRules().Exact(value); }

// A null steps makes this a pure range check. On failure *steps is left as it was, so the caller
// must look at the result first.
int Axis::ToSteps(double value, int* steps) {
  const std::optional<int32_t> count = GetStepRules().Steps(value);
  if (!count) return MotorDriver::kBadParameter;
  if (steps != nullptr) *steps = *count;
  return MotorDriver::kDone;
}

int Axis::VelocitySteps(double* steps) {
  Zelmar::ObjectGuard guard(this);  // one snapshot of the factors and the velocity
  const StepRules rules = GetStepRules();
  const double velocity = velocity_;
  // Rate serves here only as the range test; the number handed out comes from Exact. *steps is
  // untouched when the velocity is refused.
  if (!rules.Rate(velocity)) return MotorDriver::kBadParameter;
  if (steps != nullptr) *steps = rules.Exact(velocity);
  return MotorDriver::kDone;
}

double Axis::StepsToUnits(int steps) { return GetStepRules().Units(steps); }

// Lists the axis values that the controller holds in steps, each with its field and with whether
// it converts as a distance or a speed. The position limits come from the caller, not from the
// axis's own fields. Each getter locks for itself, so a caller that needs one snapshot must hold
// the axis lock around the call.
std::vector<StepRules::Kept> Axis::KeptInSteps(double positionMax, double positionMin) {
  using Kind = StepRules::Kind;
  return {{StepRules::kPositionMaxField, positionMax, Kind::kDistance},
          {StepRules::kPositionMinField, positionMin, Kind::kDistance},
          {StepRules::kBackwardField, GetBLSDistance(), Kind::kDistance},
          {StepRules::kForwardField, GetFLSDistance(), Kind::kDistance},
          {StepRules::kWindowField, GetEncoderWindowSize(), Kind::kDistance},
          {StepRules::kVelocityField, GetFVelocityLS(), Kind::kSpeed}};
}

// The driver's own rule, so a ramp counts as changed exactly when its controller would get another
// value: the Nanotec's rounding to 0.0001 takes ties to even, and the stepper word is worked out in
// extended precision, as each driver sends them.
double Axis::ToDriverRamp(const double& ramp) {
  Zelmar::ObjectGuard guard(this);
  if (motorDriverType_ == MotorDriver::kNanotec) return Nanotec::RampValue(ramp);
  return static_cast<double>(GetStepRules().RampWord(ramp));
}

// --- motion parameters ---

double Axis::GetVelocity() { return Read(velocity_); }
void Axis::SetVelocity(double velocity) { Write(velocity_, velocity); }
double Axis::GetActiveVelocity() { return Read(activeVelocity_); }
void Axis::SetActiveVelocity(double velocity) { Write(activeVelocity_, velocity); }
double Axis::GetAcceleration() { return Read(acceleration_); }
double Axis::GetDeceleration() { return Read(deceleration_); }
double Axis::GetLastAccelerationSent() { return Read(lastAccelerationSent_); }
double Axis::GetLastDecelerationSent() { return Read(lastDecelerationSent_); }

int Axis::SetAcceleration(const double& value, bool send) {
  return SetRamp(&acceleration_, &lastAccelerationSent_, value, send, true);
}

int Axis::SetDeceleration(const double& value, bool send) {
  return SetRamp(&deceleration_, &lastDecelerationSent_, value, send, false);
}

// Stores the ramp in the axis and the driver, sends it with the lock released, and puts the
// previous ramp back in both if the driver refuses it. *lastSent moves on only after success, so
// asking again for a refused ramp sends it again.
int Axis::SetRamp(double* field, double* lastSent, const double& value, bool send, bool acceleration) {
  // This only picks the result for when nothing is sent: a changed ramp with send set goes to the
  // driver in state 7 too.
  const bool noCommunication = GetState() == kNoCommunication;
  const double requested = value;  // value may alias the field
  MotorDriver* driver;
  double driverRamp;
  double previous;
  {
    Zelmar::ObjectGuard guard(this);
    driverRamp = ToDriverRamp(requested);
    // Kept for the rollback, since the field is overwritten before the driver has answered.
    previous = *field;
    *field = requested;
    driver = driver_;
    if (driver != nullptr) {
      acceleration ? driver->StoreAcceleration(requested) : driver->StoreDeceleration(requested);
    }
    // Nothing goes out without a driver, without send, or when the ramp equals the last one sent
    // in the driver's own units. On a Nanotec, 1.00001 after 1.0 rounds to the same value and is
    // stored but not transmitted.
    if (driver == nullptr || driverRamp == *lastSent || !send) {
      return noCommunication ? MotorDriver::kWrongState : MotorDriver::kDone;
    }
  }
  // Runs without the axis lock, because it may wait for the controller.
  const int result = acceleration ? driver->SetAcceleration(requested) : driver->SetDeceleration(requested);
  Zelmar::ObjectGuard guard(this);
  if (result == MotorDriver::kDone) {
    *lastSent = driverRamp;
  } else {
    *field = previous;
    // The driver may have been exchanged while the lock was free; a new one must not be given the
    // old driver's ramp.
    if (driver_ == driver) {
      acceleration ? driver->StoreAcceleration(previous) : driver->StoreDeceleration(previous);
    }
  }
  return result;
}

double Axis::GetFVelocityLS() { return Read(fVelocityLS_); }
// Unlike the switch distances, a speed that cannot be converted is still kept by the axis, and the
// driver then holds 0.
void Axis::SetFVelocityLS(double velocity) {
  const int steps = GetStepRules().Rate(velocity).value_or(0);
  Zelmar::ObjectGuard guard(this);
  fVelocityLS_ = velocity;
  if (driver_ != nullptr) driver_->StoreFVelocityLS(steps);
}

double Axis::GetNormalCurrent() { return Read(normalCurrent_); }
void Axis::SetNormalCurrent(double amperes) {
  Zelmar::ObjectGuard guard(this);
  normalCurrent_ = amperes;
  if (driver_ != nullptr) driver_->StoreNormalCurrent(amperes);
}
double Axis::GetMotionCurrent() { return Read(motionCurrent_); }
void Axis::SetMotionCurrent(double amperes) {
  Zelmar::ObjectGuard guard(this);
  motionCurrent_ = amperes;
  if (driver_ != nullptr) driver_->StoreMotionCurrent(amperes);
}
double Axis::GetCurrentNormalMax() { return Read(currentNormalMax_); }
void Axis::SetCurrentNormalMax(double amperes) { Write(currentNormalMax_, amperes); }
double Axis::GetCurrentMotionMax() { return Read(currentMotionMax_); }
void Axis::SetCurrentMotionMax(double amperes) { Write(currentMotionMax_, amperes); }

// --- positions ---

void Axis::SetTargetPosition(const double& target) {
  Zelmar::ObjectGuard guard(this);
  // Copied first because the reference may point at one of the axis's own fields, which the next
  // line would change.
  const double value = target;
  targetPosition_ = value;
  // A target equal to the position keeps the earlier direction. From position 5, target 3 gives
  // false, and a following target of 5 leaves it false.
  if (value != position_) direction_ = position_ < value;
}

// Folding works on a copy after the lock is released, so the stored target is never altered by
// being shown.
double Axis::GetTargetPosition(bool raw) {
  const double target = Read(targetPosition_);
  return raw ? target : FoldIntoRange(target, true);
}

bool Axis::GetDirection() { return Read(direction_); }

double Axis::GetPosition(bool raw) {
  const double position = Read(position_);
  return raw ? position : FoldIntoRange(position, false);
}

void Axis::SetPosition(double position) { Write(position_, position); }
double Axis::GetMotorPosition() { return Read(motorPosition_); }
void Axis::SetMotorPosition(double position) { Write(motorPosition_, position); }
double Axis::GetEncoderPosition() { return Read(encoderPosition_); }
void Axis::SetEncoderPosition(double position) { Write(encoderPosition_, position); }
int Axis::GetRawEncoderCounter() { return Read(rawEncoderCounter_); }
void Axis::SetRawEncoderCounter(int counter) { Write(rawEncoderCounter_, counter); }
double Axis::GetFollowStartPosition() { return Read(followStartPosition_); }
void Axis::SetFollowStartPosition(double position) { Write(followStartPosition_, position); }
double Axis::GetMinPosition() { return Read(minPosition_); }
void Axis::SetMinPosition(double position) { Write(minPosition_, position); }
double Axis::GetMaxPosition() { return Read(maxPosition_); }
void Axis::SetMaxPosition(double position) { Write(maxPosition_, position); }
double Axis::GetDeltaRange() { return Read(deltaRange_); }
void Axis::SetDeltaRange(double delta) { Write(deltaRange_, delta); }

// --- limit switches, encoder, controller options ---

double Axis::GetBLSDistance() { return Read(blsDistance_); }
double Axis::GetFLSDistance() { return Read(flsDistance_); }
double Axis::GetEncoderWindowSize() { return Read(encoderWindowSize_); }

// The conversion comes before either store, so a refused distance leaves both the axis and the
// driver as they were. SetFLSDistance and SetEncoderWindowSize keep the same order.
int Axis::SetBLSDistance(double distance) {
  int steps = 0;
  if (ToSteps(distance, &steps) != MotorDriver::kDone) return MotorDriver::kBadParameter;
  Zelmar::ObjectGuard guard(this);
  blsDistance_ = distance;
  if (driver_ != nullptr) driver_->StoreBLSDistance(steps);
  return MotorDriver::kDone;
}

int Axis::SetFLSDistance(double distance) {
  int steps = 0;
  if (ToSteps(distance, &steps) != MotorDriver::kDone) return MotorDriver::kBadParameter;
  Zelmar::ObjectGuard guard(this);
  flsDistance_ = distance;
  if (driver_ != nullptr) driver_->StoreFLSDistance(steps);
  return MotorDriver::kDone;
}

int Axis::SetEncoderWindowSize(double size) {
  int steps = 0;
  if (ToSteps(size, &steps) != MotorDriver::kDone) return MotorDriver::kBadParameter;
  Zelmar::ObjectGuard guard(this);
  encoderWindowSize_ = size;
  if (driver_ != nullptr) driver_->StoreEncoderWindowSize(steps);
  return MotorDriver::kDone;
}

double Axis::GetEncoderGearFactor() { return Read(encoderGearFactor_); }
void Axis::SetEncoderGearFactor(double factor) { Write(encoderGearFactor_, factor); }
double Axis::GetEncoderNumerator() { return Read(encoderNumerator_); }
void Axis::SetEncoderNumerator(double numerator) {
  Zelmar::ObjectGuard guard(this);
  encoderNumerator_ = numerator;
  // The driver takes a whole number: 3.7 is handed over as 3 while the axis keeps 3.7, and a value
  // outside the int range is handed over as 0. The denominator is treated alike.
  if (driver_ != nullptr) driver_->StoreEncoderNumerator(FitsInt32(numerator) ? static_cast<int>(numerator) : 0);
}
double Axis::GetEncoderDenominator() { return Read(encoderDenominator_); }
void Axis::SetEncoderDenominator(double denominator) {
  Zelmar::ObjectGuard guard(this);
  encoderDenominator_ = denominator;
  if (driver_ != nullptr) {
    driver_->StoreEncoderDenominator(FitsInt32(denominator) ? static_cast<int>(denominator) : 0);
  }
}
bool Axis::GetUseEncoder() { return Read(useEncoder_); }
void Axis::SetUseEncoder(bool on) {
  Zelmar::ObjectGuard guard(this);
  useEncoder_ = on;
  if (driver_ != nullptr) driver_->StoreUseEncoder(on);
}
int Axis::GetEncoderControl() { return Read(encoderControl_); }
void Axis::SetEncoderControl(int control) { Write(encoderControl_, control); }
int Axis::GetDirectionSettings() { return Read(directionSettings_); }
void Axis::SetDirectionSettings(int bits) {
  Zelmar::ObjectGuard guard(this);
  directionSettings_ = bits;
  if (driver_ != nullptr) driver_->StoreDirectionSettings(bits);
}
bool Axis::GetLSEnabled() { return Read(lsEnabled_); }
void Axis::SetLSEnabled(bool on) {
  Zelmar::ObjectGuard guard(this);
  lsEnabled_ = on;
  // An explicit setting counts as known from here on, which keeps AdoptLSState from replacing it
  // with the controller's state.
  lsEnabledKnown_ = true;
  if (driver_ != nullptr) driver_->StoreLSEnabled(on);
}
bool Axis::IsLSEnabledKnown() { return Read(lsEnabledKnown_); }
// Clearing the mark lets the next AdoptLSState outside a calibration take the controller's state
// again.
void Axis::SetLSEnabledKnown(bool known) { Write(lsEnabledKnown_, known); }
bool Axis::IsLSEnabledInFile() { return Read(lsEnabledInFile_); }
void Axis::SetLSEnabledInFile(bool present) {
  Zelmar::ObjectGuard guard(this);
  lsEnabledInFile_ = present;
  if (driver_ != nullptr) driver_->StoreLSEnabledKey(present);
}
// Takes over the controller's switch state when the axis has no setting of its own. 'N' switches
// them on and any other letter off. SetLSEnabled then marks the setting as known, so later letters
// change nothing.
void Axis::AdoptLSState(int letter) {
  Zelmar::ObjectGuard guard(this);
  // A calibration switches them for its run: that is not how the controller is set up.
  if (lsEnabledKnown_ || calibrationInProgress_) return;
  SetLSEnabled(letter == kLSStateOn);
}
int Axis::GetBehaviurLS() { return Read(behaviurLS_); }
void Axis::SetBehaviurLS(int behaviour) {
  Zelmar::ObjectGuard guard(this);
  behaviurLS_ = behaviour;
  if (driver_ != nullptr) driver_->StoreBehaviurLS(behaviour);
}
bool Axis::GetFlagSufixLS() { return Read(flagSufixLS_); }
void Axis::SetFlagSufixLS(bool on) { Write(flagSufixLS_, on); }

// --- backlash ---

int Axis::GetBacklashType() { return Read(backlashType_); }

// In continuous mode the flag for backlash follows the new type at once; otherwise it waits for
// SetContinuousMove. The id is not checked against the list, and an id without an item has
// distance 0.0.
void Axis::SetBacklashType(const int& id) {
  Zelmar::ObjectGuard guard(this);
  backlashType_ = id;
  if (continuous_) backlashContinousDo_ = id != kBacklashNone;
}

double Axis::GetBacklashDistance(int id) {
  // The list has its own lock; the axis lock is not taken here.
  Zelmar::ObjectGuard guard(&backlashTypes_);
  for (auto it = *backlashTypes_.Begin(); ++it != *backlashTypes_.End();) {
    if ((*it)->GetId() == id) return (*it)->GetDistance();
  }
  return 0.0;
}

// An id that matches no item changes nothing and is not reported.
void Axis::SetBacklashDistance(int id, double distance) {
  Zelmar::ObjectGuard guard(&backlashTypes_);
  for (auto it = *backlashTypes_.Begin(); ++it != *backlashTypes_.End();) {
    if ((*it)->GetId() == id) (*it)->SetDistance(distance);
  }
}

bool Axis::GetBacklashContinousDo() { return Read(backlashContinousDo_); }
void Axis::SetBacklashContinousDo(bool on) { Write(backlashContinousDo_, on); }
bool Axis::IsContinuousMove() { return Read(continuous_); }

// Backlash in continuous mode needs both the mode and a type: with Forward set, switching on makes
// the flag true, and switching off clears it whatever the type.
void Axis::SetContinuousMove(bool on) {
  MotorDriver* driver;
  {
    Zelmar::ObjectGuard guard(this);
    continuous_ = on;
    backlashContinousDo_ = on && backlashType_ != kBacklashNone;
    driver = driver_;
  }
  // Called after the lock is released, since the driver may pass the mode on to its controller.
  if (driver != nullptr) driver->SetMoveMode(on);
}

// --- dependence, calibration, range control, operator options ---

double Axis::GetFactorDependency() { return Read(factorDependency_); }
void Axis::SetFactorDependency(double factor) { Write(factorDependency_, factor); }
int Axis::GetZalarTypeAxis() { return Read(zalarTypeAxis_); }
void Axis::SetZalarTypeAxis(int role) { Write(zalarTypeAxis_, role); }
bool Axis::GetRotationCCW() { return Read(rotationCCW_); }
void Axis::SetRotationCCW(bool ccw) { Write(rotationCCW_, ccw); }
bool Axis::IsCalibrated() { return Read(calibrated_); }
// Changes the value in memory only. SetCalibrated also writes the "Calibrated" key, so this is the
// one to use when nothing should be saved.
void Axis::SetCalibratedFlag(bool calibrated) { Write(calibrated_, calibrated); }
void Axis::SetCalibrated(bool calibrated) {
  SetCalibratedFlag(calibrated);
  WriteKeyToSections("Calibrated", calibrated ? "1" : "0", false);
}
int Axis::GetCalibrationType() { return Read(calibrationType_); }
void Axis::SetCalibrationType(int type) { Write(calibrationType_, type); }
bool Axis::GetVisualAutoCalibration() { return Read(visualAutoCalibration_); }
void Axis::SetVisualAutoCalibration(bool on) { Write(visualAutoCalibration_, on); }
int Axis::GetBLSCalibration() { return Read(blsCalibration_); }
void Axis::SetBLSCalibration(int value) { Write(blsCalibration_, value); }
double Axis::GetDistanceFromRefPoint() { return Read(distanceFromRefPoint_); }
// Memory only, as with SetCalibratedFlag; SetDistanceFromRefPoint stores the value and then writes
// its key.
void Axis::SetDistanceFromRefPointValue(double distance) { Write(distanceFromRefPoint_, distance); }
void Axis::SetDistanceFromRefPoint(double distance) {
  SetDistanceFromRefPointValue(distance);
  WriteAxisKey(distance, "DistanceFromRefPoint");
}
double Axis::GetDockPosition(int index) {
  Zelmar::ObjectGuard guard(this);
  return index >= 0 && index < 4 ? dockPositions_[index] : 0.0;
}
void Axis::SetDockPosition(int index, double position) {
  Zelmar::ObjectGuard guard(this);
  // An index outside 0 to 3 is ignored, matching the 0.0 that GetDockPosition gives for it.
  if (index >= 0 && index < 4) dockPositions_[index] = position;
}
bool Axis::GetUserConfigCalib() { return Read(userConfigCalib_); }
void Axis::SetUserConfigCalib(bool on) { Write(userConfigCalib_, on); }
bool Axis::GetFlagAllowConfigCalib() { return Read(flagAllowConfigCalib_); }
void Axis::SetFlagAllowConfigCalib(bool on) { Write(flagAllowConfigCalib_, on); }
bool Axis::GetDiscalibratedFlag() { return Read(discalibratedFlag_); }
void Axis::SetDiscalibratedFlag(bool on) { Write(discalibratedFlag_, on); }
bool Axis::GetEnableControlRange() { return Read(enableControlRange_); }
void Axis::SetEnableControlRange(bool on) { Write(enableControlRange_, on); }
bool Axis::GetErrorOutsideRange() { return Read(errorOutsideRange_); }
void Axis::SetErrorOutsideRangeFlag(bool on) { Write(errorOutsideRange_, on); }
int Axis::GetErrorOutsideRangeKey() { return Read(errorOutsideRangeKey_); }
void Axis::SetErrorOutsideRangeKey(int value) { Write(errorOutsideRangeKey_, value); }
bool Axis::GetFlagStopDcc() { return Read(flagStopDcc_); }
void Axis::SetFlagStopDcc(bool on) { Write(flagStopDcc_, on); }
bool Axis::GetDirectionConst() { return Read(directionConst_); }
void Axis::SetDirectionConst(bool on) { Write(directionConst_, on); }
// Stores and also writes the key, while SetDirectionConst touches memory alone.
void Axis::SaveDirectionConst(bool on) {
  SetDirectionConst(on);
  WriteKeyToSections("DirectionConst", on ? "1" : "0", true);
}
bool Axis::GetShorterRoad() { return Read(shorterRoad_); }
void Axis::SetShorterRoad(bool on) { Write(shorterRoad_, on); }
bool Axis::GetClearAfterDistance() { return Read(clearAfterDistance_); }
void Axis::SetClearAfterDistance(bool on) { Write(clearAfterDistance_, on); }
bool Axis::GetFlagInformMove() { return Read(flagInformMove_); }
void Axis::SetFlagInformMove(bool on) { Write(flagInformMove_, on); }
AnsiString Axis::GetMessageBeforeMove() { return Read(messageBeforeMove_); }
void Axis::SetMessageBeforeMove(const AnsiString& text) { Write(messageBeforeMove_, text); }
bool Axis::GetSkipConfirmation() { return Read(skipConfirmation_); }
void Axis::SetSkipConfirmation(bool on) { Write(skipConfirmation_, on); }
AnsiString Axis::GetDescription() { return Read(description_); }
void Axis::SetDescription(const AnsiString& text) { Write(description_, text); }
AnsiString Axis::GetConfigPath() { return Read(configPath_); }
void Axis::SetConfigPath(const AnsiString& path) { Write(configPath_, path); }

// --- run-time state ---

int Axis::GetState() { return Read(state_); }
// Restating the present state leaves both flags below alone. Going from 3 to 2 sets
// leftBacklashState_, further 2s keep it, and the next change to 1 clears it. A deceleration mark
// likewise lasts until the state really changes.
void Axis::SetState(int state) {
  Zelmar::ObjectGuard guard(this);
  if (state == state_) return;  // the poll re-states the same state on every step
  // Has to be worked out before state_ is overwritten.
  leftBacklashState_ = state_ == kBacklashMoving;
  decelerating_ = false;
  state_ = state;
}
bool Axis::IsMoving() { return IsMovingState(GetState()); }
// State 4 counts here because a backlash move is still to come, though the motor stands still.
// IsMovingNow leaves it out and covers states 1 and 3 alone.
bool Axis::IsMovingState(int state) { return IsMovingNowState(state) || state == kBacklashPending; }
bool Axis::IsMovingNow() { return IsMovingNowState(GetState()); }
bool Axis::IsMovingNowState(int state) { return state == kMoving || state == kBacklashMoving; }

// Gives one answer about motion, with the reason and the part concerned; the first matching test
// wins. The doubtful cases are tested before the moving ones, so a caller must treat kNotKnown as
// its own answer and never as rest.
KnownMotion Axis::Motion() {
  using Is = KnownMotion::Is;
  using Why = KnownMotion::Why;
  using Part = KnownMotion::Part;
  {
    Zelmar::ObjectGuard guard(this);
    // In this order: an owed stop says the most (the controller was told to stop and has not
    // said it did), then a start nobody has read back, then a silence that began in motion.
    if (driver_ != nullptr && driver_->IsStopOwed(nullptr)) return {Is::kNotKnown, Why::kStopUnconfirmed, Part::kNone};
    // The two counts differ from the begin of a start until a reading confirms it: 4 begun and 3
    // confirmed leave one start unread.
    if (startsBegun_ != startsConfirmed_) return {Is::kNotKnown, Why::kStartUnread, Part::kNone};
    // Silent since a reading that said it moved: it may still be moving until a reading (which
    // always leaves state 7) says otherwise.
    if (state_ == kNoCommunication && lastKnownMotion_ == 1) return {Is::kNotKnown, Why::kSilentInMotion, Part::kNone};
    // Either source is enough: the axis state, or the last stored driver status. The field is read
    // directly because GetDriverStatus may answer kNoCommunication in its place.
    if (IsMovingNowState(state_) || driverStatus_ == DriverStatus::kMoving) return {Is::kMoving, Why::kKnown, Part::kRunning};
    if (state_ == kBacklashPending) return {Is::kMoving, Why::kKnown, Part::kBacklashWaiting};
  }
  // Asked after the guarded block, so this axis's lock is not held by this method while its
  // dependants are looked at.
  if (HasDependantsToStart()) return {Is::kMoving, Why::kKnown, Part::kDependantsWaiting};
  return {Is::kAtRest, Why::kKnown, Part::kNone};
}

// While a stop is owed or the driver is silent, the stored status is hidden, not replaced; it
// shows again once both conditions end, unless a newer one has been stored.
int Axis::GetDriverStatus() {
  Zelmar::ObjectGuard guard(this);
  if (driver_ != nullptr && (driver_->IsStopOwed(nullptr) || driver_->IsSilent())) return DriverStatus::kNoCommunication;
  return driverStatus_;
}
// The previous status moves on with every call, not just on a change: after 1, 2, 2 both values
// are 2. The count of readings rises for a repeated status too.
void Axis::SetDriverStatus(int status) {
  Zelmar::ObjectGuard guard(this);
  previousDriverStatus_ = driverStatus_;
  driverStatus_ = status;
  statusReads_.fetch_add(1);
}
int Axis::GetPreviousDriverStatus() { return Read(previousDriverStatus_); }
bool Axis::IsPaused() { return Read(paused_); }
void Axis::SetPausedFlag(bool paused) {
  Zelmar::ObjectGuard guard(this);
  paused_ = paused;
  // A pause remembers the latest stop number at that moment, and ending the pause resets it to 0.
  // The flag and the number change under one lock so that they agree.
  pausedAt_ = paused ? StopSequence::Latest() : 0;
}
bool Axis::IsAxisStopRequested() { return Read(stopRequested_); }
void Axis::SetAxisStopRequested(bool on) { Write(stopRequested_, on); }

// --- run-state flags and read-backs ---

void Axis::SetBacklashFinished(bool on) { Write(backlashFinished_, on); }
bool Axis::IsBacklashFinished() { return Read(backlashFinished_); }
void Axis::SetMoveCompleted(bool on) { Write(moveCompleted_, on); }
bool Axis::IsMoveCompleted() { return Read(moveCompleted_); }

// The end of a motion is judged against the last successful reading, so a failed read in between
// does not hide it: 1, -1, 0 marks the end at the 0. The mark lasts for one reading, as a second 0
// clears it.
void Axis::SetDriverMoving(int motion) {
  Zelmar::ObjectGuard guard(this);
  // Must come before lastKnownMotion_ is updated below. In state 4 the axis rests only until its
  // backlash move, so no end is marked.
  motionEnded_ = lastKnownMotion_ == 1 && motion == 0 && state_ != kBacklashPending;
  // Keeps the raw reading, including -1, so HasStartedMoving turns false on a failed read even if
  // the axis was moving.
  driverMoving_ = motion;
  if (motion != -1) {
    lastKnownMotion_ = motion;
  } else if (startsBegun_ != startsConfirmed_) {
    // Silent after a start no reading has come back from: it may be running that move, and its
    // next reading at rest ends it, as it ends one seen moving.
    lastKnownMotion_ = 1;
  }
}
bool Axis::HasStartedMoving() { return Read(driverMoving_) == 1; }
bool Axis::IsMotionEnded() { return Read(motionEnded_); }
int Axis::GetDriverMoving() { return Read(driverMoving_); }
void Axis::SetBacklashPlanned(bool on) { Write(backlashPlanned_, on); }
bool Axis::IsBacklashPlanned() { return Read(backlashPlanned_); }
void Axis::SetBacklashOffsetApplied(bool on) { Write(backlashOffsetApplied_, on); }
bool Axis::IsBacklashOffsetApplied() { return Read(backlashOffsetApplied_); }
void Axis::SetBacklashOffset(double offset) { Write(backlashOffset_, offset); }
double Axis::GetBacklashOffset() { return Read(backlashOffset_); }
void Axis::SetBacklashMove(bool on) { Write(backlashMove_, on); }
bool Axis::IsBacklashMove() { return Read(backlashMove_); }

// Sets this axis's own flag in any case, but goes down to the dependants only when the axis
// neither moves nor has a backlash move planned. Every dependant applies the same test, so one
// that is busy holds back its own branch and not its neighbours.
void Axis::SetBacklashReleased(bool on, bool propagate) {
  Write(backlashReleased_, on);
  if (!propagate || IsMoving() || IsBacklashPlanned()) return;
  GetConnectedObjectList()->ForEach([on](Zelmar::Object* member) {
    if (auto* dependant = dynamic_cast<Axis*>(member)) dependant->SetBacklashReleased(on, true);
  });
}
bool Axis::IsBacklashReleased() { return Read(backlashReleased_); }
void Axis::SetBranchSettlePending(bool on) { Write(branchSettlePending_, on); }
bool Axis::IsBranchSettlePending() { return Read(branchSettlePending_); }
void Axis::SetReleaseDependantsPending(bool on) { Write(releaseDependantsPending_, on); }
bool Axis::IsReleaseDependantsPending() { return Read(releaseDependantsPending_); }
void Axis::SetStartInProgress(bool on) { Write(startInProgress_, on); }
bool Axis::IsStartInProgress() { return Read(startInProgress_); }
void Axis::SetLeftBacklashState(bool on) { Write(leftBacklashState_, on); }
bool Axis::HasLeftBacklashState() { return Read(leftBacklashState_); }
void Axis::SetStoppedWhilePaused(bool on) { Write(stoppedWhilePaused_, on); }
bool Axis::IsStoppedWhilePaused() { return Read(stoppedWhilePaused_); }
void Axis::SetBranchMove(bool on) { Write(branchMove_, on); }
bool Axis::IsBranchMove() { return Read(branchMove_); }
void Axis::SetHalt(bool on) { Write(halt_, on); }
bool Axis::IsHalt() { return Read(halt_); }
void Axis::SetCompensationRunning(bool on) { Write(compensationRunning_, on); }
bool Axis::IsCompensationRunning() { return Read(compensationRunning_); }
void Axis::SetFollowing(bool on) { Write(following_, on); }
bool Axis::IsFollowing() { return Read(following_); }
// The flag and the number that goes with it are replaced together under one lock, so a later
// request also renews askedAt.
void Axis::SetStartDependentsAfterMove(bool on, uint64_t askedAt) {
  Zelmar::ObjectGuard guard(this);
  startDependentsAfterMove_ = on;
  dependantsAskedAt_ = askedAt;
}
bool Axis::IsStartDependentsAfterMove() { return Read(startDependentsAfterMove_); }

// Goes through the whole branch below this axis, whatever state each axis is in. The recursion
// ends only because the connections form no loop; one that led back here would never finish.
void Axis::ClearStartDependentsAfterMove() {
  SetStartDependentsAfterMove(false);
  GetConnectedObjectList()->ForEach([](Zelmar::Object* member) {
    if (auto* dependant = dynamic_cast<Axis*>(member)) dependant->ClearStartDependentsAfterMove();
  });
}

void Axis::SetMoveLoading(bool on) { Write(moveLoading_, on); }
bool Axis::IsMoveLoading() { return Read(moveLoading_); }
void Axis::SetDecelerating(bool on) { Write(decelerating_, on); }
bool Axis::IsDecelerating() { return Read(decelerating_); }
void Axis::RequestReinitialisation() {
  Zelmar::ObjectGuard guard(this);
  reinitialisationRequested_ = true;
  // Taking the request does not set this back: between the taking and the sending, the driver
  // still counts as out of step with the axis.
  driverInSync_ = false;  // until the poll has sent the settings
}
bool Axis::IsReinitialisationRequested() { return Read(reinitialisationRequested_); }
// Reads and clears under one lock, so a request goes to one taker, and one raised after this call
// waits for the next.
bool Axis::TakeReinitialisationRequest() {
  Zelmar::ObjectGuard guard(this);
  const bool requested = reinitialisationRequested_;
  reinitialisationRequested_ = false;
  return requested;
}
void Axis::SetCalibrationInProgress(bool on) {
  Zelmar::ObjectGuard guard(this);
  calibrationInProgress_ = on;
  // A calibration that ends also ends its driving mark; starting one does not set it.
  if (!on) calibrationDriving_ = false;
}
bool Axis::IsCalibrationInProgress() { return Read(calibrationInProgress_); }
void Axis::SetCalibrationDriving(bool on) { Write(calibrationDriving_, on); }
bool Axis::IsCalibrationDriving() { return Read(calibrationDriving_); }
void Axis::SetRezeroed(bool on, int stepsWritten) {
  Zelmar::ObjectGuard guard(this);
  rezeroed_ = on;
  rezeroSteps_ = stepsWritten;
}
bool Axis::IsRezeroed() { return Read(rezeroed_); }
int Axis::GetRezeroSteps() { return Read(rezeroSteps_); }
// Switching on saves the present normal current and sets it to 0; switching off brings the saved
// one back. Without a driver nothing changes and the answer is kWrongState.
int Axis::SetMagneticSilence(bool on) {
  MotorDriver* driver = GetMotorDriver();
  if (driver == nullptr) return MotorDriver::kWrongState;
  int result;
  if (on) {
    // Switched on twice, the current kept the first time stays: the second read would be 0.
    if (!IsMagneticSilence()) {
      // Starts at 0.0, so if the read brings no value the saved current is 0, which the switching
      // off below replaces.
      double current = 0.0;
      driver->GetNormalCurrent(&current);
      SetSavedNormalCurrent(current);
    }
    result = driver->SetNormalCurrent(0.0);
  } else {
    // Only a silenced axis gets a current back: one never silenced keeps the current it runs with.
    if (!IsMagneticSilence()) return MotorDriver::kDone;
    const double saved = GetSavedNormalCurrent();
    // A saved 0.8 is restored as 0.8, but a saved 0 becomes 0.1, so leaving the silence never sets
    // a current of 0.
    result = driver->SetNormalCurrent(saved != 0.0 ? saved : 0.1);
  }
  Write(magneticSilence_, on);
  return result;
}
bool Axis::IsMagneticSilence() { return Read(magneticSilence_); }
void Axis::SetSavedNormalCurrent(double amperes) { Write(savedNormalCurrent_, amperes); }
double Axis::GetSavedNormalCurrent() { return Read(savedNormalCurrent_); }

void Axis::SetDriverFlags(int word) {
  Zelmar::ObjectGuard guard(this);
  driverFlags_ = word;
  // On a servo axis the controller decides: a word of 5 makes the axis calibrated, 3 does not.
  // This overrides a value given through SetCalibrated and writes no key.
  if (motorDriverType_ == MotorDriver::kServo) calibrated_ = (word & 4) != 0;
}
int Axis::GetDriverFlags() { return Read(driverFlags_); }
void Axis::SetLSState(int code) { Write(lsState_, code); }
int Axis::GetLSState() { return Read(lsState_); }
void Axis::SetFirmwareVersion(int packed) { Write(firmwareVersion_, packed); }
int Axis::GetFirmwareVersion() { return Read(firmwareVersion_); }

// --- status texts ---

AnsiString Axis::StatusText(int code) { return statusDecoder_.Text(code, GetState()); }

// The flag is read at the moment of the call, so changing FlagSufixLS does not refresh the suffix
// until this runs again.
void Axis::UpdateLSOffSuffix(bool switchesOn) { statusDecoder_.SetLSOff(GetFlagSufixLS() && !switchesOn); }

void Axis::UpdateErrorText(int errorNumber) {
  // 12 gives "Error - 12", and 0 puts the plain text back, so an old number does not stay behind.
  statusDecoder_.SetText(DriverStatus::kError, errorNumber != 0 ? "Error - " + std::to_string(errorNumber) : "Error");
}
