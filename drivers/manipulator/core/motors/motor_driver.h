#pragma once
// The per-axis motor-controller interface: controller operations, configured values and their load.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "drivers/manipulator/core/axis/step_rules.h"
#include "drivers/manipulator/core/motors/motor_setup_form_ptr.h"
#include "drivers/manipulator/core/kernel/zelmar_object.h"
#include "platform/win_types.h"

class Axis;
class Calibration;
class QSDSerialProtocol;
class TZMIniFile;

class MotorDriver : public Zelmar::Object {
 public:
  // Result of every int-returning operation.
  enum Result : int {
    kDone = 0,
    kBadParameter = 1,  // the controller refused a parameter
    kWrongState = 2,    // the controller answered otherwise, or the driver could not act
    kNoAnswer = 3,      // the controller did not answer
    kNotSupported = -1,
  };
  // Driver type numbers: the configuration key MotorDriverType.
  enum Type : int { kQSD = 0, kNanotec = 1, kServo = 2 };

  MotorDriver();
  ~MotorDriver() override;

  // Controller operations every driver supplies.
  virtual int Start() = 0;
  virtual int StartContinuous() = 0;
  virtual void Calibrate(int kind) = 0;  // 1 standard, 2 base, 3 dock
  virtual int Stop(bool plain) = 0;      // true a plain stop, false a decelerating stop
  // One try of the stop: a controller that does not answer it is not asked again here (kNoAnswer).
  // A driver whose stop makes no re-sends of its own stops as Stop does.
  virtual int StopOnce(bool plain) { return Stop(plain); }
  // A stop's first try: as StopOnce, but ahead of the commands that wait for the controller's line
  // (one per stop, so the commands still get their turns). A driver without such a line stops as
  // StopOnce does.
  virtual int StopAhead(bool plain) { return StopOnce(plain); }
  // How many more tries a stop that had no answer is worth: none for a driver without re-sends.
  virtual int StopResends() { return 0; }
  // How long one exchange with the controller takes at most, answered or not: how long a stop
  // waits for a start on its way to this controller before it goes anyway.
  virtual std::chrono::milliseconds ExchangeBound() { return kExchangeBoundFallback; }
  // The bound of a driver that does not time its exchanges itself (the stepper library's calls, the
  // PLC's writes): one second, longer than any such exchange with an answering controller takes,
  // and a short hold-up for a stop when a start hangs on a silent one (that start, once it
  // returns, stops its axis again); and 50 ms for the frame and the threads' turns, as a timed
  // exchange has.
  static constexpr std::chrono::milliseconds kExchangeBoundFallback{1000 + 50};
  // At a program's end: from now on a frame the controller does not answer is not sent again (a
  // stop's own re-sends are frames of their own). A driver without re-tries does nothing.
  virtual void EndRetries() {}
  // A stop the controller has not confirmed stays owed to it: a controller that stopped answering
  // may still be driving its last move. Until it answers one, the axis's poll sends it the stop
  // before anything else, and a start pays it first. Only the QSD driver also holds its other
  // commands back meanwhile (StopOwedChanged): they answer kNoAnswer without a frame, also one that
  // was already waiting for its turn; the other drivers send their commands as usual. A plain stop
  // owed outranks a decelerating one.
  void OweStop(bool plain);
  // Whether a stop is owed, and which (plain or decelerating).
  bool IsStopOwed(bool* plain) const;
  // The controller answered a stop: the one owed is paid, unless a plain one is owed and the
  // answered one decelerated.
  void SettleStop(bool plain);
  // The controller left the last exchange with it unanswered in all its tries and has answered
  // none since: its axis has no communication from that moment, not only once its poll's step has
  // ended. A driver that does not time its exchanges itself never says so here (its status read
  // reports the lost line).
  virtual bool IsSilent() { return false; }
  virtual int ReadStatus(int* status, int* position, int* encoder) = 0;
  virtual int SetSteps(int target) = 0;
  virtual int GetSteps(int* target) = 0;
  virtual AnsiString TypeName() = 0;

  // Operations a driver may support; the base answers kNotSupported and clears out values.
  virtual int GetStepMode(int* stepsPerRevolution);
  virtual int SetStepMode(int stepsPerRevolution);
  // The controller's own unlock (status -95); named apart from the object's lock operations.
  virtual int UnlockController();
  virtual int ClearError();
  virtual int DisableLimitSwitches();
  virtual int EnableLimitSwitches();
  virtual int LockLS(int letter);  // 'B' backward, 'F' forward, 'O' both
  virtual int UnLockLS(int letter);
  virtual int ReadLockedLS(int* letter, bool selector);  // 'N' none, 'B', 'F'
  virtual int SetAcceleration(double unitsPerS2);
  virtual int GetAcceleration(double* unitsPerS2);
  virtual int SetDeceleration(double unitsPerS2);
  virtual int GetDeceleration(double* unitsPerS2);
  virtual int SetSpeed(int speed);
  virtual int GetSpeed(int* speed);
  virtual int SetNormalCurrent(double amperes);
  virtual int GetNormalCurrent(double* amperes);
  virtual int SetMotionCurrent(double amperes);
  virtual int GetMotionCurrent(double* amperes);
  virtual int SetDistanceBLS(int steps);
  virtual int GetDistanceBLS(int* steps);
  virtual int SetDistanceFLS(int steps);
  virtual int GetDistanceFLS(int* steps);
  virtual int SetVelocityLS(int velocity);
  virtual int GetVelocityLS(int* velocity);
  virtual int SetMotorPosition(int steps);
  virtual int SetEncoderPosition(int steps);
  virtual int GetMotorPosition(int* steps);
  virtual int SetEncoderState(bool on);
  virtual int GetEncoderState(bool* on);
  virtual int SetWindowSize(int steps);
  virtual int GetWindowSize(int* steps);
  virtual int SetEncoderRatio(int numerator, int denominator);
  virtual int GetEncoderRatio(int* numerator, int* denominator);
  virtual int SetDirectionSettings(int bits);
  virtual int GetDirectionSettings(int* bits);
  virtual int WriteDeviceAddress(int address);
  virtual int WriteDeviceGroup(int group);
  virtual int SetDirection(int direction);  // +1 forward, -1 backward
  virtual int GetDirection(int* direction);
  virtual int GetVersion(int* packed);
  virtual int SetCounterSize(int size);
  virtual int GetCounterSize(int* size);
  virtual int GetRawStatus();
  virtual int GetCOM();
  virtual AnsiString GetIPAddress();
  virtual int GetAddress();
  virtual int GetGroup();
  virtual int GetLastStatus();
  // The axis has taken in a reported controller reset (status 3, re-initialisation due): a driver
  // that keeps reporting a reset until then stops.
  virtual void AcknowledgeReset() {}
  virtual void SetGroup(int group);
  virtual void SetMaskingFlag(int flag);
  virtual void SetCOM(int port);
  virtual void SetIPAddress(const AnsiString& address);
  virtual void SetAddress(int address);
  virtual void SetMoveMode(bool continuous);
  virtual QSDSerialProtocol* GetSerialProtocol();
  // "DependencyFromAxis" when the speed follows the axis units.
  virtual AnsiString SpeedUnitText();
  virtual int SetLimitSwitchBehavior(int behaviour);  // a LimitSwitchBehaviour (axis_codes.h)
  virtual int GetLimitSwitchBehavior(int* behaviour);
  virtual void SetPLCDriverType(int type);
  virtual bool IsEthernetPLC();
  virtual int ReadLimitSwitchState(int* word);
  virtual int SetServoMode(int mode);
  virtual int SetGear(double gear);
  virtual int GetGear(double* gear);
  virtual int SetServoParameter4(int value);
  virtual int GetServoParameter4(int* value);
  virtual int SetServoParameter2(int value);
  virtual int GetServoParameter2(int* value);
  virtual int SetServoBit3(bool on);
  // Writes every configured value that differs from the controller's: 0, or -1 when a write failed.
  virtual int WriteParameters();
  // Names of the configured values that differ from the controller's, each followed by a blank.
  virtual AnsiString CompareParameters();
  // Reads the configured values from one section of a configuration file: 1 when the file is missing.
  // The caller holds SectionCritical for the access.
  int LoadSettings(const AnsiString& path, const AnsiString& section);
  // The same from a file read already (the configuration's load reads it once for all its axes).
  virtual int LoadSettings(TZMIniFile& file, const AnsiString& section);
  // Writes the driver's own keys into the axis section of the configuration being saved.
  virtual void SaveSettings(TZMIniFile& file, const AnsiString& section);
  virtual int ReadServoStatus();
  virtual int ReadServoValue32();

  MotorSetupPage* GetSetupForm() const { return setupForm_.get(); }
  // Drops the page attached before and keeps this one.
  void SetSetupForm(MotorSetupFormPtr form);
  // Drops the page: it is detached (a use of it under way on the GUI thread ends first) and
  // touches this driver no more. Every driver's destructor calls it before any of its members go.
  void ReleaseSetupForm() { SetSetupForm(NoMotorSetupForm()); }
  // The axis that owns this driver; the calibration runner gets it too.
  void SetAxis(Axis* axis);
  Axis* GetAxis() const { return axis_.load(); }
  // The driver type number (the configuration key MotorDriverType) its axis took it as; -1 before.
  void SetTypeNumber(int type) { typeNumber_ = type; }
  int GetTypeNumber() const { return typeNumber_.load(); }
  // The runner of this axis's calibrations.
  Calibration* GetCalibration() const { return calibration_.get(); }
  // Aborts a calibration under way and waits for its thread. Destructors call it first, while the
  // driver the run talks to is still whole.
  void EndCalibration();
  // The axis's units per revolution, as the axis hands them over: the driver converts with the
  // very value the axis converts with (a copy cut to a whole number would count other steps).
  void SetUnitsPerRevolution(double units) { unitsPerRevolution_ = units; }
  double GetUnitsPerRevolution() const { return unitsPerRevolution_; }

  // Stores of the configured values: nothing is sent.
  void StoreDirectionSettings(int bits) { directionSettings_ = bits; }
  void StoreUseEncoder(bool on) { useEncoder_ = on; }
  void StoreEncoderNumerator(int value) { encoderNumerator_ = value; }
  void StoreEncoderDenominator(int value) { encoderDenominator_ = value; }
  void StoreEncoderWindowSize(int steps) { encoderWindowSize_ = steps; }
  void StoreMotorStepsPerRev(int steps) { motorStepsPerRev_ = steps; }
  void StoreNormalCurrent(double amperes) { normalCurrent_ = amperes; }
  void StoreMotionCurrent(double amperes) { motionCurrent_ = amperes; }
  void StoreBLSDistance(int steps) { blsDistance_ = steps; }
  void StoreFLSDistance(int steps) { flsDistance_ = steps; }
  void StoreFVelocityLS(int velocity) { velocityLS_ = velocity; }
  void StoreCounterSize(int size) { counterSize_ = size; }
  void StoreLSEnabled(bool on) { lsEnabled_ = on; }
  // Whether the controller's switches are set to the stored state (as when the file holds LSEnabled).
  void StoreLSEnabledKey(bool present) { lsKeyPresent_ = present; }
  void StoreGear(double gear) { gear_ = gear; }
  void StoreBehaviurLS(int behaviour) { behaviurLS_ = behaviour; }
  void StoreAcceleration(double value) { acceleration_ = value; }
  void StoreDeceleration(double value) { deceleration_ = value; }

  // The configured values.
  double StoredGear() const { return gear_; }
  int StoredDirectionSettings() const { return directionSettings_; }
  bool StoredUseEncoder() const { return useEncoder_; }
  int StoredEncoderNumerator() const { return encoderNumerator_; }
  int StoredEncoderDenominator() const { return encoderDenominator_; }
  int StoredEncoderWindowSize() const { return encoderWindowSize_; }
  int StoredMotorStepsPerRev() const { return motorStepsPerRev_; }
  double StoredNormalCurrent() const { return normalCurrent_; }
  double StoredMotionCurrent() const { return motionCurrent_; }
  int StoredBLSDistance() const { return blsDistance_; }
  int StoredFLSDistance() const { return flsDistance_; }
  int StoredFVelocityLS() const { return velocityLS_; }
  int StoredCounterSize() const { return counterSize_; }
  bool StoredLSEnabled() const { return lsEnabled_; }
  bool HasLSEnabledKey() const { return lsKeyPresent_; }
  int StoredBehaviurLS() const { return behaviurLS_; }
  double StoredAcceleration() const { return acceleration_; }
  double StoredDeceleration() const { return deceleration_; }

  // The calibration request of a stepper driver for a calibration kind (1 standard, 2 base,
  // 3 dock), 0 for any other kind.
  static int StepperCalibrationRequest(int kind);

  // A distance in steps by the axis's step rules (rounded to the nearest step); a value whose steps
  // do not fit 32 bits (or is not finite) gives 0.
  int ToSteps(double value) const;
  // The step rules of the configured gear, steps per revolution and the axis's units per revolution.
  StepRules Rules() const;

 protected:
  // A stop became owed to the controller (true), or nothing is owed any more (false): the driver
  // holds its other commands meanwhile. Called under the owed stop's own lock: it only notes.
  virtual void StopOwedChanged(bool /*owed*/) {}
  // One step of the WriteParameters scheme: reads the controller's value and, when the read works
  // and the value differs, writes the configured one. True when that write failed.
  static bool SyncParameter(const std::function<int(int*)>& get, const std::function<int(int)>& set,
                            int configured);
  static bool SyncParameter(const std::function<int(double*)>& get,
                            const std::function<int(double)>& set, double configured);
  // The limit switches, only when the section held the key LSEnabled. True when a write failed.
  bool SyncLimitSwitches();
  // "Limit switch " when the section held the key LSEnabled and the controller's limit-switch lock
  // differs from the configured state.
  AnsiString CompareLimitSwitches();
  // The head of CompareParameters: "DirectionSettings " and "Encoder " where the controller holds
  // them otherwise than configured (a read that fails names nothing).
  AnsiString CompareDirectionAndEncoder();
  // Adds name and a space to differing when differs.
  static void NoteDiffering(AnsiString* differing, bool differs, const char* name);

  std::atomic<double> unitsPerRevolution_{StepRules::UnitsPerRevolutionOf(false)};
  std::atomic<double> gear_{1.0};
  std::atomic<int> directionSettings_{0};
  std::atomic<bool> useEncoder_{false};
  std::atomic<int> encoderNumerator_{0};
  std::atomic<int> encoderDenominator_{0};
  std::atomic<int> encoderWindowSize_{0};
  std::atomic<int> motorStepsPerRev_{0};
  std::atomic<double> normalCurrent_{0.0};
  std::atomic<double> motionCurrent_{0.0};
  std::atomic<int> blsDistance_{0};
  std::atomic<int> flsDistance_{0};
  std::atomic<int> velocityLS_{0};
  std::atomic<int> counterSize_{0};
  std::atomic<bool> lsEnabled_{false};
  std::atomic<bool> lsKeyPresent_{false};
  std::atomic<int> behaviurLS_{0};
  std::atomic<double> acceleration_{0.0};
  std::atomic<double> deceleration_{0.0};

 private:
  std::atomic<Axis*> axis_{nullptr};
  std::atomic<int> typeNumber_{-1};
  enum OwedStop : int { kNothingOwed = 0, kDeceleratingOwed = 1, kPlainOwed = 2 };
  mutable std::mutex owedLock_;  // the stop owed and what the driver was told of it change together
  int owedStop_ = kNothingOwed;
  MotorSetupFormPtr setupForm_;
  std::unique_ptr<Calibration> calibration_;
};
