/*
 * Lends a controller page to the window by reparenting its widget, and uses that parent afterwards
 * to tell whether the page is still here to be given back.
 */
#include "drivers/manipulator/ui/setup/hosted_controller_page.h"

#include <QLayout>
#include <QWidget>

#include "drivers/manipulator/core/motors/motor_setup_form_ptr.h"

QWidget* HostedControllerPage::Borrow(MotorSetupPage* page, MotorDriver* driver, Axis* axis) {
  GiveBack();
  auto* widget = dynamic_cast<QWidget*>(page);
  if (widget == nullptr) return nullptr;
  page->SetMotor(driver, axis);
  widget->setParent(place_, Qt::Widget);
  place_->layout()->addWidget(widget);
  widget_ = widget;
  page_ = page;
  return widget;
}

void HostedControllerPage::GiveBack() {
  QWidget* widget = widget_;
  MotorSetupPage* page = page_;
  // Both members are cleared before any call on the page, so a repeated GiveBack finds nothing to
  // do.
  widget_ = nullptr;
  page_ = nullptr;
  if (widget == nullptr || widget->parentWidget() != place_) return;
  widget->hide();
  page->SetMotor(nullptr, nullptr);
  widget->setParent(nullptr);
}
