/*
 * Common ground of the setup pages: it reaches the move panels through the window's context and
 * switches the controls of whole groups together.
 */
#include "drivers/manipulator/ui/setup/axis_setup_page.h"

#include <QGroupBox>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/ui/panelmoveframework.h"

// Keeps a reference, so the context must outlive the page, and an axis put into it later is seen
// at once.
AxisSetupPage::AxisSetupPage(const AxisSetupContext& context, const char* objectName, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(objectName);
}

void AxisSetupPage::UpdatePanelLimits() const {
  if (context_.panels != nullptr) context_.panels->UpdateLimitsAll();
}

void AxisSetupPage::EnableChildren(std::initializer_list<QGroupBox*> groups, bool enabled) {
  for (QGroupBox* group : groups)
    for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(enabled);
}

bool AxisSetupPage::IsInMotion(Axis& axis) {
  // A move whose part is kDependantsWaiting does not count as motion.
  const KnownMotion motion = axis.Motion();
  return motion.is == KnownMotion::Is::kMoving && motion.part != KnownMotion::Part::kDependantsWaiting;
}
