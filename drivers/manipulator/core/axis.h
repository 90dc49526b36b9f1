#pragma once
// One motorised degree of freedom of the manipulator: its motor driver, unit conversions, motion
// parameters, limits and run-state flags. Every field is read and written under the axis's own
// lock unless its accessor says otherwise; the lock is never held across a controller transaction.
#include <atomic>

#include "drivers/manipulator/core/item_backlash_type.h"
#include "drivers/manipulator/core/motor_driver.h"
#include "drivers/manipulator/core/object_guard.h"
#include "drivers/manipulator/core/status_decoder.h"
#include "drivers/manipulator/core/timer.h"
#include "drivers/manipulator/core/zelmar_thread.h"
#include "framework/zelmar_list.h"

class Axis : public Zelmar::Thread {
 public:
  // Axis states.
  enum State : int {
    kMoving = 1,
    kFinished = 2,
    kBacklashMoving = 3,
    kBacklashPending = 4,
    kStopped = 5,
    kError = 6,
    kNoCommunication = 7,
    kLocked = 8,
  };
  // Backlash type ids.
  enum BacklashType : int { kBacklashNone = 0, kBacklashForward = 1, kBacklashBackward = 2 };
  // The limit-switch state code of controllers whose switches are on ('N': none locked).
  static constexpr int kLSStateOn = 'N';

  Axis();
  // Stops the axis thread, then drops the driver and the backlash items.
  ~Axis() override;

  // --- motor driver ---
  // Stops the thread, replaces the driver (a null driver is made by the factory for type), rebuilds
  // the acceleration unit, hands the axis to the driver and starts the thread again. 0, or 1 when
  // the factory refused the type (the axis then has no driver; the reason goes to *error).
  int SetMotorDriver(MotorDriver* driver, int type, AnsiString* error = nullptr);
  MotorDriver* GetMotorDriver();
  int GetMotorDriverType();
  void StartPolling();
  void StopPolling();
  // Tells the driver the axis kind and units per revolution, then writes the configured parameters.
  // -1 without a driver.
  int SendConfiguration();
  int ReadServoValue();

  // --- units and conversions ---
  int GetPositionUnit(AnsiString* out);
  int GetVelocityUnit(AnsiString* out);
  int GetAccelerationUnit(AnsiString* out);
  double GetUnitsPerRevolution();
  void SetUnitsPerRevolution(double units);
  double GetGear();
  // Also sets the gear of the driver; returns the driver's answer (-1 without a driver).
  int SetGear(double gear);
  int GetMotorStepsPerRev();
  void SetMotorStepsPerRev(int steps);
  int GetCounterSize();
  void SetCounterSize(int size);

  // Axis units to motor steps, half away from zero. 1 (bad parameter) for a value that is not
  // finite or whose steps lie outside the 32-bit range; 0 otherwise, with the steps in *steps.
  int ToSteps(double value, int* steps);
  double ToStepsExact(double value);
  // The velocity of the next move in steps per second; 1 (bad parameter) when it is not finite or
  // lies outside the 32-bit range.
  int VelocitySteps(double* steps);
  double StepsToUnits(int steps);
  // A ramp in the driver's own units, only to tell whether it changed since it was last sent.
  double ToDriverRamp(const double& ramp);

  // --- motion parameters ---
  double GetVelocity();
  void SetVelocity(double velocity);
  double GetActiveVelocity();
  void SetActiveVelocity(double velocity);
  // Velocity and ramp ranges, calibration speeds: no lock.
  double GetMinVelocity() const { return minVelocity_; }
  void SetMinVelocity(double v) { minVelocity_ = v; }
  double GetMaxVelocity() const { return maxVelocity_; }
  void SetMaxVelocity(double v) { maxVelocity_ = v; }
  double GetMinAcceleration() const { return minAcceleration_; }
  void SetMinAcceleration(double v) { minAcceleration_ = v; }
  double GetMaxAcceleration() const { return maxAcceleration_; }
  void SetMaxAcceleration(double v) { maxAcceleration_ = v; }
  double GetMinDeceleration() const { return minDeceleration_; }
  void SetMinDeceleration(double v) { minDeceleration_ = v; }
  double GetMaxDeceleration() const { return maxDeceleration_; }
  void SetMaxDeceleration(double v) { maxDeceleration_ = v; }
  double GetCalibrationVelocity() const { return calibrationVelocity_; }
  void SetCalibrationVelocity(double v) { calibrationVelocity_ = v; }
  double GetVelocityCalibDrive() const { return velocityCalibDrive_; }
  void SetVelocityCalibDrive(double v) { velocityCalibDrive_ = v; }

  double GetAcceleration();
  double GetDeceleration();
  // Store the ramp and copy it into the driver; with send, transmit it when it changed since it was
  // last sent. The driver's result, or 0 (2 while the axis has no communication) when nothing went.
  int SetAcceleration(const double& value, bool send);
  int SetDeceleration(const double& value, bool send);
  double GetLastAccelerationSent();
  double GetLastDecelerationSent();

  double GetFVelocityLS();
  void SetFVelocityLS(double velocity);
  double GetNormalCurrent();
  void SetNormalCurrent(double amperes);
  double GetMotionCurrent();
  void SetMotionCurrent(double amperes);
  double GetCurrentNormalMax();
  void SetCurrentNormalMax(double amperes);
  double GetCurrentMotionMax();
  void SetCurrentMotionMax(double amperes);

  // --- positions ---
  // Stores the raw target; a target away from the position also sets the direction.
  void SetTargetPosition(const double& target);
  double GetTargetPosition(bool raw);
  bool GetDirection();  // true when the target lies above the position
  double GetPosition(bool raw);
  void SetPosition(double position);
  double GetMotorPosition();  // from the step counter at the last poll
  void SetMotorPosition(double position);
  double GetEncoderPosition();
  void SetEncoderPosition(double position);
  int GetRawEncoderCounter();
  void SetRawEncoderCounter(int counter);
  double GetFollowStartPosition();
  void SetFollowStartPosition(double position);
  double GetMinPosition();
  void SetMinPosition(double position);
  double GetMaxPosition();
  void SetMaxPosition(double position);
  double GetDeltaRange();
  void SetDeltaRange(double delta);
  // The position folded into [MinPosition, MaxPosition] for showing.
  double FoldIntoRange(double x, bool display);

  // --- limit switches, encoder, controller options ---
  // The distances are copied into the driver in steps: 1 (nothing stored) when they cannot be.
  double GetBLSDistance();
  int SetBLSDistance(double distance);
  double GetFLSDistance();
  int SetFLSDistance(double distance);
  double GetEncoderWindowSize();
  int SetEncoderWindowSize(double size);
  double GetEncoderGearFactor();
  void SetEncoderGearFactor(double factor);
  double GetEncoderNumerator();
  void SetEncoderNumerator(double numerator);
  double GetEncoderDenominator();
  void SetEncoderDenominator(double denominator);
  bool GetUseEncoder();
  void SetUseEncoder(bool on);
  int GetEncoderControl();
  void SetEncoderControl(int control);
  int GetDirectionSettings();
  void SetDirectionSettings(int bits);
  bool GetLSEnabled();
  void SetLSEnabled(bool on);
  int GetBehaviurLS();
  void SetBehaviurLS(int behaviour);
  bool GetFlagSufixLS();
  void SetFlagSufixLS(bool on);

  // --- backlash ---
  int GetBacklashType();
  void SetBacklashType(const int& id);
  // Distance of the backlash type with that id, 0.0 when none.
  double GetBacklashDistance(int id);
  void SetBacklashDistance(int id, double distance);
  Zelmar::List<ItemBacklashType*>* GetBacklashTypes() { return &backlashTypes_; }
  bool GetBacklashContinousDo();
  void SetBacklashContinousDo(bool on);
  bool IsContinuousMove();
  // Continuous mode; also tells the driver.
  void SetContinuousMove(bool on);

  // --- dependence, calibration, range control, operator options ---
  double GetFactorDependency();
  void SetFactorDependency(double factor);
  int GetZalarTypeAxis();
  void SetZalarTypeAxis(int role);
  bool GetRotationCCW();
  void SetRotationCCW(bool ccw);
  bool IsCalibrated();
  void SetCalibrated(bool calibrated);
  int GetCalibrationType();
  void SetCalibrationType(int type);  // 0 none, 1 standard, 2 base, 3 dock
  bool GetVisualAutoCalibration();
  void SetVisualAutoCalibration(bool on);
  int GetBLSCalibration();
  void SetBLSCalibration(int value);
  double GetDistanceFromRefPoint();
  void SetDistanceFromRefPoint(double distance);
  double GetDockPosition(int index);  // index 0..3; 0.0 outside
  void SetDockPosition(int index, double position);
  bool GetUserConfigCalib();
  void SetUserConfigCalib(bool on);
  bool GetFlagAllowConfigCalib();
  void SetFlagAllowConfigCalib(bool on);
  bool GetDiscalibratedFlag();
  void SetDiscalibratedFlag(bool on);
  bool GetEnableControlRange();
  void SetEnableControlRange(bool on);
  bool GetErrorOutsideRange();
  void SetErrorOutsideRangeFlag(bool on);
  bool GetFlagStopDcc();
  void SetFlagStopDcc(bool on);
  bool GetDirectionConst();
  void SetDirectionConst(bool on);
  bool GetShorterRoad();
  void SetShorterRoad(bool on);
  bool GetClearAfterDistance();
  void SetClearAfterDistance(bool on);
  bool GetFlagInformMove();
  void SetFlagInformMove(bool on);
  AnsiString GetMessageBeforeMove();
  void SetMessageBeforeMove(const AnsiString& text);
  bool GetSkipConfirmation();
  void SetSkipConfirmation(bool on);
  AnsiString GetDescription();
  void SetDescription(const AnsiString& text);
  AnsiString GetConfigPath();
  void SetConfigPath(const AnsiString& path);

  // --- run-time state ---
  int GetState();
  // Stores the state; a new state ends a deceleration.
  void SetState(int state);
  bool IsMoving();  // states 1, 3 and 4
  int GetDriverStatus();
  void SetDriverStatus(int status);  // keeps the previous one
  int GetPreviousDriverStatus();
  bool IsPaused();
  void SetPausedFlag(bool paused);
  bool IsAxisStopRequested();
  void SetAxisStopRequested(bool on);

  // --- run-state flags and read-backs ---
  void SetBacklashFinished(bool on);
  bool IsBacklashFinished();
  void SetMoveCompleted(bool on);
  bool IsMoveCompleted();
  // Stores the motion indicator (1 moving, 0 not, -1 read failed); marks the end of a motion when
  // it falls from 1 to 0 outside state 4, and clears the mark otherwise.
  void SetDriverMoving(int status);
  bool HasStartedMoving();
  bool IsMotionEnded();
  int GetDriverMoving();
  void SetBacklashPlanned(bool on);
  bool IsBacklashPlanned();
  void SetBacklashOffsetApplied(bool on);
  bool IsBacklashOffsetApplied();
  void SetBacklashOffset(double offset);
  double GetBacklashOffset();
  void SetBacklashMove(bool on);
  bool IsBacklashMove();
  // With propagate, an axis that is not moving and has no backlash move planned passes the
  // permission on to its dependants.
  void SetBacklashReleased(bool on, bool propagate);
  bool IsBacklashReleased();
  void SetBranchSettlePending(bool on);
  bool IsBranchSettlePending();
  void SetReleaseDependantsPending(bool on);
  bool IsReleaseDependantsPending();
  void SetStartInProgress(bool on);
  bool IsStartInProgress();
  void SetLeftBacklashState(bool on);
  bool HasLeftBacklashState();
  void SetStoppedWhilePaused(bool on);
  bool IsStoppedWhilePaused();
  void SetBranchMove(bool on);
  bool IsBranchMove();
  void SetHalt(bool on);
  bool IsHalt();
  void SetCompensationRunning(bool on);
  bool IsCompensationRunning();
  void SetFollowing(bool on);
  bool IsFollowing();
  void SetStartDependentsAfterMove(bool on);
  bool IsStartDependentsAfterMove();
  // Clears the flag on this axis and on all its dependants, recursively.
  void ClearStartDependentsAfterMove();
  void SetMoveLoading(bool on);
  bool IsMoveLoading();
  void SetDecelerating(bool on);
  bool IsDecelerating();
  void RequestReinitialisation();
  // True once per request: the poll takes it.
  bool TakeReinitialisationRequest();
  bool IsReinitialisationRequested();
  void SetCalibrationInProgress(bool on);
  bool IsCalibrationInProgress();
  void SetRezeroed(bool on, int stepsWritten);
  bool IsRezeroed();
  int GetRezeroSteps();
  void SetMagneticSilence(bool on);
  bool IsMagneticSilence();
  void SetSavedNormalCurrent(double amperes);
  double GetSavedNormalCurrent();
  // The driver's flag word; on a servo axis its flag 4 also tells whether the axis is calibrated.
  void SetDriverFlags(int word);
  int GetDriverFlags();
  void SetLSState(int code);
  int GetLSState();
  void SetFirmwareVersion(int packed);
  int GetFirmwareVersion();

  // --- status texts ---
  StatusDecoder* GetStatusDecoder() { return &statusDecoder_; }
  AnsiString StatusText(int code);
  // The suffix for switched-off limit switches shows when they are off and FlagSufixLS is set.
  void UpdateLSOffSuffix(bool switchesOn);
  // The text of status 2: "Error", with " - " and the controller's error number when it is not 0.
  void UpdateErrorText(int errorNumber);

  Timer* GetTimer() { return &timer_; }

 protected:
  // One step of the axis thread; the polling state machine overrides the pacing here.
  void Poll() override;
  void SetUnitTexts(const AnsiString& position, const AnsiString& acceleration, const AnsiString& velocity);

 private:
  template <typename T>
  T Read(const T& field) {
    Zelmar::ObjectGuard guard(this);
    return field;
  }
  template <typename T, typename U>
  void Write(T& field, U value) {
    Zelmar::ObjectGuard guard(this);
    field = value;
  }
  int SetRamp(double* field, double* lastSent, const double& value, bool send, bool acceleration);
  bool IsRotary();

  // Units and gearing.
  AnsiString positionUnit_ = "mm";
  AnsiString accelerationUnit_ = "mm/s^2";
  AnsiString velocityUnit_ = "mm/s";
  double unitsPerRevolution_ = 1.0;
  double gear_ = 0.0;
  int motorStepsPerRev_ = 400;
  int counterSize_ = 2147483647;
  int motorDriverType_ = -1;
  MotorDriver* driver_ = nullptr;

  // Motion parameters.
  double velocity_ = 1.0;
  double activeVelocity_ = 0.0;
  std::atomic<double> minVelocity_{0.1};
  std::atomic<double> maxVelocity_{2.0};
  double acceleration_ = 1.0;
  double deceleration_ = 1.0;
  std::atomic<double> minAcceleration_{0.1};
  std::atomic<double> maxAcceleration_{2.0};
  std::atomic<double> minDeceleration_{0.1};
  std::atomic<double> maxDeceleration_{2.0};
  double lastAccelerationSent_ = 0.0;
  double lastDecelerationSent_ = 0.0;
  double fVelocityLS_ = 0.0;
  std::atomic<double> calibrationVelocity_{1.0};
  std::atomic<double> velocityCalibDrive_{0.1};
  double normalCurrent_ = 1.0;
  double motionCurrent_ = 1.0;
  double currentNormalMax_ = 2.0;
  double currentMotionMax_ = 2.0;

  // Positions.
  double targetPosition_ = 0.0;
  bool direction_ = false;
  double position_ = 0.0;
  double motorPosition_ = 0.0;
  double encoderPosition_ = 0.0;
  int rawEncoderCounter_ = 0;
  double followStartPosition_ = 0.0;
  double minPosition_ = 0.0;
  double maxPosition_ = 0.0;
  double deltaRange_ = 1.0;

  // Limit switches, encoder, controller options.
  double blsDistance_ = 0.0;
  double flsDistance_ = 0.0;
  double encoderWindowSize_ = 0.0;
  double encoderGearFactor_ = 0.0;
  double encoderNumerator_ = 1.0;
  double encoderDenominator_ = 1.0;
  bool useEncoder_ = false;
  int encoderControl_ = 0;
  int directionSettings_ = 0;
  bool lsEnabled_ = false;
  int behaviurLS_ = 0;
  bool flagSufixLS_ = true;
  int lsState_ = 0;

  // Backlash.
  int backlashType_ = kBacklashNone;
  Zelmar::List<ItemBacklashType*> backlashTypes_;
  bool backlashContinousDo_ = false;

  // Dependence, calibration, range control, operator options.
  double factorDependency_ = 0.5;
  int zalarTypeAxis_ = 0;
  bool rotationCCW_ = false;
  bool calibrated_ = false;
  int calibrationType_ = 0;
  bool visualAutoCalibration_ = false;
  int blsCalibration_ = 200;
  double distanceFromRefPoint_ = 1.0;
  double dockPositions_[4] = {0.0, 0.0, 0.0, 0.0};
  bool userConfigCalib_ = false;
  bool flagAllowConfigCalib_ = false;
  bool discalibratedFlag_ = false;
  bool enableControlRange_ = true;
  bool errorOutsideRange_ = false;
  bool flagStopDcc_ = true;
  bool directionConst_ = false;
  bool shorterRoad_ = false;
  bool clearAfterDistance_ = false;
  bool flagInformMove_ = false;
  AnsiString messageBeforeMove_;
  bool skipConfirmation_ = false;
  AnsiString description_;
  AnsiString configPath_;

  // Run-time state.
  int state_ = kNoCommunication;
  int driverStatus_ = 4;
  int previousDriverStatus_ = 4;
  bool paused_ = false;
  bool stopRequested_ = false;
  bool continuous_ = false;

  // Run-state flags and read-backs.
  bool backlashFinished_ = true;
  bool moveCompleted_ = true;
  int driverMoving_ = 0;
  bool motionEnded_ = false;
  bool backlashPlanned_ = false;
  bool backlashOffsetApplied_ = false;
  double backlashOffset_ = 0.0;
  bool backlashMove_ = false;
  bool backlashReleased_ = true;
  bool branchSettlePending_ = false;
  bool releaseDependantsPending_ = false;
  bool startInProgress_ = false;
  bool leftBacklashState_ = false;
  bool stoppedWhilePaused_ = false;
  bool branchMove_ = false;
  bool halt_ = false;
  bool compensationRunning_ = false;
  bool following_ = false;
  bool startDependentsAfterMove_ = false;
  bool moveLoading_ = false;
  bool decelerating_ = false;
  bool reinitialisationRequested_ = false;
  bool calibrationInProgress_ = false;
  bool rezeroed_ = false;
  int rezeroSteps_ = 0;
  bool magneticSilence_ = false;
  double savedNormalCurrent_ = 0.0;
  int driverFlags_ = 0;
  int firmwareVersion_ = 0;

  StatusDecoder statusDecoder_;
  Timer timer_;
};
