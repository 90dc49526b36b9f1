/*
 * Lists the shown axis's dependants beside the axes that could join them, and links or unlinks the
 * selected one. The page keeps no model of its own: after a successful change the click handlers
 * call Fill, which reads everything again from the axes, and then report through treeChanged. The
 * list items carry plain axis pointers, so the lists must be refilled whenever the axes they name
 * may have gone.
 */
#include "drivers/manipulator/ui/setup/dependence_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/checked_field.h"
#include "drivers/manipulator/ui/setup/dependence_rules.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "framework/tzmdoubleedit.h"
#include "platform/dialog_service.h"

using setup_ui::Named;
using setup_ui::Q;

namespace {

// The list owns the item, but the item only holds the axis's address as an integer, so clearing
// the list leaves the axis untouched.
void AddAxisItem(QListWidget* list, Axis* axis) {
  auto* item = new QListWidgetItem(Q(axis->GetName()), list);
  item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(axis)));
}

Axis* SelectedAxis(QListWidget* list) {
  QListWidgetItem* item = list->currentItem();
  return item != nullptr ? reinterpret_cast<Axis*>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

}  // namespace

DependencePage::DependencePage(const AxisSetupContext& context, QWidget* parent)
    : AxisSetupPage(context, "tsDependency", parent) {
  auto* column = new QVBoxLayout(this);
  gbDependence = Named(setup_ui::Group("Dependence", this), "gbDependence");
  auto* grid = new QGridLayout(gbDependence);
  grid->addWidget(new QLabel("Axis Dependence", gbDependence), 0, 0);
  grid->addWidget(new QLabel("Axis Access", gbDependence), 0, 2);
  lvAxisDependence = Named(new QListWidget(gbDependence), "lvAxisDependence");
  lvAxis = Named(new QListWidget(gbDependence), "lvAxis");
  grid->addWidget(lvAxisDependence, 1, 0, 3, 1);
  grid->addWidget(lvAxis, 1, 2, 3, 1);
  btnSetDepend = Named(new QPushButton("<<Set Depend<<", gbDependence), "btnSetDepend");
  btnRemoveDepend = Named(new QPushButton(">>Remove Depend>>", gbDependence), "btnRemoveDepend");
  grid->addWidget(btnSetDepend, 1, 1);
  grid->addWidget(btnRemoveDepend, 2, 1);
  labFactor = Named(new QLabel("Factor :", gbDependence), "labFactor");
  deFactor = Named(setup_ui::DoubleEdit(gbDependence, "0.000", -100.0, 100.0), "deFactor");
  checked_field::Bind(deFactor, "Factor");
  grid->addWidget(labFactor, 4, 0, Qt::AlignRight);
  grid->addWidget(deFactor, 4, 1);
  column->addWidget(gbDependence);
  column->addStretch(1);

  QObject::connect(btnSetDepend, &QPushButton::clicked, this, [this] { SetDependClick(); });
  QObject::connect(btnRemoveDepend, &QPushButton::clicked, this, [this] { RemoveDependClick(); });
  // The shown axis is looked up when the handler runs, not captured here, so the factor goes to
  // whichever axis the page shows at that moment.
  deFactor->OnAccess = [this](QObject*) {
    if (Axis* axis = ShownAxis()) axis->SetFactorDependency(deFactor->GetValue());
  };
}

void DependencePage::ApplyMotionLock(bool enabled) { EnableChildren({gbDependence}, enabled); }

void DependencePage::Fill() {
  FillLists();
  Axis* axis = ShownAxis();
  if (axis == nullptr) return;
  deFactor->SetValue(axis->GetFactorDependency());
  // What counts is whether the shown axis itself has masters; the dependants listed above have no
  // say in whether the factor is visible.
  const bool follows = axis->HasMasters();
  labFactor->setVisible(follows);
  deFactor->setVisible(follows);
}

void DependencePage::FillLists() {
  lvAxisDependence->clear();
  lvAxis->clear();
  Axis* axis = ShownAxis();
  // The lists are already empty here, so without a shown axis no pointer of the former one stays
  // selectable. A null axis set leaves both lists empty, the dependants included.
  if (axis == nullptr || context_.axes == nullptr) return;
  for (Axis* dependant : DependenceRules::Dependants(axis)) AddAxisItem(lvAxisDependence, dependant);
  for (Axis* candidate : DependenceRules::AccessCandidates(axis, DependenceRules::AxesOf(context_.axes)))
    AddAxisItem(lvAxis, candidate);
}

void DependencePage::SetDependClick() {
  Axis* candidate = SelectedAxis(lvAxis);
  Axis* axis = ShownAxis();
  if (candidate == nullptr || axis == nullptr) return;
  Manipulator* manipulator = ShownManipulator();
  AnsiString refusal;
  // With a manipulator, LinkAxes decides and gives the reason for a refusal. Without one, the page
  // tests for a loop itself: if B depends on A and B is shown, A is refused because it already
  // reaches B.
  const bool linked = manipulator != nullptr ? manipulator->LinkAxes(axis, candidate, &refusal)
                                             : !DependenceRules::Reaches(candidate, axis);
  // Only the path without a manipulator connects here; otherwise the link is left to LinkAxes.
  if (linked && manipulator == nullptr) axis->ConnectObject(candidate);
  if (!linked) {
    platform::MessageBox(nullptr, "The dependence is not set: " + refusal, "Error", platform::MB_ICONERROR);
    return;
  }
  Fill();
  context_.treeChanged();
}

void DependencePage::RemoveDependClick() {
  Axis* dependant = SelectedAxis(lvAxisDependence);
  Axis* axis = ShownAxis();
  if (dependant == nullptr || axis == nullptr) return;
  axis->DisconnectObject(dependant);
  // The unlinked axis returns to the access list only if it has no other master and passes the
  // remaining candidate tests.
  Fill();
  context_.treeChanged();
}
