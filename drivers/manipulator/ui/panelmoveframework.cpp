/*
 * Keeps the move panels of a set of axes, creates and deletes their widgets, and passes apply,
 * limit and save calls on to them through ForEachPanel. All panels share one start gate, which
 * disables every Move button while a start is under way. Adding or removing a panel sends a layout
 * notice through Notify; advanced mode comes in through Update and is remembered for panels added
 * later.
 */
#include "drivers/manipulator/ui/panelmoveframework.h"

#include <QLayout>
#include <QToolButton>
#include <QWidget>

#include <vector>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/ui/tabstractmoveform.h"
#include "drivers/manipulator/ui/tmoveframeworkform.h"

PanelMoveFramework::PanelMoveFramework(QWidget* parent) : parent_(parent) {
  starts_.SetOnBusy([this](bool busy) {
    ForEachPanel([busy](TMoveFrameworkForm* p) { p->btnMove->setEnabled(!busy); });
    if (onStartBusy_) onStartBusy_(busy);
  });
}

PanelMoveFramework::~PanelMoveFramework() {
  // The start under way moves the panels' axes: it ends while they are all still there.
  starts_.Finish();
  std::vector<TMoveFrameworkForm*> open;
  ForEachPanel([&open](TMoveFrameworkForm* p) { open.push_back(p); });
  // Emptied before the deletes, so the set never lists a panel that is already gone.
  panels_.Clear();
  // Deleting a child widget takes it out of its parent.
  for (TMoveFrameworkForm* p : open) delete p;
}

void PanelMoveFramework::AddAxisPanel(Axis* axis, const AnsiString& configPath) {
  if (!parent_) return;
  auto* panel = new TMoveFrameworkForm(nullptr, configPath, axis);
  // The Qt::Widget flag embeds the form in the parent instead of leaving it a window of its own.
  // Reparenting hides a widget, so Show has to come after it.
  panel->setParent(parent_, Qt::Widget);
  if (parent_->layout() != nullptr) parent_->layout()->addWidget(panel);
  panel->Show();
  panel->SetFramework(this);
  panels_.PushBack(panel);
  Parameters layout;
  layout.Code = Parameters::kLayoutMovePanels;
  Notify(layout);
  // Sends the remembered mode through Update to every panel, which brings the new one into line
  // and leaves advanced_ as it was.
  Parameters advanced;
  advanced.Code = Parameters::kAdvancedMode;
  advanced.Flag = advanced_;
  Update(advanced);
}

void PanelMoveFramework::RemoveAxisPanel(Axis* axis) {
  // Collected first, because erasing inside ForEachPanel would change the set while it is being
  // walked.
  std::vector<TMoveFrameworkForm*> gone;
  ForEachPanel([&](TMoveFrameworkForm* p) {
    if (p->GetAxis() == axis) gone.push_back(p);
  });
  for (TMoveFrameworkForm* p : gone) {
    panels_.Erase(panels_.Find(p));
    delete p;
  }
  Parameters layout;
  layout.Code = Parameters::kLayoutMovePanels;
  Notify(layout);
}

void PanelMoveFramework::ApplyAll() {
  ForEachPanel([](TMoveFrameworkForm* p) { p->ApplyParameters(); });
}

// With velocityOnly the axis's own panels take the velocity; otherwise only the panels of axes
// connected to it apply their parameters, and its own are not called through this path.
void PanelMoveFramework::ApplyToBranch(Axis* axis, bool velocityOnly) {
  if (axis == nullptr) return;
  if (velocityOnly) {
    ForEachPanel([axis](TMoveFrameworkForm* p) {
      if (p->GetAxis() == axis) p->ApplyVelocity();
    });
    return;
  }
  // A snapshot of the dependants, so no set lock is held while the panels apply.
  std::vector<Axis*> dependants;
  axis->GetConnectedObjectList()->ForEach([&dependants](Zelmar::Object* o) {
    // Connected objects that are not axes are passed over.
    if (auto* dependant = dynamic_cast<Axis*>(o)) dependants.push_back(dependant);
  });
  for (Axis* dependant : dependants)
    ForEachPanel([dependant](TMoveFrameworkForm* p) {
      if (p->GetAxis() == dependant) p->ApplyParameters();
    });
}

void PanelMoveFramework::UpdateLimitsAll() {
  ForEachPanel([](TMoveFrameworkForm* p) {
    if (TAbstractMoveForm* form = p->GetCurrentForm()) form->UpdateLimits();
  });
}

void PanelMoveFramework::SaveShownTypesAll(TZMIniFile& store) {
  ForEachPanel([&store](TMoveFrameworkForm* p) { p->SaveShownTypes(store); });
}

void PanelMoveFramework::Update(Parameters parameters) {
  // Other codes, the layout notice among them, are ignored here.
  if (parameters.Code != Parameters::kAdvancedMode) return;
  ForEachPanel([&parameters](TMoveFrameworkForm* p) { p->Update(parameters); });
  advanced_ = parameters.Flag;
}
