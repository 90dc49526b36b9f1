// The axis setup window's Dependence page: the shown axis's dependants, the axes that may become
// its dependants (never one that would close a loop), and its follow factor.
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/setup/dependence_rules.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "drivers/manipulator/ui/setup/taxissetupform.h"
#include "framework/tzmdoubleedit.h"
#include "platform/dialog_service.h"

using setup_ui::Q;

namespace {

// Shows and edits the links between the shown axis and the axes that follow it. Both lists carry
// axis pointers in their items, filled by FillDependenceLists and read back by the two button
// handlers. After a link is made or removed, the handler refills the page first and then calls
// NotifyRefreshSetup. The factor edit writes straight to the shown axis.
void AddAxisItem(QListWidget* list, Axis* axis) {
  auto* item = new QListWidgetItem(Q(axis->GetName()), list);
  item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(axis)));
}

// Gives null when the list has no current item, which the handlers treat as nothing to do.
Axis* SelectedAxis(QListWidget* list) {
  QListWidgetItem* item = list->currentItem();
  return item != nullptr ? reinterpret_cast<Axis*>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

}  // namespace

void TAxisSetupForm::BuildDependencePage() {
  auto* column = new QVBoxLayout(tsDependency);
  gbDependence = setup_ui::Group("Dependence", tsDependency);
  auto* grid = new QGridLayout(gbDependence);
  grid->addWidget(new QLabel("Axis Dependence", gbDependence), 0, 0);
  grid->addWidget(new QLabel("Axis Access", gbDependence), 0, 2);
  lvAxisDependence = new QListWidget(gbDependence);
  lvAxis = new QListWidget(gbDependence);
  // Both lists span rows 1 to 3, with the two buttons between them in column 1; the factor has row
  // 4 to itself.
  grid->addWidget(lvAxisDependence, 1, 0, 3, 1);
  grid->addWidget(lvAxis, 1, 2, 3, 1);
  btnSetDepend = new QPushButton("<<Set Depend<<", gbDependence);
  btnRemoveDepend = new QPushButton(">>Remove Depend>>", gbDependence);
  grid->addWidget(btnSetDepend, 1, 1);
  grid->addWidget(btnRemoveDepend, 2, 1);
  labFactor = new QLabel("Factor :", gbDependence);
  deFactor = setup_ui::DoubleEdit(gbDependence, "0.000", -100.0, 100.0);
  grid->addWidget(labFactor, 4, 0, Qt::AlignRight);
  grid->addWidget(deFactor, 4, 1);
  column->addWidget(gbDependence);
  column->addStretch(1);

  QObject::connect(btnSetDepend, &QPushButton::clicked, this, [this] { SetDependClick(); });
  QObject::connect(btnRemoveDepend, &QPushButton::clicked, this, [this] { RemoveDependClick(); });
  deFactor->OnAccess = [this](QObject*) { FactorAccess(); };
}

// The factor belongs to the shown axis as a follower, so its label and edit are visible only while
// that axis has masters.
void TAxisSetupForm::FillDependencePage() {
  FillDependenceLists();
  if (axis_ == nullptr) return;
  deFactor->SetValue(axis_->GetFactorDependency());
  const bool follows = axis_->HasMasters();
  labFactor->setVisible(follows);
  deFactor->setVisible(follows);
}

void TAxisSetupForm::FillDependenceLists() {
  // Cleared before the null test, so that without a shown axis both lists end up empty and hold no
  // pointers from the previous one.
  lvAxisDependence->clear();
  lvAxis->clear();
  if (axis_ == nullptr || axes_ == nullptr) return;
  for (Axis* dependant : DependenceRules::Dependants(axis_)) AddAxisItem(lvAxisDependence, dependant);
  for (Axis* candidate : DependenceRules::AccessCandidates(axis_, DependenceRules::AxesOf(axes_)))
    AddAxisItem(lvAxis, candidate);
}

void TAxisSetupForm::SetDependClick() {
  Axis* candidate = SelectedAxis(lvAxis);
  if (candidate == nullptr || axis_ == nullptr) return;
  AnsiString refusal;
  // With a manipulator, LinkAxes decides and supplies the reason for a refusal. Without one, the
  // loop test is made here: if A is shown and B already reaches A, making B a dependant of A would
  // close a circle, so it is refused.
  const bool linked = manipulator_ != nullptr ? manipulator_->LinkAxes(axis_, candidate, &refusal)
                                              : !DependenceRules::Reaches(candidate, axis_);
  // Only the path without a manipulator connects the axes here; on the other path LinkAxes has
  // been given the job.
  if (linked && manipulator_ == nullptr) axis_->ConnectObject(candidate);
  if (!linked) {
    platform::MessageBox(nullptr, "The dependence is not set: " + refusal, "Error", platform::MB_ICONERROR);
    return;
  }
  FillDependencePage();
  NotifyRefreshSetup();
}

// Goes straight to the axis with no check beforehand, since taking a link away can't close a loop.
void TAxisSetupForm::RemoveDependClick() {
  Axis* dependant = SelectedAxis(lvAxisDependence);
  if (dependant == nullptr || axis_ == nullptr) return;
  axis_->DisconnectObject(dependant);
  FillDependencePage();
  NotifyRefreshSetup();
}

// Runs from the edit's OnAccess callback and stores the factor at once, with no separate Set
// button.
void TAxisSetupForm::FactorAccess() {
  if (axis_ != nullptr) axis_->SetFactorDependency(deFactor->GetValue());
}
