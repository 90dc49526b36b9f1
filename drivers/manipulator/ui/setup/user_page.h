#pragma once
// The User page of the axis setup window: the axis's default velocities, its backlash offsets and
// the message shown before it moves. The flags and the message are guarded by the access code.
#include <vector>

#include "drivers/manipulator/ui/setup/axis_setup_page.h"

class PasswordGate;
class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class TZMDoubleEdit;

class UserPage : public AxisSetupPage {
 public:
  UserPage(const AxisSetupContext& context, QWidget* parent);

  void Fill() override;
  void ApplyMotionLock(bool enabled) override;
  void SetAdvanced(bool on) override;
  // The velocity edits stay within the axis's velocity limits.
  void BoundVelocity(bool upper, double bound);
  // The message closes for editing until Modify is ticked again.
  void CloseMessageEditing();

 private:
  void VelocityAccess();
  void VelocityCalibrationAccess();
  void BLSCalibrationAccess();
  void BacklashListSelect();
  void BacklashAccess();
  void SetGuardedFlag(QAbstractButton* box, bool on);
  void MessageChanged();
  void ModifyClick(bool checked);

  QGroupBox* gbDefaults = nullptr;
  TZMDoubleEdit* deVelocity = nullptr;
  TZMDoubleEdit* deVelocityCalibration = nullptr;
  TZMDoubleEdit* ieBLSCalibration = nullptr;
  QLabel* labVelocityUnit = nullptr;
  QLabel* labVelocityCalibrationUnit = nullptr;
  QLabel* labBLSCalibrationUnit = nullptr;
  QCheckBox* cBoxInformNoLS = nullptr;
  QCheckBox* cBoxConfigCalib = nullptr;
  QGroupBox* gbBacklash = nullptr;
  QListWidget* lvBacklashList = nullptr;
  QLabel* labBacklashType = nullptr;
  TZMDoubleEdit* deBacklash = nullptr;
  QLabel* labBacklashUnit = nullptr;
  QGroupBox* gbMessage = nullptr;
  QPlainTextEdit* msgMove = nullptr;
  QCheckBox* cBoxShowMessage = nullptr;
  QCheckBox* cBoxModify = nullptr;
  PasswordGate* guardedFlags_ = nullptr;
  // Widgets shown only in advanced mode.
  std::vector<QWidget*> advancedOnly_;
};
