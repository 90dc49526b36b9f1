/*
 * Runs the window that lists a manipulator's axes as a tree, changes them and their dependences,
 * and opens and saves the configuration file. Tree nodes carry plain Axis pointers, null for the
 * root, and SelectNode passes the selected one to the embedded axis form. Commands change the
 * manipulator first and then rebuild the view, so that no node or menu entry keeps an axis that is
 * gone. filling_ silences the tree's handlers during a rebuild, and busy_ blocks commands while
 * axes are removed. Removal requires axes at rest and stopped threads. Other windows learn of
 * changes through NotifyCode.
 */
#include "drivers/manipulator/ui/setup/tmanipulatorsetupform.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/controllers/controller_change.h"
#include "drivers/manipulator/ui/panelmoveframework.h"
#include "drivers/manipulator/ui/setup/dependence_rules.h"
#include "drivers/manipulator/ui/setup/name_rules.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "drivers/manipulator/ui/setup/taxissetupform.h"
#include "drivers/manipulator/ui/taboutform.h"
#include "platform/dialog_service.h"

using setup_ui::Q;

namespace {

constexpr const char* kFilter = "Zelmar Config File|*.zcf";
constexpr const char* kOpenInMotion = "Manipulator in motion. You can't load configuration file";
constexpr const char* kRemoveInMotion = "Axis in motion. You can not remove axis";

// The pointer travels as an integer and AxisOf turns it back. The node does not own the axis, so
// the tree must be rebuilt after an axis is deleted.
QVariant AxisData(Axis* axis) { return QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(axis)); }

// Recurses through the dependants. An axis listed under two masters gets a node under each, and
// both nodes carry the same pointer.
void AddNodes(QTreeWidgetItem* parent, const std::vector<DependenceRules::Node>& nodes) {
  for (const DependenceRules::Node& n : nodes) {
    auto* item = new QTreeWidgetItem(parent, QStringList(Q(n.axis->GetName())));
    item->setData(0, Qt::UserRole, AxisData(n.axis));
    // The flag only permits editing; the edit triggers set by SetAdvancedMode decide whether a key
    // starts it.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    AddNodes(item, n.children);
  }
}

// While axes are removed: the window ignores its own clicks and the manipulator's threads stand
// still; both come back when the scope ends.
class AxesChangeScope {
 public:
  // busy_ is raised before the threads are stopped, so a click that arrives in between is already
  // ignored.
  AxesChangeScope(bool& busy, Manipulator& manipulator) : busy_(busy, true), manipulator_(manipulator) {
    manipulator_.StopThreads();
  }
  // The destructor's body runs before the members are destroyed, so the threads are running again
  // before busy_ gets its former value back.
  ~AxesChangeScope() { manipulator_.StartThreads(); }
  AxesChangeScope(const AxesChangeScope&) = delete;
  AxesChangeScope& operator=(const AxesChangeScope&) = delete;

 private:
  // Restores the former value instead of plain false, so a scope opened inside another would leave
  // busy_ set.
  QScopedValueRollback<bool> busy_;
  Manipulator& manipulator_;
};

// Every node of the tree, depth first.
void Walk(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& visit) {
  visit(item);
  for (int i = 0; i < item->childCount(); ++i) Walk(item->child(i), visit);
}

}  // namespace

TManipulatorSetupForm::TManipulatorSetupForm(QWidget* owner) : VclForm(owner) {
  setWindowFlags(Qt::Window);
  SetCaption("Manipulator Setup ");
  BuildControls();
  BuildAxesMenu();
  // The panel is created by BuildControls, which therefore has to run first.
  axisForm_ = new TAxisSetupForm(AxisSetupPanel);
  AxisSetupPanel->layout()->addWidget(axisForm_);
  axisForm_->Attach(this);
  axisForm_->Hide();
  // Comes last because it uses the axis form, the tree and the New action, which must all exist by
  // then.
  SetAdvancedMode(false);
}

TManipulatorSetupForm::~TManipulatorSetupForm() {
  // Detached and deleted here instead of being left to the parent panel, which Qt would destroy
  // only in the base destructor, when this class's members are already gone.
  axisForm_->Detach(this);
  delete axisForm_;  // gives the controller pages back to their drivers
  axisForm_ = nullptr;
}

// Creates the toolbar, the tree, the panel for the axis form and the buttons, then connects them.
// The tree starts without edit triggers; SetAdvancedMode grants them.
void TManipulatorSetupForm::BuildControls() {
  auto* column = new QVBoxLayout(this);
  tbarTools = new QToolBar(this);
  auto action = [this](const char* text, QStyle::StandardPixmap icon, const char* hint) {
    auto* a = tbarTools->addAction(style()->standardIcon(icon), text);
    a->setToolTip(hint);
    return a;
  };
  RefreshAction = action("Refresh", QStyle::SP_BrowserReload, "Refresh");
  tbarTools->addSeparator();
  NewAction = action("New", QStyle::SP_FileIcon, "New file");
  OpenAction = action("Open", QStyle::SP_DialogOpenButton, "Open file");
  OpenAction->setShortcut(QKeySequence("Ctrl+O"));
  SaveAction = action("Save", QStyle::SP_DialogSaveButton, "Save");
  SaveAsAction = action("Save as", QStyle::SP_DriveFDIcon, "Save as");
  tbarTools->addSeparator();
  AdvancedAction = action("Advanced", QStyle::SP_MessageBoxWarning, "An advanced mode");
  tbarTools->addSeparator();
  AboutAction = action("About", QStyle::SP_MessageBoxInformation, "About");
  tbarTools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  column->addWidget(tbarTools);

  auto* body = new QHBoxLayout();
  auto* left = new QVBoxLayout();
  left->addWidget(new QLabel("Axes", this));
  tvAxis = new QTreeWidget(this);
  tvAxis->setHeaderHidden(true);
  tvAxis->setMinimumWidth(170);
  tvAxis->setEditTriggers(QAbstractItemView::NoEditTriggers);
  left->addWidget(tvAxis, 1);
  body->addLayout(left);
  AxisSetupPanel = new QWidget(this);
  auto* panel = new QVBoxLayout(AxisSetupPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  labSelectAxis = new QLabel("Please select axis", AxisSetupPanel);
  labSelectAxis->setAlignment(Qt::AlignCenter);
  panel->addWidget(labSelectAxis);
  body->addWidget(AxisSetupPanel, 1);
  column->addLayout(body, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnOK = new QPushButton("OK", this);
  btnOK->setVisible(false);
  btnClose = new QPushButton("Close", this);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnClose);
  column->addLayout(buttons);

  QObject::connect(RefreshAction, &QAction::triggered, this, [this] { RefreshView(); });
  QObject::connect(NewAction, &QAction::triggered, this, [this] { NewClick(); });
  QObject::connect(OpenAction, &QAction::triggered, this, [this] { OpenClick(); });
  QObject::connect(SaveAction, &QAction::triggered, this, [this] { SaveClick(); });
  QObject::connect(SaveAsAction, &QAction::triggered, this, [this] { SaveAsClick(); });
  QObject::connect(AdvancedAction, &QAction::triggered, this, [this] { AdvancedClick(); });
  QObject::connect(AboutAction, &QAction::triggered, this, [this] { AboutClick(); });
  QObject::connect(btnClose, &QPushButton::clicked, this, [this] { Close(); });
  QObject::connect(btnOK, &QPushButton::clicked, this, [this] { Close(); });
  QObject::connect(tvAxis, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* node) { SelectNode(node); });
  // This signal comes for a change made by code as well as for one typed by the user. Code that
  // writes node texts therefore has to block the tree's signals, or it would start a rename.
  QObject::connect(tvAxis, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) { NodeRenamed(node); });
  // The request comes only under the custom context menu policy, which SetAdvancedMode sets, so
  // the menu opens in advanced mode alone. Its entries are shown or hidden just before it pops up.
  QObject::connect(tvAxis, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PrepareAxesMenu();
    pmAxesMenu->popup(tvAxis->viewport()->mapToGlobal(at));
  });
}

void TManipulatorSetupForm::BuildAxesMenu() {
  pmAxesMenu = new QMenu(this);
  miAddNewAxis = pmAxesMenu->addMenu("Add New Axis");
  miLinear = miAddNewAxis->addAction("Linear");
  miRotatoric = miAddNewAxis->addAction("Rotatoric");
  // Both dependence submenus start empty; BuildDependenceMenus fills them anew for each selected
  // axis.
  miSetDependence = pmAxesMenu->addMenu("Set Axis Dependence");
  miRemoveDependence = pmAxesMenu->addMenu("Remove Axis Dependence");
  // The same entry, as a command of its own when it offers no dependant to choose.
  miRemoveDependenceOfNode = pmAxesMenu->addAction("Remove Axis Dependence");
  miRenameAxis = pmAxesMenu->addAction("Rename Axis");
  pmAxesMenu->addSeparator();
  miRemoveAxis = pmAxesMenu->addAction("Remove Axis");
  QObject::connect(miLinear, &QAction::triggered, this, [this] { AddAxis(1); });
  QObject::connect(miRotatoric, &QAction::triggered, this, [this] { AddAxis(2); });
  QObject::connect(miRemoveDependenceOfNode, &QAction::triggered, this, [this] { RemoveDependenceOfNodeClick(); });
  QObject::connect(miRenameAxis, &QAction::triggered, this, [this] { RenameAxisClick(); });
  QObject::connect(miRemoveAxis, &QAction::triggered, this, [this] { RemoveAxisClick(); });
}

// --- what the main window and the object interface drive ---

void TManipulatorSetupForm::SetManipulator(Manipulator* manipulator) {
  // Set before FillTree, which reads the axes and the root's name through this member.
  manipulator_ = manipulator;
  FillTree();
  axisForm_->SetManipulator(manipulator);
}

void TManipulatorSetupForm::SetFrameworkPanel(PanelMoveFramework* panels) {
  panels_ = panels;
  axisForm_->SetFrameworkPanel(panels);
}

// Rebuilds the tree from the manipulator, opens all nodes because new ones start collapsed, and
// lets the axis form read its values again. Commands call it after a change instead of patching
// the view.
void TManipulatorSetupForm::RefreshView() {
  FillTree();
  tvAxis->expandAll();
  axisForm_->Refresh();
}

// The null test covers calls that arrive before the constructor has made the axis form or after
// the destructor has dropped it.
bool TManipulatorSetupForm::GetCompensationMode() { return axisForm_ != nullptr && axisForm_->GetCompensationMode(); }

void TManipulatorSetupForm::SetCompensationModeOn() {
  if (axisForm_->ShowsCompensation()) axisForm_->SetCompensationMode(true);
}

void TManipulatorSetupForm::SetCompensationModeOff() {
  if (axisForm_->ShowsCompensation()) axisForm_->SetCompensationMode(false);
}

void TManipulatorSetupForm::Update(Parameters parameters) {
  if (parameters.Code == Parameters::kRefreshSetup) RefreshView();
}

// Packs a message for the observers. The store is passed only while a configuration is being
// saved, by SaveTo.
void TManipulatorSetupForm::NotifyCode(int code, const std::string& text2, bool flag, TZMIniFile* store) {
  Parameters p;
  p.Code = code;
  p.Text2 = text2;
  p.Flag = flag;
  p.Store = store;
  Notify(p);
}

std::vector<Axis*> TManipulatorSetupForm::Axes() const {
  return manipulator_ != nullptr ? DependenceRules::AxesOf(manipulator_->GetContainedObjectList()) : std::vector<Axis*>{};
}

// --- the tree ---

Axis* TManipulatorSetupForm::AxisOf(QTreeWidgetItem* node) {
  // Null means either no node or the root, so a caller that must tell them apart has to test the
  // node as well.
  return node != nullptr ? reinterpret_cast<Axis*>(node->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

void TManipulatorSetupForm::FillTree() {
  // Clearing and refilling the tree would otherwise reach SelectNode and NodeRenamed, which would
  // act on half-built nodes. Both handlers test this flag, and the tree's signals are blocked too.
  filling_ = true;
  {
    QSignalBlocker quiet(tvAxis);
    tvAxis->clear();
    auto* root = new QTreeWidgetItem(tvAxis, QStringList(manipulator_ != nullptr ? Q(manipulator_->GetApplicationName())
                                                                                : QString("Manipulator")));
    root->setData(0, Qt::UserRole, AxisData(nullptr));
    root->setFlags(root->flags() | Qt::ItemIsEditable);
    AddNodes(root, DependenceRules::Tree(Axes()));
    // The node of what the axis window shows stays selected.
    if (axisForm_ != nullptr && !axisForm_->isHidden()) {
      // In manipulator mode the root is chosen at once and the loop is skipped.
      QTreeWidgetItem* selected = axisForm_->IsManipulatorMode() ? root : nullptr;
      for (int i = 0; i < root->childCount() && selected == nullptr; ++i)
        if (AxisOf(root->child(i)) == axisForm_->GetAxis()) selected = root->child(i);
      if (selected != nullptr) tvAxis->setCurrentItem(selected);
    }
  }
  filling_ = false;
  // Selecting a node above sent no signal, so SelectNode did not run and the menus must be rebuilt
  // here. Their old entries hold axis pointers that may no longer be valid.
  BuildDependenceMenus();
}

// The root node shows the manipulator's pages and any other node the pages of its axis. The form
// is switched to the right mode before it receives the axis.
void TManipulatorSetupForm::SelectNode(QTreeWidgetItem* node) {
  if (busy_ || filling_ || node == nullptr) return;
  Axis* axis = AxisOf(node);
  labSelectAxis->setVisible(false);
  if (axis == nullptr)
    axisForm_->ShowForManipulator();
  else
    axisForm_->ShowForAxis();
  if (manipulator_ != nullptr) {
    axisForm_->SetManipulator(manipulator_);
    axisForm_->SetAxis(axis);
    axisForm_->SetAxes(manipulator_->GetContainedObjectList());
  }
  // The entries of both submenus depend on the current node.
  BuildDependenceMenus();
}

void TManipulatorSetupForm::PrepareAxesMenu() {
  QTreeWidgetItem* node = tvAxis->currentItem();
  Axis* axis = AxisOf(node);
  const bool onAxis = axis != nullptr;
  // Such a node has a parent and a grandparent, so it stands under another axis. An axis on the
  // first level has only the root above it.
  const bool belowFirstLevel = node != nullptr && node->parent() != nullptr && node->parent()->parent() != nullptr;
  // There is a dependence to remove if the axis stands under a master or has dependants below it.
  const bool removable = onAxis && (belowFirstLevel || (node != nullptr && node->childCount() > 0));
  miRenameAxis->setVisible(onAxis);
  miRemoveAxis->setVisible(onAxis);
  miSetDependence->menuAction()->setVisible(onAxis);
  // Both entries read "Remove Axis Dependence", and at most one is shown: the submenu when there
  // are dependants to choose from, otherwise the plain command, which cuts the node from its own
  // master.
  const bool hasItems = !miRemoveDependence->actions().isEmpty();
  miRemoveDependence->menuAction()->setVisible(removable && hasItems);
  miRemoveDependenceOfNode->setVisible(removable && !hasItems);
  miLinear->setVisible(true);
  miRotatoric->setVisible(true);
}

void TManipulatorSetupForm::BuildDependenceMenus() {
  miSetDependence->clear();
  miRemoveDependence->clear();
  // Reset before the early return, so the plain command cannot act on the axis of an earlier
  // selection.
  removableDependant_ = nullptr;
  Axis* axis = AxisOf(tvAxis->currentItem());
  if (axis == nullptr || manipulator_ == nullptr) return;
  for (Axis* dependant : DependenceRules::Dependants(axis)) {
    QAction* item = miRemoveDependence->addAction(Q(dependant->GetName()));
    QObject::connect(item, &QAction::triggered, this, [this, dependant] { RemoveDependenceClick(dependant); });
  }
  // Only an axis that has masters and no dependants can be cut from its master by the plain
  // command; with dependants the submenu is offered instead.
  if (axis->HasMasters() && !axis->HasDependants()) removableDependant_ = axis;
  for (Axis* candidate : DependenceRules::AccessCandidates(axis, Axes())) {
    QAction* item = miSetDependence->addAction(Q(candidate->GetName()));
    // The candidate is captured as a plain pointer. It holds until the next rebuild clears the
    // menu and its entries.
    QObject::connect(item, &QAction::triggered, this, [this, candidate] { SetDependenceClick(candidate); });
  }
}

bool TManipulatorSetupForm::IsAxisNameUsed(const std::string& name) { return NameRules::IsAxisNameUsed(name, Axes()); }

// --- the context menu's commands ---

void TManipulatorSetupForm::SetDependenceClick(Axis* dependant) {
  Axis* axis = AxisOf(tvAxis->currentItem());
  // The dependant was captured when the menu was built, so the manipulator's list is asked whether
  // it still contains it before the pointer is used.
  if (busy_ || axis == nullptr || manipulator_ == nullptr ||
      !manipulator_->GetContainedObjectList()->Contains(dependant))
    return;
  AnsiString refusal;
  if (!manipulator_->LinkAxes(axis, dependant, &refusal))
    Inform("The dependence is not set: " + refusal, "Error", platform::MB_ICONERROR);
  // Runs after a refusal too, so the tree shows the links that really exist.
  RefreshView();
}

void TManipulatorSetupForm::RemoveDependenceClick(Axis* dependant) {
  Axis* axis = AxisOf(tvAxis->currentItem());
  if (busy_ || axis == nullptr || manipulator_ == nullptr) return;
  // Here the selected axis is the master and the chosen entry its dependant, the reverse of
  // RemoveDependenceOfNodeClick.
  axis->DisconnectObject(dependant);
  RefreshView();
}

void TManipulatorSetupForm::RemoveDependenceOfNodeClick() {
  QTreeWidgetItem* node = tvAxis->currentItem();
  Axis* dependant = removableDependant_;
  if (busy_ || manipulator_ == nullptr || node == nullptr || dependant == nullptr) return;
  // The master is the axis of the node above. Where the dependant stands under two masters, only
  // the link to this one is cut. Directly below the root there is no master and nothing happens.
  Axis* master = AxisOf(node->parent());
  if (master == nullptr || !manipulator_->GetContainedObjectList()->Contains(dependant) ||
      dependant->HasDependants())
    return;
  master->DisconnectObject(dependant);
  RefreshView();
}

// Type 2 makes a rotatoric axis and any other value a linear one. The axis joins the manipulator
// before it is linked or gets a panel.
void TManipulatorSetupForm::AddAxis(int type) {
  if (busy_ || manipulator_ == nullptr) return;
  const std::vector<Axis*> axes = Axes();
  // The loader takes no more: a configuration with one axis more would not load again.
  if (!ConfigRules::Within(ConfigRules::kAxesCount, manipulator_->AxisCount() + 1)) {
    Inform("No axis is added: this manipulator has " + std::to_string(manipulator_->AxisCount()) + " axes, and " +
               ConfigRules::RangeText(ConfigRules::kAxesCount) + " are supported",
           "Error", platform::MB_ICONERROR);
    return;
  }
  Axis* axis = type == 2 ? static_cast<Axis*>(new RotatoricAxis()) : static_cast<Axis*>(new LinearAxis());
  // A unique name: the configuration file finds axes by name.
  axis->SetName(NameRules::UniqueAxisName(type == 2 ? "Rotatoric" : "Linear", axes).c_str());
  manipulator_->AddAxis(axis);
  axis->SetObjectZalar(manipulator_->GetObjectZalar());
  axis->StartPolling();
  // The new axis becomes a dependant of the selected one. With the root selected there is no axis
  // here, and the new one stays independent.
  if (Axis* selected = AxisOf(tvAxis->currentItem())) manipulator_->LinkAxes(selected, axis);
  if (panels_ != nullptr) panels_->AddAxisPanel(axis, manipulator_->GetConfigPath());
  NotifyCode(Parameters::kRefreshCalibration);
  RefreshView();
}

// Takes the axis out of the form, the panels and the compensation before deleting it, so none of
// them keeps a dead pointer. If the deletion fails, links and panel are put back and false is
// returned. Callers hold an AxesChangeScope, so the threads stand still meanwhile.
bool TManipulatorSetupForm::DeleteAxis(Axis* axis) {
  if (axisForm_->GetAxis() == axis) axisForm_->SetAxis(nullptr);
  if (panels_ != nullptr) panels_->RemoveAxisPanel(axis);
  manipulator_->RemoveCompensatedAxis(axis);
  const std::string name = axis->GetName();
  if (manipulator_->DeleteAxis(axis)) return true;
  // A call of an outside program kept the axes the whole time: the axis stays as it was.
  manipulator_->UpdateCompensationLinks();
  if (panels_ != nullptr) panels_->AddAxisPanel(axis, manipulator_->GetConfigPath());
  Inform("The axis " + name + " is in use by an outside program and was not removed. Please try again.", "Error",
         platform::MB_ICONERROR);
  return false;
}

// A refused removal skips only the block that deletes. The selection moves to the root in either
// case.
void TManipulatorSetupForm::RemoveAxisClick() {
  Axis* axis = AxisOf(tvAxis->currentItem());
  if (busy_ || axis == nullptr || manipulator_ == nullptr) return;
  if (!RefusedInMotion({axis}, kRemoveInMotion)) {
    // The scope covers the tree's refill as well, so clicks stay ignored until the nodes of the
    // deleted axis are gone.
    const AxesChangeScope change(busy_, *manipulator_);
    DeleteAxis(axis);
    FillTree();  // no node may keep the axis that went
    NotifyCode(Parameters::kRefreshCalibration);
  }
  axisForm_->SetAxis(nullptr);
  if (QTreeWidgetItem* root = tvAxis->topLevelItem(0)) {
    {
      QSignalBlocker quiet(tvAxis);
      tvAxis->setCurrentItem(root);
    }
    // Called directly because the signal was blocked, and because a root that was already current
    // would send none. It must come after the scope has ended, since SelectNode does nothing while
    // busy_ is set.
    SelectNode(root);
  }
  RefreshView();
}

void TManipulatorSetupForm::RenameAxisClick() {
  // Only opens the editor; the typed text arrives through itemChanged in NodeRenamed.
  if (QTreeWidgetItem* node = tvAxis->currentItem()) tvAxis->editItem(node);
}

// The node already shows the new text when this runs, so a refused name has to be written back. A
// change of the root renames the application instead of an axis.
void TManipulatorSetupForm::NodeRenamed(QTreeWidgetItem* node) {
  if (filling_ || node == nullptr || manipulator_ == nullptr) return;
  const std::string text = node->text(0).toStdString();
  Axis* axis = AxisOf(node);
  if (axis == nullptr) {
    manipulator_->SetApplicationName(text);
    axisForm_->Refresh();
    return;
  }
  const std::string old = axis->GetName();
  // The signal also comes for changes that leave the name as it was.
  if (text == old) return;
  auto restore = [&] {
    // Without the blocker, putting the old text back would call this handler again.
    QSignalBlocker quiet(tvAxis);
    node->setText(0, Q(old));
  };
  if (auto problem = NameRules::AxisNameProblem(text)) {
    restore();
    Inform(*problem, "Error", platform::MB_ICONERROR);
    return;
  }
  if (IsAxisNameUsed(text)) {
    restore();  // two axes of one name would share their sections of the file
    return;
  }
  // The compensation refers to its axes by name, so a name equal to the old one must follow the
  // rename or it would match no axis.
  if (manipulator_->GetCompensationXName() == old) manipulator_->SetCompensationXName(text);
  if (manipulator_->GetCompensationYName() == old) manipulator_->SetCompensationYName(text);
  if (manipulator_->GetCompensationTetaName() == old) manipulator_->SetCompensationTetaName(text);
  axis->SetName(text.c_str());
  // The axis may stand in the tree more than once (under each master too).
  {
    QSignalBlocker quiet(tvAxis);
    for (int i = 0; i < tvAxis->topLevelItemCount(); ++i)
      Walk(tvAxis->topLevelItem(i), [axis, &text](QTreeWidgetItem* item) {
        // Nodes are matched by pointer, since their texts still differ at this moment: the edited
        // one shows the new name and the others the old.
        if (AxisOf(item) == axis) item->setText(0, Q(text));
      });
  }
  axisForm_->Refresh();
}

// --- the configuration file ---

void TManipulatorSetupForm::ClearConfiguration() {
  // The form lets go of the axis and of the axis list before any axis is deleted.
  axisForm_->SetAxis(nullptr);
  axisForm_->SetAxes(nullptr);
  axisForm_->Hide();
  labSelectAxis->setVisible(true);
  {
    const AxesChangeScope change(busy_, *manipulator_);
    // Removes the last axis each time: with three axes the indexes are 2, 1 and 0. The counter
    // limits the attempts to the starting number, and the first axis that cannot be deleted ends
    // the loop.
    for (int n = manipulator_->AxisCount(); n > 0; --n) {
      Axis* axis = manipulator_->GetAxis(manipulator_->AxisCount() - 1);
      if (axis == nullptr || !DeleteAxis(axis)) break;
    }
    FillTree();
  }
  RefreshView();
  // Drops the link to the former file. Unless a file with this name exists, the next SaveClick
  // goes to SaveAsClick and asks for a path.
  manipulator_->SetConfigPath("0");
  NotifyCode(Parameters::kRefreshCalibration);
  manipulator_->ReleaseInstanceMutex();
}

// Returns true when the action must not go on, and has then already told the user why. Callers
// simply return or skip their work.
bool TManipulatorSetupForm::RefusedInMotion(const std::vector<Axis*>& axes, const char* text) {
  if (!controller_change::InMotion(axes)) return false;
  Inform(controller_change::RefusalText(axes, text), "Error", platform::MB_ICONERROR);
  return true;
}

void TManipulatorSetupForm::NewClick() {
  if (busy_ || manipulator_ == nullptr) return;
  // Every axis goes: none may be moving or owe a stop (as for one axis removed).
  if (RefusedInMotion(Axes(), kRemoveInMotion)) return;
  ClearConfiguration();
}

void TManipulatorSetupForm::OpenClick() {
  if (busy_) return;
  // Every axis is replaced: none may be moving or owe a stop.
  const auto refusedInMotion = [this] {
    // A null manipulator is refused as well, so the code after both checks can use the pointer
    // without testing it.
    if (manipulator_ == nullptr) {
      Inform(kOpenInMotion, "Error", platform::MB_ICONERROR);
      return true;
    }
    return RefusedInMotion(Axes(), kOpenInMotion);
  };
  if (refusedInMotion()) return;
  const std::optional<std::string> chosen = platform::OpenFileDialog("Open", kFilter, "");
  if (!chosen || chosen->empty()) return;
  // A move may have started while the dialog was open (a remote client's): the axes it runs on are
  // not replaced under it.
  if (refusedInMotion()) return;
  const std::string path = *chosen;
  // A file the loader would refuse replaces nothing: the axes, config.ini and the single-instance
  // guard stay as they are.
  if (const AnsiString refusal = manipulator_->ConfigurationRefusal(path, true); !refusal.empty()) {
    Inform("The configuration file " + path + " is not opened: " + refusal + ". The configuration in use (" +
               manipulator_->GetConfigPath() + ") is kept.",
           "Error", platform::MB_ICONERROR);
    return;
  }
  // The order matters: clearing sets the path to "0", so the new path can be set only afterwards,
  // and the old axes must be gone before the file's axes are loaded.
  ClearConfiguration();
  manipulator_->LoadConfiguration(path);
  manipulator_->SetConfigPath(path);
  // Clearing removed the panels together with their axes, so each loaded axis needs a new one.
  if (panels_ != nullptr)
    for (Axis* axis : Axes()) panels_->AddAxisPanel(axis, path);
  // The saved compensation configurations are those of the new file.
  axisForm_->SetManipulator(manipulator_);
  NotifyCode(Parameters::kReloadPresets);
  RefreshView();
  NotifyCode(Parameters::kRefreshCalibration);
}

// SaveConfiguration returns 0 on success, which becomes true here. SaveAsClick relies on this
// result to decide whether to go back to the former file.
bool TManipulatorSetupForm::SaveTo(const std::string& path) {
  // One write of the whole file: what the windows keep goes into the save's store before it is
  // written. A failed save has told why and left the file as it was.
  return manipulator_->SaveConfiguration(path, [&](TZMIniFile& store) {
           // The observers get the path and a pointer to the store that is being filled, so they
           // can add their own entries to the same write.
           NotifyCode(Parameters::kConfigurationSaved, path, false, &store);
           axisForm_->SaveCompensationIndex(store);
           if (panels_ != nullptr) panels_->SaveShownTypesAll(store);
         }) == 0;
}

void TManipulatorSetupForm::SaveClick() {
  if (busy_ || manipulator_ == nullptr) return;
  const std::string path = manipulator_->GetConfigPath();
  // A missing file, as after NewClick, leads to the dialog instead of a write to the old path.
  if (setup_ui::FileExists(path))
    SaveTo(path);
  else
    SaveAsClick();
}

void TManipulatorSetupForm::SaveAsClick() {
  if (busy_) return;
  std::optional<std::string> chosen = platform::SaveFileDialog("Save As", kFilter, "default.zcf");
  if (!chosen || chosen->empty() || manipulator_ == nullptr) return;
  std::string path = *chosen;
  // The name "lab" becomes "lab.zcf", while "lab.old" keeps the extension that was typed.
  if (std::filesystem::path(path).extension().empty()) path += ".zcf";
  // Kept so that a failed save can return to it.
  const std::string previous = manipulator_->GetConfigPath();
  const bool created = !setup_ui::FileExists(path);
  // Creating the file first shows whether the path can be used before anything is switched over to
  // it. Append mode leaves the content alone if the file has appeared in the meantime.
  if (created) std::ofstream(path, std::ios::app);
  if (!setup_ui::FileExists(path)) {
    Inform("The configuration file " + path + " cannot be created", "Error", platform::MB_ICONERROR);
    return;
  }
  // This instance works on the new file from now on: so does its single-instance guard.
  manipulator_->MoveInstanceMutex(path);
  manipulator_->SetConfigPath(path);
  if (SaveTo(path)) return;
  // Not saved (and told why): the configuration in use stays the one it was.
  std::error_code ignored;
  // Only the empty file made above is removed; a file that existed before stays. The error code
  // overload reports a failure without throwing.
  if (created) std::filesystem::remove(path, ignored);
  // The guard returns to the former file if there is one. After NewClick the path is normally "0"
  // and names no file, so the guard is released instead.
  if (setup_ui::FileExists(previous))
    manipulator_->MoveInstanceMutex(previous);
  else
    manipulator_->ReleaseInstanceMutex();
  manipulator_->SetConfigPath(previous);
}

// --- modes and the window ---

void TManipulatorSetupForm::AdvancedClick() {
  const int32_t answer = platform::MessageBox(nullptr, "This is an option for advanced users if you want to continue despite",
                                              "", platform::MB_YESNO | platform::MB_ICONQUESTION);
  // Any answer but Yes switches the mode off, even if it was on before the question.
  SetAdvancedMode(answer == platform::IDYES && axisForm_ != nullptr);
}

// Passes the mode to the axis form and the observers, then sets what the tree allows. Without it
// there is no context menu, no renaming by key and no New action.
void TManipulatorSetupForm::SetAdvancedMode(bool on) {
  advanced_ = on;
  axisForm_->SetAdvanced(on);
  NotifyCode(Parameters::kAdvancedMode, std::string(), on);
  tvAxis->setContextMenuPolicy(on ? Qt::CustomContextMenu : Qt::NoContextMenu);
  tvAxis->setEditTriggers(on ? QAbstractItemView::EditKeyPressed : QAbstractItemView::NoEditTriggers);
  NewAction->setVisible(on);
}

void TManipulatorSetupForm::AboutClick() {
  if (manipulator_ == nullptr) return;
  TAboutForm about(this, manipulator_->GetVersionText());
  platform::ShowModalForm(about);
}

void TManipulatorSetupForm::Inform(const std::string& text, const std::string& caption, uint32_t icon) {
  platform::MessageBox(nullptr, text, caption, icon);
}

void TManipulatorSetupForm::showEvent(QShowEvent* e) {
  // A spontaneous event comes from the window system, for example when a minimised window is
  // restored, and must not reset the selection or the mode.
  if (!e->spontaneous()) {
    // Hidden before RefreshView, because FillTree selects a node again only while the form is
    // visible.
    axisForm_->Hide();
    labSelectAxis->setVisible(true);
    RefreshView();
    SetAdvancedMode(false);
  }
  VclForm::showEvent(e);
}

void TManipulatorSetupForm::DoClose(platform::TCloseAction& action) {
  // Ends the advanced mode before the window closes, so the observers are told and do not stay in
  // it.
  SetAdvancedMode(false);
  VclForm::DoClose(action);
}
