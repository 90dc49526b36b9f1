#pragma once
// The Zalar page of the axis setup window (the manipulator's): the axes' Zalar roles and rotation
// senses, the pivot point, and the sample centre the live-state timer keeps current.
#include "drivers/manipulator/ui/setup/axis_setup_page.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class TZMDoubleEdit;

class ZalarPage : public AxisSetupPage {
 public:
  ZalarPage(const AxisSetupContext& context, QWidget* parent);

  void Fill() override;
  // The role lists and their senses change in advanced mode only.
  void SetAdvanced(bool on) override;
  void RefreshCenterLabels();

 private:
  void SetRole(int role);
  void CoordinateAccess(int index);
  void SetPointClick(int index);
  void SetCenterClick();
  bool IsPointReachable(double sweep);

  // The pivot point by coordinate index: 1 X, 2 Y, 3 sample thickness (0 unused).
  TZMDoubleEdit* point_[4] = {};
  QCheckBox* cBoxXSetActual = nullptr;
  QCheckBox* cBoxYSetActual = nullptr;
  QLabel* labPosXZalar = nullptr;
  QLabel* labPosYZalar = nullptr;
  QCheckBox* cBoxZalarMove = nullptr;
  QGroupBox* gbZalarAxes = nullptr;
  // By role: 1 X, 2 Y, 3 Z, 4 R1, 5 R2, 6 R3 (0 unused).
  QComboBox* roleList_[7] = {};
  QCheckBox* roleCCW_[7] = {};
  QLabel* labCenterPointX = nullptr;
  QLabel* labCenterPointY = nullptr;
  QLabel* labNewCenterPointX = nullptr;
  QLabel* labNewCenterPointY = nullptr;
};
