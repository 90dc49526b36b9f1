#pragma once
// The controller status codes an axis reads from its motor driver, named once, and the one
// classification of them that the move panels and the outside interfaces read.
#include "include/kinetra.h"

namespace DriverStatus {

enum Code : int {
  kAwaitsUnlock = -95,  // the controller takes no move until it is sent its unlock
  kMoving = 0,
  kFinished = 1,
  kError = 2,
  kAfterReset = 3,
  kNoCommunication = 4,
  kMotionBreak = 5,
  kOutsideRange = 6,
  kBackwardSwitchReached = 66,
  kForwardSwitchReached = 70,
  kStop = 72,
  kStopByCommand = 75,
  kOnBackwardSwitch = 98,
  kOnForwardSwitch = 102,
  kHardwareError = 160,
  kWrongBackwardSwitch = 161,
  kWrongForwardSwitch = 162,
  kBothSwitches = 163,
  kMechanicalProblem = 174,
  kChipSelectLocked = 175,
};

// What a code says about the axis's controller.
enum class Class {
  kOther,            // moving, finished, stop and codes without a meaning of their own
  kFault,            // an error: the axis cannot go on
  kReset,            // the controller restarted
  kNoCommunication,  // no answer from the controller
  kProtection,       // the motion was broken off by the protection
  kSwitchReached,    // a limit switch was reached during the move
  kOnSwitch,         // the axis stands on a limit switch
  kLocked,           // the chip select is locked
};

constexpr Class Classify(int code) {
  switch (code) {
    case kError: case kOutsideRange: case kHardwareError: case kWrongBackwardSwitch: case kWrongForwardSwitch:
    case kBothSwitches: case kMechanicalProblem:
      return Class::kFault;
    case kAfterReset: return Class::kReset;
    case kNoCommunication: return Class::kNoCommunication;
    case kMotionBreak: return Class::kProtection;
    case kBackwardSwitchReached: case kForwardSwitchReached: return Class::kSwitchReached;
    case kOnBackwardSwitch: case kOnForwardSwitch: return Class::kOnSwitch;
    case kChipSelectLocked: return Class::kLocked;
    default: return Class::kOther;
  }
}

// An error, a reset or a lost line: a controller out of service. The poll sends it no settings
// until its status changes, and the range error never covers these.
constexpr bool IsOutOfService(int code) { return code == kError || code == kAfterReset || code == kNoCommunication; }

// A fault the controller reports. The range error, the other fault, is the axis's own: the poll
// sets it while the position lies outside the axis's range, which a calibration drive and a
// dependant following its master may pass through with their controllers well.
constexpr bool IsControllerFault(int code) { return Classify(code) == Class::kFault && code != kOutsideRange; }

// A dependant's status that ends its master's calibration. Where this differs from Classify, the
// rule the runs have always gone by is kept: a controller fault (not the range error, above), a
// reset, a lost line, or the dependant standing on a switch; not a switch reached and backed off
// from (kBackwardSwitchReached, kForwardSwitchReached: the dependant stands clear of it), a
// protection break, nor a locked chip select (that one ends a run only on the calibrated axis).
constexpr bool IsDependantFault(int code) {
  switch (Classify(code)) {
    case Class::kFault: return IsControllerFault(code);
    case Class::kReset: case Class::kNoCommunication: case Class::kOnSwitch: return true;
    default: return false;
  }
}

// A status of the calibrated axis itself that ends a stepper calibration: a controller fault, a
// reset, a lost line or a locked chip select. The switches are what the run drives to; whether a
// stop counts is the run's to say.
constexpr bool EndsCalibration(int code) {
  switch (Classify(code)) {
    case Class::kFault: return IsControllerFault(code);
    case Class::kReset: case Class::kNoCommunication: case Class::kLocked: return true;
    default: return false;
  }
}

}  // namespace DriverStatus

// The codes a servo amplifier reports (MotorDriver::ReadServoStatus; 0 for other drivers).
namespace ServoStatus {

enum Code : int {
  kMovableError = 3,  // the one error number under which an axis in error is still sent a move
  kWarning144 = 144,
  kServoOff = 152,  // a start refused while the servo is off
  kWarning153 = 153,
};

// Codes under which an axis in error is no failure of the manipulator and may still be calibrated.
constexpr bool IsTolerable(int code) { return code == kWarning144 || code == kServoOff || code == kWarning153; }

}  // namespace ServoStatus

// The status codes the outside interfaces answer with: the public header's numbers.
namespace OutsideStatus {

// One axis, as the object interface reports it.
enum Axis : int {
  kAxisOther = KINETRA_AXIS_OTHER,
  kAxisIdle = KINETRA_AXIS_AT_REST,
  kAxisMoving = KINETRA_AXIS_MOVING,
  kAxisLimit = KINETRA_AXIS_LIMIT,  // protection, a limit switch, or the chip select locked
  kAxisFault = KINETRA_AXIS_FAULT,  // an error, or the controller restarted
  kAxisNoCommunication = KINETRA_AXIS_NO_COMMUNICATION,
};

// The whole manipulator, as the exported functions report it.
enum Manipulator : int {
  kMoving = KINETRA_STATUS_MOVING,
  kAtRest = KINETRA_STATUS_AT_REST,
  kAxisStopped = KINETRA_STATUS_AXIS_STOPPED,  // more axes stopped than the move left standing
  kNotReady = KINETRA_STATUS_NOT_READY,        // no manipulator, or a state other than moving or at rest
  kNoCommunication = KINETRA_STATUS_NO_COMMUNICATION,
};

}  // namespace OutsideStatus
