#pragma once
// The Motor page of the axis setup window (advanced mode): the type of the shown axis's motor
// driver, and the driver's own controller page hosted below it. The controller pages belong to
// their drivers; this page only borrows the shown one.
#include <memory>

#include "drivers/manipulator/ui/setup/axis_setup_page.h"
#include "drivers/manipulator/ui/setup/hosted_controller_page.h"

class MotorSetupPage;
class QComboBox;
class QGroupBox;
class QLabel;

class MotorDriverPage : public AxisSetupPage {
 public:
  MotorDriverPage(const AxisSetupContext& context, QWidget* parent);
  ~MotorDriverPage() override;

  // Selects the axis's driver type and hosts its controller page.
  void Fill() override;
  void ApplyMotionLock(bool enabled) override;
  // The hosted controller page shows the driver's values again.
  void RefreshHostedPage();
  // The hosted controller page lets go of its driver and axis (before the shown axis changes).
  void HideHostedPage();

 private:
  // Selects driver type in the list (the page's own selection, not the user's choice).
  void SelectType(int type);
  // Selects driver type in the list and hosts the axis's controller page.
  void ShowHostedPage(int type);
  void MotorDriverChange(int index);

  QGroupBox* gbMotor = nullptr;
  QGroupBox* gbMotorType = nullptr;
  QComboBox* cBoxMotorDriver = nullptr;
  QGroupBox* panelMotorSetup = nullptr;
  QLabel* labNoMotorPage = nullptr;
  // Only the user's choice replaces the driver; the page's own selection does not.
  bool selectingType_ = false;
  // The controller page shown now, given back before this page's widgets go.
  std::unique_ptr<HostedControllerPage> hosted_;
};
