#include "drivers/manipulator/ui/setup/taxissetupform.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/ui/panelmoveframework.h"
#include "drivers/manipulator/ui/setup/setup_pages.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "drivers/manipulator/ui/tpassworddlg.h"
#include "platform/dialog_service.h"

using setup_ui::Q;

namespace {

bool IsMovingState(int s) { return s == Axis::kMoving || s == Axis::kBacklashMoving || s == Axis::kBacklashPending; }

// A page shows on the visible control by moving there (appended at its end); one there already
// keeps its place.
void MovePage(QWidget* sheet, const QString& caption, QTabWidget* to, QTabWidget* from) {
  if (to->indexOf(sheet) >= 0) return;
  const int at = from->indexOf(sheet);
  if (at >= 0) from->removeTab(at);
  to->addTab(sheet, caption);
}

}  // namespace

TAxisSetupForm::TAxisSetupForm(QWidget* owner) : VclForm(owner) {
  setWindowFlags(owner != nullptr ? Qt::Widget : Qt::FramelessWindowHint);
  SetCaption("Axis Setup");
  PasswordDlg = new TPasswordDlg(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  pcSetup = new QTabWidget(this);
  column->addWidget(pcSetup);
  pcHide = new QTabWidget(this);
  pcHide->setVisible(false);
  for (QWidget** sheet : {&tsUser, &tsAxis, &tsMotor, &tsDependency, &tsCompensation, &tsZalar, &tsServer}) {
    *sheet = new QWidget(pcHide);
  }
  pcHide->addTab(tsUser, "User");
  pcHide->addTab(tsAxis, "Axis");
  pcHide->addTab(tsMotor, "Motor");
  pcHide->addTab(tsDependency, "Dependence");
  pcHide->addTab(tsCompensation, "Compensation");
  pcHide->addTab(tsZalar, "Zalar");
  pcHide->addTab(tsServer, "TCP");
  BuildUserPage();
  BuildAxisPage();
  BuildMotorPage();
  BuildDependencePage();
  BuildCompensationPage();
  BuildZalarPage();
  BuildServerPage();

  // The motor types by their number: the list index is the driver type.
  cBoxMotorDriver->clear();
  FactorMotors types;
  for (int i = 0; i < types.GetTypeNames()->Count(); ++i) cBoxMotorDriver->addItem(Q(types.Get(i)));
  cBoxMotorDriver->setCurrentIndex(-1);

  SetAdvanced(false);
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  QObject::connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

TAxisSetupForm::~TAxisSetupForm() {
  Timer1->stop();
  // The controller pages belong to their drivers and outlive this window; they let go of the axis
  // shown, which may go before them.
  for (QWidget* child : panelMotorSetup->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (auto* page = dynamic_cast<MotorSetupPage*>(child)) {
      page->SetMotor(nullptr, nullptr);
      child->setParent(nullptr);
    }
  }
}

// --- what the manipulator setup window drives ---

void TAxisSetupForm::SetAxis(Axis* axis) {
  if (axis != axis_) HideMotorPage();
  axis_ = axis;
  const bool linear = dynamic_cast<LinearAxis*>(axis) != nullptr;
  labShorterRoad->setVisible(!linear);
  cBoxShorterRoad->setVisible(!linear);
  Refresh();
}

void TAxisSetupForm::SetManipulator(Manipulator* manipulator) {
  manipulator_ = manipulator;
  LoadCompensationConfigs();
}

void TAxisSetupForm::SetAxes(Zelmar::Set<Zelmar::Object*>* axes) {
  axes_ = axes;
  Refresh();
}

void TAxisSetupForm::SetAdvanced(bool on) {
  advanced_ = on;
  ArrangePages();
  for (QWidget* w : advancedOnly_) w->setVisible(on);
  for (QWidget* w : gbZalarAxes->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(on);
}

void TAxisSetupForm::ShowForManipulator() {
  manipulatorMode_ = true;
  ArrangePages();
  Show();
}

void TAxisSetupForm::ShowForAxis() {
  manipulatorMode_ = false;
  ArrangePages();
  msgMove->setEnabled(false);
  cBoxModify->setChecked(false);
  Show();
}

void TAxisSetupForm::ArrangePages() {
  const bool serverRunning = manipulator_ != nullptr && manipulator_->IsServerRunning();
  const std::vector<SetupPages::Page> shown = SetupPages::Shown(manipulatorMode_, advanced_, serverRunning);
  struct Sheet {
    SetupPages::Page page;
    QWidget* widget;
    const char* caption;
  };
  const Sheet sheets[] = {{SetupPages::kUser, tsUser, "User"},
                          {SetupPages::kAxis, tsAxis, "Axis"},
                          {SetupPages::kMotor, tsMotor, "Motor"},
                          {SetupPages::kDependence, tsDependency, "Dependence"},
                          {SetupPages::kCompensation, tsCompensation, "Compensation"},
                          {SetupPages::kZalar, tsZalar, "Zalar"},
                          {SetupPages::kServer, tsServer, "TCP"}};
  auto isShown = [&shown](SetupPages::Page p) { return std::find(shown.begin(), shown.end(), p) != shown.end(); };
  for (const Sheet& s : sheets)
    if (!isShown(s.page)) MovePage(s.widget, s.caption, pcHide, pcSetup);
  for (SetupPages::Page p : shown)
    for (const Sheet& s : sheets)
      if (s.page == p) MovePage(s.widget, s.caption, pcSetup, pcHide);
}

void TAxisSetupForm::Refresh() {
  if (manipulator_ != nullptr) SetCompensationMode(manipulator_->GetModeCompensation());
  if (axis_ != nullptr) {
    FillUserPage();
    FillAxisPage();
    FillDependencePage();
  }
  FillCompensationPage();
  FillZalarPage();
  FillServerPage();
  if (MotorSetupPage* page = CurrentMotorPage()) page->ShowValues();
  ClearLimitSwitchDistances();
}

void TAxisSetupForm::ClearLimitSwitchDistances() {
  if (axis_ == nullptr || !(axis_->HasDependants() || axis_->HasMasters())) return;
  const int state = axis_->GetState();
  MotorDriver* driver = axis_->GetMotorDriver();
  if (state == Axis::kError || state == Axis::kNoCommunication || state == Axis::kLocked || driver == nullptr) return;
  int failures = 0;
  if (axis_->GetBLSDistance() != 0.0 && driver->SetDistanceBLS(0) != MotorDriver::kDone) ++failures;
  if (axis_->GetFLSDistance() != 0.0 && driver->SetDistanceFLS(0) != MotorDriver::kDone) ++failures;
  if (failures > 0) return;  // tried again at the next refresh
  axis_->SetBLSDistance(0.0);
  axis_->SetFLSDistance(0.0);
}

// --- the timer ---

void TAxisSetupForm::Timer1Timer() {
  if (manipulator_ == nullptr) return;
  {
    QSignalBlocker quiet(chBoxCompensation);
    chBoxCompensation->setChecked(manipulator_->GetMoveCompensation());
  }
  const bool complete = manipulator_->IsCompensationComplete();
  cBoxCompensationMode->setEnabled(complete);
  labNotConfigured->setVisible(!complete);
  ApplyCompensationGroups(complete && compensationMode_);

  const bool moving = axis_ != nullptr && IsMovingState(axis_->GetState());
  if (editingEnabled_ != !moving) {
    ApplyMotionLock(!moving);
    editingEnabled_ = !moving;
  }
  RefreshCenterLabels();
}

void TAxisSetupForm::ApplyMotionLock(bool enabled) {
  for (QGroupBox* group : {gbDefaults, gbBacklash, gbMotor, gbVelocity, gbAccessOption, gbPosition, gbGear,
                           gbAcceleration, gbDeceleration, gbDependence, gbConfigureAxes, gbMotorType})
    for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(enabled);
  // The page's own timers keep running: a disabled widget still gets its timer events.
  if (shownPageWidget_) shownPageWidget_->setEnabled(enabled);
}

// --- the Motor page ---

void TAxisSetupForm::BuildMotorPage() {
  auto* outer = new QVBoxLayout(tsMotor);
  gbMotor = setup_ui::Group("Motor", tsMotor);
  auto* column = new QVBoxLayout(gbMotor);
  gbMotorType = setup_ui::Group("", gbMotor);
  auto* type = new QHBoxLayout(gbMotorType);
  type->addWidget(new QLabel("Motor Driver Type:", gbMotorType));
  cBoxMotorDriver = new QComboBox(gbMotorType);
  cBoxMotorDriver->addItems({"QSD", "Nanotec", "Servo"});
  type->addWidget(cBoxMotorDriver, 1);
  column->addWidget(gbMotorType);
  panelMotorSetup = setup_ui::Group("Select type of Motor", gbMotor);
  auto* host = new QVBoxLayout(panelMotorSetup);
  labNoMotorPage = new QLabel("No setup page for this motor driver", panelMotorSetup);
  labNoMotorPage->setAlignment(Qt::AlignCenter);
  host->addWidget(labNoMotorPage);
  column->addWidget(panelMotorSetup, 1);
  outer->addWidget(gbMotor);
  // Only the user's choice replaces the driver; the window's own selection does not.
  QObject::connect(cBoxMotorDriver, &QComboBox::activated, this, [this](int index) { cBoxMotorDriverChange(index); });
}

MotorSetupPage* TAxisSetupForm::CurrentMotorPage() {
  MotorDriver* driver = axis_ != nullptr ? axis_->GetMotorDriver() : nullptr;
  return driver != nullptr ? driver->GetSetupForm() : nullptr;
}

void TAxisSetupForm::HideMotorPage() {
  // A hidden page lets go of its driver and axis: only the page shown refreshes them.
  auto hide = [](QWidget* widget) {
    if (widget == nullptr) return;
    widget->hide();
    if (auto* page = dynamic_cast<MotorSetupPage*>(widget)) page->SetMotor(nullptr, nullptr);
  };
  hide(shownPageWidget_);
  shownPageWidget_ = nullptr;
  hide(dynamic_cast<QWidget*>(CurrentMotorPage()));
}

void TAxisSetupForm::ShowMotorPage(int type) {
  motorTypeGuard_ = false;
  cBoxMotorDriver->setCurrentIndex(type >= 0 && type < cBoxMotorDriver->count() ? type : -1);
  motorTypeGuard_ = true;
  HideMotorPage();
  MotorDriver* driver = axis_ != nullptr ? axis_->GetMotorDriver() : nullptr;
  // A driver made off the GUI thread (a host loading a configuration) got no page then.
  if (driver != nullptr && driver->GetSetupForm() == nullptr) driver->SetSetupForm(FactorMotors().CreateSetupForm(type));
  MotorSetupPage* page = CurrentMotorPage();
  auto* widget = dynamic_cast<QWidget*>(page);
  labNoMotorPage->setVisible(widget == nullptr);
  labNoMotorPage->setText(driver == nullptr ? "This axis has no motor driver: choose its type above"
                                            : "No setup page for this motor driver");
  if (widget == nullptr) return;
  page->SetMotor(driver, axis_);
  if (widget->parentWidget() != panelMotorSetup) {
    widget->setParent(panelMotorSetup, Qt::Widget);
    panelMotorSetup->layout()->addWidget(widget);
  }
  page->ShowValues();
  widget->setEnabled(!IsMovingState(axis_->GetState()));
  widget->show();
  shownPageWidget_ = widget;
}

void TAxisSetupForm::cBoxMotorDriverChange(int index) {
  if (axis_ == nullptr || !motorTypeGuard_ || index < 0 || index >= FactorMotors::kTypeCount) return;
  if (MotorSetupPage* page = CurrentMotorPage()) page->SetMotor(nullptr, nullptr);
  AnsiString error;
  MotorDriver* driver = FactorMotors().CreateMotor(index, &error);
  if (driver == nullptr) {
    // The axis keeps the driver it has: a type that cannot be made replaces nothing.
    platform::MessageBox(nullptr, "The motor driver cannot be changed: " + error, "Error", platform::MB_ICONERROR);
    ShowMotorPage(axis_->GetMotorDriverType());
    return;
  }
  HideMotorPage();
  axis_->SetMotorDriver(driver, index);
  ShowMotorPage(index);
}

// --- observers and the panels ---

void TAxisSetupForm::NotifyRefreshSetup() {
  Parameters p;
  p.Code = Parameters::kRefreshSetup;
  Notify(p);
}

void TAxisSetupForm::UpdateLimitsOfPanels() {
  if (panels_ != nullptr) panels_->UpdateLimitsAll();
}
