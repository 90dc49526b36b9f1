#pragma once
// One motorised degree of freedom of the manipulator: its motor driver, unit conversions, motion
// parameters, limits and run-state flags. Every field is read and written under the axis's own
// lock unless its accessor says otherwise; the lock is never held across a controller transaction.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "drivers/manipulator/core/axis/axis_codes.h"
#include "drivers/manipulator/core/axis/item_backlash_type.h"
#include "drivers/manipulator/core/axis/known_motion.h"
#include "drivers/manipulator/core/axis/step_rules.h"
#include "drivers/manipulator/core/axis/stops_and_starts.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/kernel/object_guard.h"
#include "drivers/manipulator/core/motors/status_decoder.h"
#include "drivers/manipulator/core/kernel/timer.h"
#include "drivers/manipulator/core/kernel/zelmar_thread.h"
#include "framework/zelmar_list.h"

class ObjectZalar;
class TZMIniFile;

class Axis : public Zelmar::Thread {
 public:
  // One X (kind 0) or Y (kind 1) axis moved by the compensation of a rotation.
  struct CompensationAxis {
    Axis* axis;
    int kind;
  };
  enum CompensationKind : int { kCompensationX = 0, kCompensationY = 1 };
  // Zalar roles (axis_codes.h).
  using enum ::ZalarRole;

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
  // Backlash type ids (axis_codes.h).
  using enum ::BacklashType;
  // The limit-switch state code of controllers whose switches are on ('N': none locked).
  static constexpr int kLSStateOn = 'N';
  // The driver type of an axis without a motor driver (a new axis before its type is chosen).
  static constexpr int kNoMotorDriver = -1;

  Axis();
  // Stops the axis thread, then drops the driver and the backlash items.
  ~Axis() override;

  // --- motor driver ---
  // Stops the thread, replaces the driver (a null driver is made by the factory for type), rebuilds
  // the acceleration unit, hands the axis to the driver and starts the thread again. The new driver
  // holds the axis's settings and sends them to its controller as a load does (the poll's
  // re-initialisation). 0, or 1 when the factory refused the type (the axis then has no driver; the
  // reason goes to *error).
  int SetMotorDriver(MotorDriver* driver, int type, AnsiString* error = nullptr);
  // The same without touching the thread, for a caller that has stopped it (the configuration
  // reader, which holds the axis lock and SectionCritical, both of which the poll takes). Type
  // kNoMotorDriver leaves the axis without a driver, silently. With replaced, the driver let go of
  // is handed back for the caller to delete (DeleteMotorDriver) once it no longer holds the axis
  // lock; else it is deleted here.
  int ReplaceMotorDriver(MotorDriver* driver, int type, AnsiString* error = nullptr, MotorDriver** replaced = nullptr);
  // Deletes a driver no axis holds any more (null does nothing). Its calibration run ends, a group
  // stop still re-sending to its controller ends after the try under way, and its controller page
  // lets go of it, waiting for a refresh of the page under way on the GUI thread: the caller holds
  // no axis lock, which that refresh may need.
  static void DeleteMotorDriver(MotorDriver* driver);
  // A driver an axis let go of, deleted by DeleteMotorDriver when it goes: kept by a caller that
  // must first let go of its own locks.
  struct DriverDeleter {
    void operator()(MotorDriver* driver) const { DeleteMotorDriver(driver); }
  };
  using ReplacedDriver = std::unique_ptr<MotorDriver, DriverDeleter>;
  // Aborts a calibration run of the axis's driver and waits for it to end.
  void EndCalibration();
  MotorDriver* GetMotorDriver();
  int GetMotorDriverType();
  void StartPolling();
  void StopPolling();
  // Held by windows that keep this axis between events (the calibration rows): it expires once the
  // axis starts to go, so a timer that fires while the axis is being deleted leaves it alone.
  std::weak_ptr<const void> LifeToken();
  // The axis is about to be deleted: its life token expires. Manipulator::DeleteAxis and the
  // destructors call it before anything that may serve events.
  void Retire();
  // Tells the driver the axis kind and units per revolution, then writes the configured parameters.
  // -1 without a driver.
  int SendConfiguration();
  // After a change of gear, steps per revolution or units per revolution: the next poll that reads
  // the controller sends it the configured parameters again (SendConfiguration), so every value it
  // holds in steps (distances, window, limit-switch velocity, ramp words) follows the new factors.
  // SetUnitsPerRevolution asks for it itself; a gear or steps per revolution entered by a person
  // is followed by this call (a read-back from the controller is not: it holds those values).
  void ResendStepValues();
  // A resend was asked for and has not yet been written to the end.
  bool AreStepValuesOwed();
  // Gives the driver every setting of the axis that its controller is set up with (what a load
  // reads into a driver from the file), as the axis holds them now.
  void StoreSettingsIn(MotorDriver& driver);
  int ReadServoValue();

  // --- units and conversions ---
  int GetPositionUnit(AnsiString* out);
  int GetVelocityUnit(AnsiString* out);
  int GetAccelerationUnit(AnsiString* out);
  // The units one revolution moves: the one value every conversion of this axis's units uses (its
  // driver, its pages and the checks of its entries ask it here). It starts as its kind's
  // (StepRules::UnitsPerRevolutionOf); no configuration key sets it.
  double GetUnitsPerRevolution();
  void SetUnitsPerRevolution(double units);
  double GetGear();
  // Also sets the gear of the driver; returns the driver's answer (-1 without a driver).
  int SetGear(double gear);
  int GetMotorStepsPerRev();
  void SetMotorStepsPerRev(int steps);
  int GetCounterSize();
  void SetCounterSize(int size);

  // The axis's units against its motor steps (gear, steps and units per revolution), one snapshot.
  StepRules GetStepRules();
  // Axis units to motor steps by the step rules (half away from zero). 1 (bad parameter) for a
  // value that is not finite or whose steps lie outside the 32-bit range; 0 otherwise, with the
  // steps in *steps.
  int ToSteps(double value, int* steps);
  double ToStepsExact(double value);
  // The velocity of the next move in steps per second, unrounded; 1 (bad parameter) when its whole
  // steps per second are not finite or lie outside the 32-bit range.
  int VelocitySteps(double* steps);
  // By the units per revolution as they are, never cut to a whole number: a counter read back is
  // the position whose steps were sent.
  double StepsToUnits(int steps);
  // Every value the axis keeps that its controller gets in steps, in the order a refusal names
  // them; the position window as given (a window may hold limits the axis has not taken yet).
  std::vector<StepRules::Kept> KeptInSteps(double positionMax, double positionMin);
  // A ramp in the driver's own units, only to tell whether it changed since it was last sent: by
  // the rule the driver sends by (a Nanotec's own scale, else the stepper word of the step rules),
  // not cut to a whole number.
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

  // --- control range ---
  // floor((x - min) / (max - min)); 0 when max is not above min (or any value is not finite).
  static int SegmentIndex(double x, double min, double max);
  // Updates and returns the display (true) or position (false) segment counter, with a hysteresis
  // band of DeltaRange at the borders; a new position segment on a bounded axis is a range error.
  int UpdateRangeCounter(double x, bool display);
  // x folded into [MinPosition, MaxPosition) by the chosen counter.
  double FoldIntoRange(double x, bool display);
  double ToRangePosition(double x) { return FoldIntoRange(x, true); }
  // Reads the controller once and sets both counters from the position; validates the reference.
  void ReadRangeReference();
  // Sets the controller's counters to the folded position.
  void RezeroIntoRange();
  // Refused (false, nothing changed) when setting while a calibration runs or range control is off;
  // otherwise stores the flag and rewrites the key ErrorOutsideRange.
  bool SetErrorOutsideRange(bool on);
  void ClearErrorOutsideRange();
  bool IsRangeReferenceValid();
  void SetRangeReferenceValid(bool on);
  int GetPositionSegment();
  int GetDisplaySegment();
  bool IsFullCircle();
  // Where the overshoot `beyond` the target (negative: below it) of a backlash elimination ends:
  // within the range, except on a full circle.
  double OvershootWithinRange(double target, double beyond);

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
  // Stores the flag (and in the driver); from then on it is known. The driver sets the controller's
  // switches to it only when the file that loaded the axis held LSEnabled (SetLSEnabledInFile).
  void SetLSEnabled(bool on);
  // Whether the flag says anything yet: false while the file that loaded the axis had no LSEnabled
  // (or the axis is new) and its controller has not been read since. Until then the flag is on and
  // the switches are as the controller has them; the first reading outside a calibration sets the
  // flag to the controller's state (AdoptLSState), so what is shown and saved is what it has.
  bool IsLSEnabledKnown();
  void SetLSEnabledKnown(bool known);
  // Whether the file that loaded the axis held LSEnabled. Without it the driver never touches the
  // controller's switches, whatever the flag has become since; a save writes the flag, so the next
  // load has the key.
  bool IsLSEnabledInFile();
  void SetLSEnabledInFile(bool present);
  // The controller's limit-switch lock letter, read while the flag is not known: it becomes the flag.
  void AdoptLSState(int letter);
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
  // Stores the flag and rewrites the key Calibrated in the configuration file (when it exists).
  // The caller holds no axis lock and not SectionCritical.
  void SetCalibrated(bool calibrated);
  // Stores the flag only (the configuration reader, under SectionCritical).
  void SetCalibratedFlag(bool calibrated);
  int GetCalibrationType();
  void SetCalibrationType(int type);  // a CalibrationType
  bool GetVisualAutoCalibration();
  void SetVisualAutoCalibration(bool on);
  int GetBLSCalibration();
  void SetBLSCalibration(int value);
  double GetDistanceFromRefPoint();
  // Stores the distance and rewrites the key DistanceFromRefPoint at once. The caller holds no
  // axis lock and not SectionCritical.
  void SetDistanceFromRefPoint(double distance);
  // Stores it only (the configuration reader, under SectionCritical).
  void SetDistanceFromRefPointValue(double distance);
  double GetDockPosition(int index);  // index 0..3; 0.0 outside
  void SetDockPosition(int index, double position);
  // The docking wizard's positions, kind 1 the dock station, 2 the receiving one: stored, and the
  // keys PositionGet_ / PositionPut_ + Dock or Receive rewritten at once; other kinds change nothing.
  void SetPositionGet(double value, int kind);
  void SetPositionPut(double value, int kind);
  double GetPositionGet(int kind);
  double GetPositionPut(int kind);
  // Rewrites one number key in every section of the configuration file that carries this axis's name.
  void WriteAxisKey(double value, const AnsiString& key);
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
  // The key ErrorOutsideRange as the file holds it, which a save writes back: the flag may differ
  // (a file with range control off loads it cleared). Only SetErrorOutsideRange changes it.
  int GetErrorOutsideRangeKey();
  void SetErrorOutsideRangeKey(int value);
  bool GetFlagStopDcc();
  void SetFlagStopDcc(bool on);
  bool GetDirectionConst();
  // Stores the flag only; SaveDirectionConst also rewrites the key.
  void SetDirectionConst(bool on);
  void SaveDirectionConst(bool on);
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
  // The state machine's own predicates. In motion: moving, in its backlash move, or with its
  // backlash move waiting for its turn (states 1, 3 and 4). What a door outside the poll asks
  // ("does this axis move?") it asks Motion, which also knows what no state says yet.
  bool IsMoving();
  static bool IsMovingState(int state);
  // Its controller runs a move now, the main one or the backlash move (states 1 and 3). A backlash
  // move still waiting for its turn counts as idle here: the axis stands until its dependants have
  // stopped (or its line is back), which may take long, and the operator keeps Move and Setup.
  bool IsMovingNow();
  static bool IsMovingNowState(int state);
  // What is known of the axis's motion (known_motion.h): the one answer to "moving, at rest or not
  // known" that every door reads. Not known: a start went out that no reading begun after it has
  // come back from; the controller went silent while it moved (state 7 reached from 1, 3 or 4) and
  // has not been read since; or a stop to it is unconfirmed (owed). Moving: states 1, 3 and 4, a
  // controller last read moving, or dependants still to start after this axis's part of the move.
  // The caller holds no axis lock (the dependants are asked theirs).
  KnownMotion Motion();
  // The last status stored; 4 (no communication) from the moment an exchange with the controller
  // went unanswered in all its tries, and while a stop to it is unconfirmed, until it answers,
  // whatever a reading begun before that said.
  int GetDriverStatus();
  void SetDriverStatus(int status);  // keeps the previous one
  int GetPreviousDriverStatus();
  // How many statuses have been stored (read by the axis thread, or told by a driver). A wait for
  // the controller's answer to a command judges it by a status stored after the command, however
  // slowly the axis thread runs.
  unsigned GetStatusReadCount() const { return statusReads_.load(); }
  bool IsPaused();
  void SetPausedFlag(bool paused);
  bool IsAxisStopRequested();
  void SetAxisStopRequested(bool on);
  // Stops and pauses are numbered in one sequence over every axis of the process; a move carries
  // the number it was asked at to its starts (stops_and_starts.h says what each side does).
  static uint64_t LatestStop() { return StopSequence::Latest(); }
  // The number of this axis's last stop or pause (0: none yet).
  uint64_t GetLastStop() const { return lastStop_.load(); }
  bool StoppedSince(uint64_t since) const { return GetLastStop() > since; }
  // A try of a stop to the controller went unanswered: from now on the axis reads no communication
  // (state 7) and its controller is set up again once it answers. The stop's thread and the poll
  // call it.
  void NoteStopUnanswered();
  // Starts sent or on their way to the controller so far (counted before each goes out).
  unsigned GetStartsBegun();

  // --- run-state flags and read-backs ---
  void SetBacklashFinished(bool on);
  bool IsBacklashFinished();
  void SetMoveCompleted(bool on);
  bool IsMoveCompleted();
  // Stores the motion indicator (1 moving, 0 not, -1 read failed); marks the end of a motion when
  // it falls from 1 to 0 outside state 4, and clears the mark otherwise. Failed reads in between
  // (a silent controller) do not hide the fall: a motion that was running before them, or a start
  // no reading had come back from when they began, and reads stopped after them ended then.
  void SetDriverMoving(int motion);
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
  // on: the dependants start in turn once this axis's move has finished, unless one of them was
  // stopped or paused after the move was asked for (stop number askedAt, see LatestStop).
  void SetStartDependentsAfterMove(bool on, uint64_t askedAt = LatestStop());
  bool IsStartDependentsAfterMove();
  // Clears the flag on this axis and on all its dependants, recursively.
  void ClearStartDependentsAfterMove();
  void SetMoveLoading(bool on);
  bool IsMoveLoading();
  void SetDecelerating(bool on);
  bool IsDecelerating();
  // The poll sends the controller its settings again; the axis is out of sync until it has.
  void RequestReinitialisation();
  // True once per request: the poll takes it.
  bool TakeReinitialisationRequest();
  bool IsReinitialisationRequested();
  // Set while a calibration run is under way, its result or question boxes included; clearing it
  // also ends the run's driving.
  void SetCalibrationInProgress(bool on);
  bool IsCalibrationInProgress();
  // The calibration run drives the axis: set as it starts a move of its own, cleared once its moves
  // are over, before it shows its result or asks a person (who may move the axis meanwhile). A
  // motion that begins while it is set is the run's own: its end is left to the run (the poll
  // neither stops the branch, completes the move nor sets the counters into range); any other
  // motion ends as every move does, whether or not the run still shows a box.
  void SetCalibrationDriving(bool on);
  bool IsCalibrationDriving();
  void SetRezeroed(bool on, int stepsWritten);
  bool IsRezeroed();
  int GetRezeroSteps();
  // With on: keeps the driver's normal current and sets it to 0; with off: gives it back (0.1 A
  // when none was kept). The driver's result; 2 without a driver (nothing changes).
  int SetMagneticSilence(bool on);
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
  // The text of DriverStatus::kError: "Error", with " - " and the controller's error number when it
  // is not 0.
  void UpdateErrorText(int errorNumber);

  // --- polling and the state machine ---
  // Moving or not known (Motion): what a door that must not take a guess for rest asks.
  bool IsInMotion() { return Motion().MayMove(); }
  bool IsDriverInSync();
  bool IsReinitialisationNeeded();
  bool IsBacklashDone();
  void SetBacklashDone(bool on);
  bool HasDependantFault();
  // Sets paused; setting clears stop requested, clearing a set flag marks stopped-while-paused.
  void SetPaused(bool paused);
  // No axis of this axis's branch (dependants and masters, recursively) is moving.
  bool IsBranchIdle(Axis* axis = nullptr);
  bool IsCompensationBranchIdle();
  // The master at the top of this axis's chain (this axis when it has none).
  Axis* TopMaster();
  bool HasDependants();
  bool HasMasters();
  // Backlash done, planned cleared; with decalibrate, a DiscalibratedFlag axis whose backlash was
  // planned or running loses its calibration.
  void StopReaction(bool decalibrate);
  void ReleaseDependantsBacklash();
  void StopBranchFrom(Axis* top);
  void RestoreDependantsAfterFollowing();
  void StartDependantsInTurn();

  // --- motion commands ---
  // Sends the branch its move parameters and starts it: the starts go out only as `ask` admits them
  // (stops_and_starts.h). The form without an ask takes the move as asked now.
  int StartMove(bool noSend, bool resetBacklashOffset, const MoveAsk& ask);
  int StartMove(bool noSend, bool resetBacklashOffset);
  // Starts this axis (after its confirmation question) and, with recurse, its dependants, each as
  // `ask` admits it: the first start's answer, kWrongState when the ask refused it.
  int Run(bool top, bool recurse, const MoveAsk& ask);
  // Stops this axis's controller and its dependants' together (a group stop of its branch); this
  // controller's answer to its first try. Each axis is stopped on a thread of its own that takes
  // that axis's lock: the caller holds no axis lock (of this axis or any other), or the call and
  // that thread wait for each other.
  int Stop(bool pause);
  // Stops this axis's controller only, with a driver the caller read (and holds) and its own way
  // of sending the plain (true) or decelerating stop: a group stop sends one try and the re-sends
  // later.
  using StopSender = std::function<int(MotorDriver* driver, bool plain)>;
  int StopController(bool pause, MotorDriver* driver, const StopSender& send);
  int Pause();
  // Starts a paused axis again: a start of no move, unchecked against the stops since the pause.
  int Resume();
  void ClearBranchPause();
  bool NeedsMove();
  // Whether a run asks before it moves this axis (FlagInformMove, not skipped).
  bool AsksBeforeMove();
  // Asks, unless the run's caller got the answer before (MoveConfirmation::Given): IDYES or IDNO.
  int ConfirmMove();
  void StartAutoCalibration();
  // The longest anything waits for the poll to bring the controller in sync.
  static constexpr uint32_t kSyncWaitMs = 15000;
  // Waits, at most kSyncWaitMs from since (a TickCount), until the poll has brought the controller
  // in sync (its set-up after a load or a lost connection ends by setting the counters, which on
  // some controllers also sets the target); at once without a driver, a running poll, or on the
  // poll. On the GUI thread the windows are served meanwhile. It also ends once hopeless (when
  // given) says no sync is coming.
  void WaitUntilInSync(uint32_t since, const std::function<bool()>& hopeless = {});
  // Sends speed, target and mode of this axis: 0, or -1 when a step failed (each failure reported).
  int SendMoveParameters();
  int SendBranchParameters();
  // The text with the driver result's suffix, in an error box on the calling thread.
  static void ReportDriverError(const AnsiString& text, int code);
  // Plans the backlash elimination of the coming move (moves the target beyond the requested one,
  // as far as the range lets it).
  void PlanBacklash(bool followUp);
  // While the overshoot is planned, the target goes back to the one asked for (a move that ended
  // short of its overshoot is over).
  void RestoreAskedTarget();
  // The move back over the backlash offset, started by the poll in state 4.
  void StartBacklashMove();
  void SetBacklashOffsetBranch(double offset);
  void SetBacklashFinishedBranch(bool on);
  void Abort();

  // --- dependence ---
  // Notify override: a master starts a move and this dependant follows it.
  void Notify(void* data) override;
  void OnMasterMoved(Axis* master);
  void ShiftForFollow(double factor, double masterDifference);
  bool MasterBacklashCovers(Axis* master);
  // The backlash distance of that type as far as this axis's last plan got to overshoot it.
  double BacklashCoverage(int id);
  bool IsInBacklashBranch();
  void FollowRamps(Axis* master);
  void FollowVelocity(Axis* master, double masterVelocity, double masterDifference, double ownDifference);
  void RestoreFollowPosition();
  void SetFollowPosition(double position) { SetFollowStartPosition(position); }
  double GetFollowPosition() { return GetFollowStartPosition(); }
  bool IsMovingForward() { return GetDirection(); }
  void SaveMoveParameters();
  void RestoreSavedParameters();
  void RestoreSavedTarget();
  void RestoreSavedParametersBranch();
  void SetSavedTarget(double v);
  void SetSavedVelocity(double v);
  void SetSavedAcceleration(double v);
  void SetSavedDeceleration(double v);
  double GetSavedTarget();
  double GetSavedVelocity();
  double GetSavedAcceleration();
  double GetSavedDeceleration();

  // --- compensation ---
  void ApplyCompensation();
  void AddCompensationAxis(Axis* axis, int kind);
  void SetCompensationAxisOfKind(Axis* axis, int kind);
  void RemoveCompensationAxis(Axis* axis);
  void ClearCompensationAxes();
  Zelmar::List<CompensationAxis*>* GetCompensationAxes() { return &compensationAxes_; }
  Axis* GetCompensationAxisX();
  Axis* GetCompensationAxisY();
  void SetCompensationMove(bool on);
  bool IsCompensationMove();
  void SetCompensationX0(double v);
  double GetCompensationX0();
  void SetCompensationY0(double v);
  double GetCompensationY0();
  void SetCompensationTeta0(double v);
  double GetCompensationTeta0();
  void SetSimpleThiskness(double v);
  double GetSimpleThiskness();
  static double ToRadians(double degrees) { return degrees * 3.141592653589793 / 180.0; }
  void NotifyCompensationAxes();
  void ReleaseBacklashCompensationAxes();
  void PrepareCompensationAxes();
  void SetFollowingCompensationAxes();
  void PlanBacklashCompensationAxes();
  void RunCompensationAxes(const MoveAsk& ask);
  std::vector<Axis*> CompensationAxisList();  // the axes of the compensation list (a snapshot)

  // --- Zalar rotation ---
  void SetObjectZalar(ObjectZalar* zalar) { objectZalar_.store(zalar); }
  ObjectZalar* GetObjectZalar() { return objectZalar_.load(); }
  // Switching on takes the current folded position as the R2 reference.
  void SetZalarMove(bool on);
  bool GetZalarMove() { return zalarMove_.load(); }
  void SetZalarPoint(double value, int index);  // 1 X, 2 Y, 3 Z; others ignored
  double GetZalarPoint(int index);              // 0 x .. 3 w
  void ClearZalarAxes();
  void AddZalarAxis(Axis* axis);
  Zelmar::List<Axis*>* GetZalarAxes() { return &zalarAxes_; }
  void UpdateZalarCompensation();
  void ApplyZalarCompensation();
  void TryZalarMove() { ApplyZalarCompensation(); }
  double GetR2Angle() { return r2Angle_.load(); }
  double GetR2Reference() { return r2Reference_.load(); }
  void NotifyZalarAxes();
  void ReleaseBacklashZalarAxes();
  void PrepareZalarAxes();
  void SetFollowingZalarAxes();
  void PlanBacklashZalarAxes();
  void SendZalarAxesParameters();
  void RunZalarAxes(const MoveAsk& ask);
  std::vector<Axis*> ZalarAxisList();

  // The base notification: every dependant follows this axis.
  void NotifyDependants();
  // This axis and every axis below it, recursively (a snapshot).
  std::vector<Axis*> Below();

  Timer* GetTimer() { return &timer_; }

 protected:
  // One step of the axis thread: reads the controller and runs the state machine.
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
  // Sends the controller a start (continuous or not) when `ask` admits it: kWrongState, and nothing
  // sent, once this axis was stopped after the move was asked or the move was withdrawn. A stop
  // still owed to the controller is sent first; unanswered, nothing starts (kNoAnswer). The check
  // and the count of starts on their way are one step against NoteStop, which waits for the start
  // (one exchange at most); a stop that did not wait, and came before the start returned, is sent
  // again after it. The start counts from before its command until the poll reads it back.
  int SendStart(MotorDriver* driver, bool continuous, const MoveAsk& ask);
  // What became of a start this axis sent for `ask`, noted in its record. One the controller did
  // not take (not one a stop or the move's withdrawal held back) is reported with the driver's code,
  // and the branch gets the stop reaction, as a refused parameter gives it.
  void NoteStartResult(int result, const MoveAsk& ask);
  // Numbers a stop or pause of this axis, after a start on its way to the controller (waited for
  // one exchange of its driver at most): before the stop's command goes.
  void NoteStop(MotorDriver* driver);
  bool IsRotary();
  // Poll stages (axis_poll.cpp; Poll runs them in order). PollCycle holds what the step read.
  struct PollCycle;
  bool PayOwedStop(MotorDriver* driver);
  void ReadController(PollCycle& cycle);
  int ClassifiedStatus(int status);
  void StoreReading(PollCycle& cycle);
  void FollowResetOrLostLine(PollCycle& cycle);
  void SendOwedStepValues(const PollCycle& cycle);
  void NoteMotionEnd(PollCycle& cycle);
  void MapStatus(int status, bool* mapped);
  void ReadMoveMode(PollCycle& cycle);
  void ReactToEndedStop(const PollCycle& cycle);
  void FinishOrPendBacklash(const PollCycle& cycle);
  void StartPendingBacklash();
  void EndCompensation(const PollCycle& cycle);
  void FollowLimitSwitches(const PollCycle& cycle);
  void StopBranchAfterFault(const PollCycle& cycle);
  void WatchDependantsInCalibration(const PollCycle& cycle);
  void HaltAfterStop(PollCycle& cycle);
  void ControlRange(const PollCycle& cycle);
  // The counters into the range once a move of this axis's own has ended, unless they belong to a
  // follow its master's next move has set them for.
  void RezeroAfterOwnMove();
  void SettleDependants(const PollCycle& cycle);
  void StartWaitingDependants();
  void DecalibrateAfterBadContinuousEnd(const PollCycle& cycle);
  void ClearRangeErrorAfterReset(const PollCycle& cycle);
  void Reinitialise(MotorDriver* driver, int* status, int* motion);
  // Branch walks.
  template <typename F>
  void ForEachDependant(F f);
  template <typename F>
  void ForEachBelow(F f);  // this axis, then every dependant recursively
  Axis* FirstMaster();
  std::vector<Axis*> Dependants();
  void RemoveCompensationEntries(const std::function<bool(const CompensationAxis&)>& drop);  // a snapshot, so long steps run without the set's lock
  void Decalibrate();               // clears Calibrated (and its key) when it is set
  // This axis's move is not over for its dependants: they have their own part of it still to
  // make after it (this axis moves, or has finished and they are about to start), or they are
  // being started. A pause holds them back; a stop, an error or a lost line ends that wait.
  bool HasDependantsToStart();
  bool MovingBelow(bool withPending);
  bool MovingAbove();
  bool BranchFaultFree();
  bool BranchAtRest();
  bool BranchPaused();
  bool DependantInBacklash();
  bool FaultyDependant();
  // Rewrites one key in every axis section of the configuration file that carries this name.
  void WriteKeyToSections(const char* key, const AnsiString& value, bool firstOnly);
  void WriteKeyToSections(const std::function<void(TZMIniFile&, const AnsiString& section)>& write, bool firstOnly);
  bool WaitTimer(int ticks, const std::function<bool()>& done);
  // Zalar steps.
  void RotateMatrixAboutZ(double degrees, double* out16);
  void TransformZalarPoint(const double* m16, double* out4);
  static void MatrixMultiply(const double* a16, const double* b16, double* out16);
  bool WithinRange(double v, double lo, double hi);

  // Units and gearing.
  AnsiString positionUnit_ = "mm";
  AnsiString accelerationUnit_ = "mm/s^2";
  AnsiString velocityUnit_ = "mm/s";
  double unitsPerRevolution_ = StepRules::UnitsPerRevolutionOf(false);
  double gear_ = 0.0;
  int motorStepsPerRev_ = 400;
  int counterSize_ = 2147483647;
  int motorDriverType_ = kNoMotorDriver;
  MotorDriver* driver_ = nullptr;
  std::shared_ptr<const void> lifeToken_ = std::make_shared<int>(0);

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
  bool lsEnabled_ = true;
  bool lsEnabledKnown_ = false;
  bool lsEnabledInFile_ = false;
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
  int errorOutsideRangeKey_ = 0;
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
  std::atomic<unsigned> statusReads_{0};
  std::atomic<uint64_t> lastStop_{0};
  // Checked starts on their way to the controller; a stop waits for them (one exchange at most)
  // before it takes its number. Never taken with the axis lock held, nor the axis lock under it.
  std::mutex startStopMutex_;
  // Held while the controller's counters are set from the axis's position: a follow's shift and
  // the rezero at the end of a move never interleave (a rezero would fold a fresh shift back).
  std::mutex countersMutex_;
  std::condition_variable startSent_;
  int startsOnTheirWay_ = 0;
  // Starts sent to the controller: counted as begun before the command goes and as sent once it
  // has gone, answered or not; confirmed is the sent count when the last reading the controller
  // answered began (a read that failed confirms nothing).
  unsigned startsBegun_ = 0;
  unsigned startsSent_ = 0;
  unsigned startsConfirmed_ = 0;
  bool paused_ = false;
  StopNumber pausedAt_ = 0;  // the latest stop number when the pause was set (a pause takes one first)
  bool stopRequested_ = false;
  bool continuous_ = false;

  // Run-state flags and read-backs.
  bool backlashFinished_ = true;
  bool moveCompleted_ = true;
  int driverMoving_ = 0;
  int lastKnownMotion_ = 0;  // the motion indicator of the last reading the controller answered
  bool motionEnded_ = false;
  bool backlashPlanned_ = false;
  bool backlashOffsetApplied_ = false;
  double backlashOffset_ = 0.0;
  double backlashAim_ = 0.0;   // the target asked for, beyond which the planned overshoot goes
  double backlashCut_ = -1.0;  // the overshoot the range left the last plan, -1 when it took it whole
  bool backlashMove_ = false;
  bool backlashReleased_ = true;
  bool branchSettlePending_ = false;
  bool releaseDependantsPending_ = false;
  bool startInProgress_ = false;
  bool leftBacklashState_ = false;
  bool stoppedWhilePaused_ = false;
  bool rezeroAfterPause_ = false;  // a motion ended while paused: into range once the pause ends at rest
  bool branchMove_ = false;
  bool halt_ = false;
  bool compensationRunning_ = false;
  bool following_ = false;
  bool startDependentsAfterMove_ = false;
  uint64_t dependantsAskedAt_ = 0;  // the stop number when the move that starts them was asked for
  bool startingDependants_ = false;  // StartDependantsInTurn is under way
  bool moveLoading_ = false;
  bool decelerating_ = false;
  bool reinitialisationRequested_ = false;
  bool calibrationInProgress_ = false;
  bool calibrationDriving_ = false;
  bool calibrationMove_ = false;  // the motion under way began while the calibration run drove the axis
  bool rezeroed_ = false;
  int rezeroSteps_ = 0;
  bool magneticSilence_ = false;
  double savedNormalCurrent_ = 0.0;
  int driverFlags_ = 0;
  int firmwareVersion_ = 0;

  // Poll, range, dependence, compensation, Zalar.
  bool driverInSync_ = false;
  bool reinitNeeded_ = false;
  unsigned stepValuesAsked_ = 0;  // resends asked for,
  unsigned stepValuesSent_ = 0;   // and how many of them the last completed send covered
  bool backlashDone_ = true;
  bool dependantFault_ = false;
  int positionSegment_ = 0;
  int displaySegment_ = 0;
  bool rangeReferenceValid_ = false;
  double savedAcceleration_ = 0.0;
  double savedDeceleration_ = 0.0;
  double savedVelocity_ = 0.0;
  double savedTarget_ = 0.0;
  bool hasSavedParameters_ = false;
  Zelmar::List<CompensationAxis*> compensationAxes_;
  bool compensationMove_ = false;
  double compensationX0_ = 0.0;
  double compensationY0_ = 0.0;
  double compensationTeta0_ = 0.0;
  double simpleThiskness_ = 1.0;
  std::atomic<ObjectZalar*> objectZalar_{nullptr};
  std::atomic<bool> zalarMove_{false};
  std::atomic<double> zalarPoint_[4] = {0.0, 0.0, 0.0, 1.0};
  Zelmar::List<Axis*> zalarAxes_;
  std::atomic<double> lastR1_{0.0};
  std::atomic<double> lastR3_{0.0};
  std::atomic<double> r2Reference_{0.0};
  std::atomic<double> r2Angle_{0.0};

  StatusDecoder statusDecoder_;
  Timer timer_;
};

template <typename F>
void Axis::ForEachDependant(F f) {
  GetConnectedObjectList()->ForEach([&f](Zelmar::Object* member) {
    if (auto* dependant = dynamic_cast<Axis*>(member)) f(dependant);
  });
}

// Dependences cannot form loops (the loader and Manipulator::LinkAxes refuse them); an axis that
// two masters share is still reached once.
template <typename F>
void Axis::ForEachBelow(F f) {
  struct Walk {
    static void Down(Axis* axis, F& f, std::unordered_set<Axis*>& seen) {
      if (!seen.insert(axis).second) return;
      f(axis);
      axis->ForEachDependant([&f, &seen](Axis* dependant) { Down(dependant, f, seen); });
    }
  };
  std::unordered_set<Axis*> seen;
  Walk::Down(this, f, seen);
}
