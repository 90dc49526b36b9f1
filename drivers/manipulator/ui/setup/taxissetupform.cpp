/*
 * Keeps seven setup pages in two tab controls, one visible and one hidden, and moves pages between
 * them as the mode, the advanced flag and the request server's state require. The pages share one
 * context holding the axis, the manipulator and the callbacks through which one page reaches
 * another. The setters change that context first and then refill the pages that depend on it. A
 * timer follows the manipulator between refills and locks editing while the shown axis moves.
 */
#include "drivers/manipulator/ui/setup/taxissetupform.h"

#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/setup/axis_page.h"
#include "drivers/manipulator/ui/setup/compensation_page.h"
#include "drivers/manipulator/ui/setup/dependence_page.h"
#include "drivers/manipulator/ui/setup/motor_driver_page.h"
#include "drivers/manipulator/ui/setup/server_page.h"
#include "drivers/manipulator/ui/setup/setup_pages.h"
#include "drivers/manipulator/ui/setup/user_page.h"
#include "drivers/manipulator/ui/setup/zalar_page.h"
#include "drivers/manipulator/ui/tpassworddlg.h"

namespace {

// A page shows on the visible control by moving there (appended at its end); one there already
// keeps its place.
void MovePage(QWidget* sheet, const QString& caption, QTabWidget* to, QTabWidget* from) {
  if (to->indexOf(sheet) >= 0) return;
  const int at = from->indexOf(sheet);
  // removeTab takes the page out without deleting it, so its controls and their contents survive
  // the move.
  if (at >= 0) from->removeTab(at);
  to->addTab(sheet, caption);
}

// The tab captions by page, in SetupPages order.
const char* const kCaptions[SetupPages::kPageCount] = {"User",         "Axis",  "Motor", "Dependence",
                                                       "Compensation", "Zalar", "TCP"};

}  // namespace

TAxisSetupForm::TAxisSetupForm(QWidget* owner) : VclForm(owner) {
  setWindowFlags(owner != nullptr ? Qt::Widget : Qt::FramelessWindowHint);
  SetCaption("Axis Setup");
  context_.password = new TPasswordDlg(this);
  // The context is complete before the first page is constructed with it. The callbacks reach
  // pages through this window's members, which are still null here, so they must not be called
  // until pages_ has been filled.
  context_.treeChanged = [this] { NotifyRefreshSetup(); };
  context_.velocityBoundChanged = [this](bool upper, double bound) { user_->BoundVelocity(upper, bound); };
  context_.positionBoundChanged = [this](bool upper, double bound) {
    compensation_->BoundEditsOfShownAxis(upper, bound);
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  pcSetup = new QTabWidget(this);
  pcSetup->setObjectName("pcSetup");
  column->addWidget(pcSetup);
  pcHide = new QTabWidget(this);
  pcHide->setObjectName("pcHide");
  pcHide->setVisible(false);
  // In SetupPages order: pages_[SetupPages::kUser] is the User page.
  pages_ = {user_ = new UserPage(context_, pcHide),
            axisPage_ = new AxisPage(context_, pcHide),
            motor_ = new MotorDriverPage(context_, pcHide),
            dependence_ = new DependencePage(context_, pcHide),
            compensation_ = new CompensationPage(context_, pcHide),
            zalar_ = new ZalarPage(context_, pcHide),
            server_ = new ServerPage(context_, pcHide)};
  for (int p = 0; p < SetupPages::kPageCount; ++p) pcHide->addTab(pages_[p], kCaptions[p]);

  // Besides setting the flag this arranges the pages for the first time: they all start on pcHide,
  // and the User page moves to pcSetup here.
  SetAdvanced(false);
  liveStateTimer_ = new QTimer(this);
  liveStateTimer_->setObjectName("liveStateTimer");
  liveStateTimer_->setInterval(kLiveStatePeriodMs);
  QObject::connect(liveStateTimer_, &QTimer::timeout, this, [this] { FollowLiveState(); });
  liveStateTimer_->start();
}

TAxisSetupForm::~TAxisSetupForm() {
  // Stopped first, so that no tick reaches pages that are being deleted.
  liveStateTimer_->stop();
  // The pages go first, while the context they share (a member, gone before the base deletes
  // children) and this window are whole. No controller page is among them: the Motor page gives
  // the one it shows back to its driver as it goes.
  delete pcSetup;
  delete pcHide;
  pages_.clear();
}

// --- what the manipulator setup window drives ---

void TAxisSetupForm::SetAxis(Axis* axis) {
  // The hosted controller page is put away while the context still names the old axis. Setting the
  // same axis again leaves it in place and just refills the pages.
  if (axis != context_.axis) motor_->HideHostedPage();
  context_.axis = axis;
  axisPage_->ShowAxisKind();
  Refresh();
}

void TAxisSetupForm::SetManipulator(Manipulator* manipulator) {
  context_.manipulator = manipulator;
  compensation_->LoadConfigs();
}

void TAxisSetupForm::SetAxes(Zelmar::Set<Zelmar::Object*>* axes) {
  context_.axes = axes;
  Refresh();
}

void TAxisSetupForm::SetAdvanced(bool on) {
  advanced_ = on;
  ArrangePages();
  for (AxisSetupPage* page : pages_) page->SetAdvanced(on);
}

void TAxisSetupForm::ShowForManipulator() {
  manipulatorMode_ = true;
  ArrangePages();
  Show();
}

void TAxisSetupForm::ShowForAxis() {
  manipulatorMode_ = false;
  ArrangePages();
  user_->CloseMessageEditing();
  Show();
}

void TAxisSetupForm::ArrangePages() {
  // The server's state is read when the pages are arranged, not on the timer, so a server started
  // later gets its page at the next SetAdvanced, ShowForManipulator or ShowForAxis.
  const bool serverRunning = context_.manipulator != nullptr && context_.manipulator->IsServerRunning();
  const std::vector<SetupPages::Page> shown = SetupPages::Shown(manipulatorMode_, advanced_, serverRunning);
  for (int p = 0; p < SetupPages::kPageCount; ++p)
    if (std::find(shown.begin(), shown.end(), SetupPages::Page(p)) == shown.end())
      MovePage(pages_[p], kCaptions[p], pcHide, pcSetup);
  // Pages already visible keep their place and the rest are appended in list order. Turning on
  // advanced mode for an axis leaves User first and adds Axis, Motor and Dependence after it.
  for (SetupPages::Page p : shown) MovePage(pages_[p], kCaptions[p], pcSetup, pcHide);
}

void TAxisSetupForm::Refresh() {
  if (context_.manipulator != nullptr) compensation_->SetMode(context_.manipulator->GetModeCompensation());
  // These four pages describe a single axis and keep their contents without one; the pages below
  // are filled either way.
  if (context_.axis != nullptr) {
    user_->Fill();
    axisPage_->Fill();
    motor_->Fill();
    dependence_->Fill();
  }
  compensation_->Fill();
  zalar_->Fill();
  server_->Fill();
  motor_->RefreshHostedPage();
  ClearLimitSwitchDistances();
}

void TAxisSetupForm::ClearLimitSwitchDistances() {
  Axis* axis = context_.axis;
  if (axis == nullptr || !(axis->HasDependants() || axis->HasMasters())) return;
  const int state = axis->GetState();
  MotorDriver* driver = axis->GetMotorDriver();
  if (state == Axis::kError || state == Axis::kNoCommunication || state == Axis::kLocked || driver == nullptr) return;
  // The driver is told first, and the axis's own distances are cleared only if no write failed. If
  // BLS succeeds and FLS fails, both values stay in the axis, so the next refresh finds them
  // nonzero and writes them again. A distance that is already 0 is not sent.
  int failures = 0;
  if (axis->GetBLSDistance() != 0.0 && driver->SetDistanceBLS(0) != MotorDriver::kDone) ++failures;
  if (axis->GetFLSDistance() != 0.0 && driver->SetDistanceFLS(0) != MotorDriver::kDone) ++failures;
  if (failures > 0) return;  // tried again at the next refresh
  axis->SetBLSDistance(0.0);
  axis->SetFLSDistance(0.0);
}

// --- compensation ---

bool TAxisSetupForm::ShowsCompensation() const { return pcSetup->indexOf(compensation_) >= 0; }

void TAxisSetupForm::SetCompensationMode(bool on) { compensation_->SetMode(on); }

bool TAxisSetupForm::GetCompensationMode() const { return compensation_->Mode(); }

void TAxisSetupForm::SaveCompensationIndex(TZMIniFile& store) { compensation_->SaveIndex(store); }

void TAxisSetupForm::LoadCompensationConfigs() { compensation_->LoadConfigs(); }

std::string TAxisSetupForm::SelectedConfiguration() const { return compensation_->SelectedConfiguration(); }

int64_t TAxisSetupForm::CounterRange() const { return axisPage_->CounterRange(); }

// --- the live-state timer ---

void TAxisSetupForm::FollowLiveState() {
  if (context_.manipulator == nullptr) return;
  compensation_->FollowManipulator();
  const bool moving = context_.axis != nullptr && AxisSetupPage::IsInMotion(*context_.axis);
  // The lock is applied only when the motion state changes. When a move starts, editingEnabled_ is
  // true and !moving is false, so the pages are locked once; later ticks find both false and do
  // nothing.
  if (editingEnabled_ != !moving) {
    for (AxisSetupPage* page : pages_) page->ApplyMotionLock(!moving);
    editingEnabled_ = !moving;
  }
  zalar_->RefreshCenterLabels();
}

// --- observers ---

void TAxisSetupForm::NotifyRefreshSetup() {
  Parameters p;
  p.Code = Parameters::kRefreshSetup;
  Notify(p);
}
