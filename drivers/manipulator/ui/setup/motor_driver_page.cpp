#include "drivers/manipulator/ui/setup/motor_driver_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/kernel/section_critical.h"
#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/ui/controllers/controller_change.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "platform/dialog_service.h"

using setup_ui::Named;

MotorDriverPage::MotorDriverPage(const AxisSetupContext& context, QWidget* parent)
    : AxisSetupPage(context, "tsMotor", parent) {
  auto* outer = new QVBoxLayout(this);
  gbMotor = Named(setup_ui::Group("Motor", this), "gbMotor");
  auto* column = new QVBoxLayout(gbMotor);
  gbMotorType = Named(setup_ui::Group("", gbMotor), "gbMotorType");
  auto* type = new QHBoxLayout(gbMotorType);
  type->addWidget(new QLabel("Motor Driver Type:", gbMotorType));
  cBoxMotorDriver = Named(new QComboBox(gbMotorType), "cBoxMotorDriver");
  // The motor types by their number: the list index is the driver type.
  FactorMotors types;
  for (int i = 0; i < types.GetTypeNames()->Count(); ++i) cBoxMotorDriver->addItem(setup_ui::Q(types.Get(i)));
  cBoxMotorDriver->setCurrentIndex(-1);
  type->addWidget(cBoxMotorDriver, 1);
  column->addWidget(gbMotorType);
  panelMotorSetup = Named(setup_ui::Group("Select type of Motor", gbMotor), "panelMotorSetup");
  auto* host = new QVBoxLayout(panelMotorSetup);
  labNoMotorPage = Named(new QLabel("No setup page for this motor driver", panelMotorSetup), "labNoMotorPage");
  labNoMotorPage->setAlignment(Qt::AlignCenter);
  host->addWidget(labNoMotorPage);
  column->addWidget(panelMotorSetup, 1);
  outer->addWidget(gbMotor);
  hosted_ = std::make_unique<HostedControllerPage>(panelMotorSetup);
  QObject::connect(cBoxMotorDriver, &QComboBox::activated, this, [this](int index) { MotorDriverChange(index); });
}

MotorDriverPage::~MotorDriverPage() = default;

void MotorDriverPage::Fill() {
  if (Axis* axis = ShownAxis()) ShowHostedPage(axis->GetMotorDriverType());
}

void MotorDriverPage::ApplyMotionLock(bool enabled) {
  EnableChildren({gbMotor, gbMotorType}, enabled);
  // The page's own timers keep running: a disabled widget still gets its timer events.
  if (QWidget* page = hosted_->Widget()) page->setEnabled(enabled);
}

void MotorDriverPage::RefreshHostedPage() {
  if (MotorSetupPage* page = hosted_->Page()) page->ShowValues();
}

void MotorDriverPage::HideHostedPage() { hosted_->GiveBack(); }

void MotorDriverPage::SelectType(int type) {
  selectingType_ = true;
  cBoxMotorDriver->setCurrentIndex(type >= 0 && type < cBoxMotorDriver->count() ? type : -1);
  selectingType_ = false;
}

void MotorDriverPage::ShowHostedPage(int type) {
  SelectType(type);
  hosted_->GiveBack();
  Axis* axis = ShownAxis();
  bool hasDriver = false;
  QWidget* widget = nullptr;
  {
    // A configuration loaded on another thread replaces an axis's driver only within this section,
    // and deletes the one it replaced only after it: the driver read here stays whole until its
    // page is attached to it. From then on the page is the only way to it: the driver's end
    // detaches the page first, waiting for a use of it under way.
    SectionCritical::Scope section;
    MotorDriver* driver = axis != nullptr ? axis->GetMotorDriver() : nullptr;
    hasDriver = driver != nullptr;
    // A driver made off the GUI thread (a host loading a configuration) got no page then.
    if (driver != nullptr && driver->GetSetupForm() == nullptr)
      driver->SetSetupForm(FactorMotors().CreateSetupForm(axis->GetMotorDriverType()));
    if (driver != nullptr) widget = hosted_->Borrow(driver->GetSetupForm(), driver, axis);
  }
  labNoMotorPage->setVisible(widget == nullptr);
  labNoMotorPage->setText(hasDriver ? "No setup page for this motor driver"
                                    : "This axis has no motor driver: choose its type above");
  if (widget == nullptr) return;
  // Within the page's own use of its driver: nothing when the driver went since.
  hosted_->Page()->ShowValues();
  widget->setEnabled(!IsInMotion(*axis));
  widget->show();
}

void MotorDriverPage::MotorDriverChange(int index) {
  Axis* axis = ShownAxis();
  if (axis == nullptr || selectingType_ || index < 0 || index >= FactorMotors::kTypeCount) return;
  // A new driver talks to a controller of its own: not while the one of the axis may be moving or
  // owes a stop, which would then never reach it.
  std::optional<std::string> refusal;
  {
    SectionCritical::Scope section;  // the axis's driver stays whole while it is asked
    if (controller_change::InMotion(*axis))
      refusal = controller_change::RefusalText(*axis, controller_change::kDriverTypeInMotion);
  }
  if (refusal) {
    platform::MessageBox(nullptr, *refusal, "Error", platform::MB_ICONERROR);
    SelectType(axis->GetMotorDriverType());
    return;
  }
  if (MotorSetupPage* page = hosted_->Page()) page->SetMotor(nullptr, nullptr);
  AnsiString error;
  MotorDriver* driver = FactorMotors().CreateMotor(index, &error);
  if (driver == nullptr) {
    // The axis keeps the driver it has: a type that cannot be made replaces nothing.
    platform::MessageBox(nullptr, "The motor driver cannot be changed: " + error, "Error", platform::MB_ICONERROR);
    ShowHostedPage(axis->GetMotorDriverType());
    return;
  }
  hosted_->GiveBack();
  axis->SetMotorDriver(driver, index);
  ShowHostedPage(index);
}
