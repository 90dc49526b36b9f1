#pragma once
// Calibration of a servo axis behind a PLC: the PLC program drives the axis onto its reference
// switch (servo mode 4) and reports through the driver flags; the FX3U strategy then moves the
// axis to the distance from the reference itself, the Q-series PLC does it on its own.
#include <functional>

#include "drivers/manipulator/core/calibration/auto_calibration.h"

class MotorDriver;

class CalibrationServo : public AutoCalibration {
 public:
  // Time-outs in seconds of the reference drive and of the move to the distance.
  int GetDriveTimeOut() const { return driveTimeOut_; }
  int GetDistanceTimeOut() const { return distanceTimeOut_; }

 protected:
  CalibrationServo(int driveTimeOut, int distanceTimeOut) : driveTimeOut_(driveTimeOut), distanceTimeOut_(distanceTimeOut) {}

  // Servo mode 4 with the distance, the speed and the drive velocity in steps: 0, or -1.
  int PrepareServo(double distance);
  // The standard run, or the user run when the axis's user configuration is set, with the
  // velocity and the in-progress flag around it.
  void RunChosen(Axis* axis);
  // The user sets the calibration position by hand after the reference drive.
  void UserRun(Axis* axis);
  virtual void StandardRun(Axis* axis) = 0;
  // 0 at the reference, -1 or -2 as the strategy reports its failures.
  virtual int DriveToReference(int timeOutSeconds) = 0;
  // DriveToReference; an axis whose drive failed or timed out is stopped, so no message is left
  // behind an axis that still drives.
  int ReferenceDrive(Axis* axis, int timeOutSeconds);
  // One move of the run (started and waited for by move), the axis marked as driven by the run
  // meanwhile; move's result.
  static int Driving(Axis* axis, const std::function<int()>& move);
  // A run that failed, or was stopped, leaves the axis stopped and not calibrated.
  void Failed(Axis* axis);
  // Whether the user run also zeroes the controller's counter (FX3U).
  virtual bool ZeroesCounter() const = 0;
  int driveTimeOut_;
  int distanceTimeOut_;
};

class CalibrationServoFX : public CalibrationServo {
 public:
  CalibrationServoFX() : CalibrationServo(240, 240) {}
  void Run(int mode) override;
  void ReportStopped(Axis* axis) override;

 private:
  void StandardRun(Axis* axis) override;
  int DriveToReference(int timeOutSeconds) override;
  bool ZeroesCounter() const override { return true; }
  int MoveToDistance(double distance, int timeOutSeconds);
  // The axis is in error or stopped, or on a wrong limit switch.
  bool Broken(Axis* axis);
};

class CalibrationServoQ : public CalibrationServo {
 public:
  CalibrationServoQ() : CalibrationServo(600, 600) {}
  void Run(int mode) override;
  void ReportStopped(Axis* axis) override;

 private:
  void StandardRun(Axis* axis) override;
  int DriveToReference(int timeOutSeconds) override;
  bool ZeroesCounter() const override { return false; }
};
