#pragma once
// One axis's row of the calibration window: start its automatic calibration, declare the present
// position to be a typed calibration position, clear a driver error, and choose whether automatic
// calibrations end with a manual correction.
#include <memory>

#include "platform/vcl_form.h"

class Axis;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class TZMDoubleEdit;

class TAxisCalibrationForm : public platform::VclForm {
 public:
  explicit TAxisCalibrationForm(QWidget* parent = nullptr);

  void SetAxis(Axis* axis);
  // The axis, or null once it started to go (its life token expired).
  Axis* GetAxis() const { return axisLife_.expired() ? nullptr : axis_; }
  double GetCalibrationPosition() const { return calibrationPosition_; }

  void dePositionAccess();
  void cBoxUserConfigCalibClick();
  void btnAutoClick();
  void btnSetClick();
  void btnClearClick();
  // One refresh (every 300 ms).
  void TimerTimer();

  QGroupBox* gboxAxisName = nullptr;
  QLabel* lbPosition = nullptr;
  TZMDoubleEdit* dePosition = nullptr;
  QLabel* lbUnit = nullptr;
  QPushButton* btnSet = nullptr;
  QPushButton* btnAuto = nullptr;
  QPushButton* btnClear = nullptr;
  QCheckBox* cBoxUserConfigCalib = nullptr;
  QTimer* Timer = nullptr;

  static constexpr const char* kCalibrationRunning =
      "It isn't possible to set counter position until auto-calibration process wont be finished";
  static constexpr const char* kSetFailed =
      "Failed to set calibration position. Possible reasons are lack of communication or state \"After hardware "
      "reset\" of driver";

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ApplyPositionRange();

  Axis* axis_ = nullptr;
  // Expires when the axis starts to go: the row's timer may fire while the setup window deletes
  // axes (the deletion serves events), before the window rebuilds its rows.
  std::weak_ptr<const void> axisLife_;
  double calibrationPosition_ = 0.0;
};
