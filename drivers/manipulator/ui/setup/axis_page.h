#pragma once
// The Axis page of the axis setup window (advanced mode): the axis's velocity, position,
// acceleration and deceleration limits, its gear and currents, and its calibration and stop options.
#include <cstdint>

#include "drivers/manipulator/ui/setup/axis_setup_page.h"

class Axis;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class TZMDoubleEdit;

class AxisPage : public AxisSetupPage {
 public:
  AxisPage(const AxisSetupContext& context, QWidget* parent);

  void Fill() override;
  void ApplyMotionLock(bool enabled) override;
  // The shorter-road option shows for rotary axes only.
  void ShowAxisKind();
  // The widest position window the shown axis's counter spans, with the gear now entered.
  int64_t CounterRange() const;

 private:
  // One end of a min/max pair (velocity, acceleration, deceleration): the entry is held on its side
  // of the other end, the axis takes it, and the other end's bound follows. Needs a shown axis.
  struct LimitEnd {
    TZMDoubleEdit* edit;
    TZMDoubleEdit* other;
    bool upper;
    void (Axis::*store)(double);
    bool velocity;
  };
  double EnterLimit(const LimitEnd& end);
  // A position whose step count the controller cannot hold at the gear entered is refused with a
  // message; the edit shows the stored value again. True then.
  bool RefusePosition(TZMDoubleEdit* edit, const char* what, double stored);
  // Position Max is held above Position Min by the gap and within the counter's reach from it;
  // Position Min below Position Max and within the reach from it. Each entry is moved there.
  void PositionMaxAccess();
  void PositionMinAccess();
  void GearAccess();

  QGroupBox* gbVelocity = nullptr;
  TZMDoubleEdit* deVelocityMax = nullptr;
  TZMDoubleEdit* deVelocityMin = nullptr;
  TZMDoubleEdit* deCalibrationVelocity = nullptr;
  QLabel* labVelocityMaxUnit = nullptr;
  QLabel* labVelocityMinUnit = nullptr;
  QLabel* labCalibrationVelocityUnit = nullptr;
  QGroupBox* gbPosition = nullptr;
  TZMDoubleEdit* dePositionMax = nullptr;
  TZMDoubleEdit* dePositionMin = nullptr;
  TZMDoubleEdit* deDeltaPos = nullptr;
  QLabel* labPositionMaxUnit = nullptr;
  QLabel* labPositionMinUnit = nullptr;
  QLabel* labDeltaPosUnit = nullptr;
  QGroupBox* gbGear = nullptr;
  TZMDoubleEdit* deGear = nullptr;
  QLabel* labGearUnit = nullptr;
  QGroupBox* gbAcceleration = nullptr;
  TZMDoubleEdit* deAccelerationMax = nullptr;
  TZMDoubleEdit* deAccelerationMin = nullptr;
  QLabel* labAccelerationMaxUnit = nullptr;
  QLabel* labAccelerationMinUnit = nullptr;
  QGroupBox* gbDeceleration = nullptr;
  TZMDoubleEdit* deDecelerationMax = nullptr;
  TZMDoubleEdit* deDecelerationMin = nullptr;
  QLabel* labDecelerationMaxUnit = nullptr;
  QLabel* labDecelerationMinUnit = nullptr;
  QGroupBox* gbCurrent = nullptr;
  TZMDoubleEdit* deCurrentNorMax = nullptr;
  TZMDoubleEdit* deCurrentMotionMax = nullptr;
  QGroupBox* gbAccessOption = nullptr;
  QRadioButton* rbCalibration[4] = {};  // by calibration type: None, Standard, Base, Dock
  QLabel* labShorterRoad = nullptr;
  QCheckBox* cBoxShorterRoad = nullptr;
  QCheckBox* cBoxStopDcc = nullptr;
  QGroupBox* gbOption = nullptr;
  QCheckBox* cBoxDiscalibrated = nullptr;
  QCheckBox* cBoxControlRange = nullptr;
};
