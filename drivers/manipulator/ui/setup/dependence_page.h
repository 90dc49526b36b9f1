#pragma once
// The Dependence page of the axis setup window (advanced mode): the shown axis's dependants, the
// axes that may become its dependants (never one that would close a loop), and its follow factor.
#include "drivers/manipulator/ui/setup/axis_setup_page.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class TZMDoubleEdit;

class DependencePage : public AxisSetupPage {
 public:
  DependencePage(const AxisSetupContext& context, QWidget* parent);

  void Fill() override;
  void ApplyMotionLock(bool enabled) override;

 private:
  void FillLists();
  void SetDependClick();
  void RemoveDependClick();

  QGroupBox* gbDependence = nullptr;
  QListWidget* lvAxisDependence = nullptr;
  QListWidget* lvAxis = nullptr;
  QPushButton* btnSetDepend = nullptr;
  QPushButton* btnRemoveDepend = nullptr;
  QLabel* labFactor = nullptr;
  TZMDoubleEdit* deFactor = nullptr;
};
