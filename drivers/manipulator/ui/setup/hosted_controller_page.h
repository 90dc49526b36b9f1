#pragma once
// The controller page a window shows, borrowed from its driver: the driver stays the page's one
// owner (MotorSetupPages says how it goes). The window lends the page a place while it shows it
// and gives it back (detached from driver and axis, hidden, without a parent) when it shows
// another, and at the latest when this object goes: a member of the hosting window, it goes
// before that window's widgets, so no window ever deletes a controller page.
#include <QPointer>

class Axis;
class MotorDriver;
class MotorSetupPage;
class QWidget;

class HostedControllerPage {
 public:
  // place: the widget with a layout the page shows in.
  explicit HostedControllerPage(QWidget* place) : place_(place) {}
  ~HostedControllerPage() { GiveBack(); }
  HostedControllerPage(const HostedControllerPage&) = delete;
  HostedControllerPage& operator=(const HostedControllerPage&) = delete;

  // Borrows page (a widget) for driver and axis: attached to them and placed, not yet shown. The
  // page borrowed before is given back first. Null for a page that is no widget.
  QWidget* Borrow(MotorSetupPage* page, MotorDriver* driver, Axis* axis);
  // Gives the page back, unless its driver deleted it or another window borrowed it since.
  void GiveBack();
  // The page borrowed now, or null (none, or its driver deleted it).
  MotorSetupPage* Page() const { return widget_ ? page_ : nullptr; }
  QWidget* Widget() const { return widget_; }

 private:
  QWidget* place_;
  QPointer<QWidget> widget_;
  MotorSetupPage* page_ = nullptr;  // the same object as widget_, valid while widget_ is
};
