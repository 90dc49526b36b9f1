/*
 * Edits the Zalar pivot point, the assignment of axes to the six Zalar roles and the sample
 * centre. Role choices, CCW boxes and the move switch are written at once, but a pivot coordinate
 * takes two steps: CoordinateAccess tests the entry against the travel of the X, Y and Z role
 * axes, and SetPointClick stores it. The roles live in the axes themselves, so they are looked up
 * through the manipulator each time. The role lists hold raw Axis pointers, so Fill must run again
 * before they are used once an axis has been deleted. RefreshCenterLabels supplies the actual
 * positions that SetPointClick can take over.
 */
#include "drivers/manipulator/ui/setup/zalar_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/checked_field.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "drivers/manipulator/ui/setup/zalar_reach.h"
#include "framework/tzmdoubleedit.h"
#include "platform/dialog_service.h"

using setup_ui::Formatted;
using setup_ui::Named;
using setup_ui::Q;

namespace {

// Coordinates are numbered from 1 throughout this page, in point_, in the local array p and in
// SetZalarPoint. Entry 0 only fills the gap.
const char* const kCoordinateNames[4] = {"", "X", "Y", "Z"};

// A null manipulator gives an empty list, so callers can loop without a check. Null axes are
// dropped, so a place in the result need not equal the manipulator's axis index.
std::vector<Axis*> AxesOfManipulator(Manipulator* m) {
  std::vector<Axis*> axes;
  if (m == nullptr) return axes;
  for (int i = 0; i < m->AxisCount(); ++i)
    if (Axis* axis = m->GetAxis(i)) axes.push_back(axis);
  return axes;
}

// Returns the first axis in the manipulator's order that carries the role, or null when none does.
Axis* AxisOfRole(Manipulator* m, int role) {
  for (Axis* axis : AxesOfManipulator(m))
    if (axis->GetZalarTypeAxis() == role) return axis;
  return nullptr;
}

// Gives null both when nothing is selected and for the "None" entry, whose stored pointer value is
// 0.
Axis* ChosenAxis(QComboBox* list) {
  const int index = list->currentIndex();
  return index < 0 ? nullptr : reinterpret_cast<Axis*>(list->itemData(index).value<quintptr>());
}

}  // namespace

ZalarPage::ZalarPage(const AxisSetupContext& context, QWidget* parent) : AxisSetupPage(context, "tsZalar", parent) {
  auto* outer = new QVBoxLayout(this);
  QGroupBox* rotation = setup_ui::Group("Zalar Rotation", this);
  outer->addWidget(rotation);
  auto* column = new QVBoxLayout(rotation);

  QGroupBox* point = setup_ui::Group("Parameters point angle", rotation);
  auto* grid = new QGridLayout(point);
  grid->addWidget(new QLabel("Configuring the pivot point of the sample. Please note that the coordinates\n"
                             "are set in accordance with the direction of movement of the axis",
                             point),
                  0, 0, 1, 6);
  const char* labels[3] = {"Coordinate X:", "Coordinate Y:", "Sample thickness:"};
  const char* fields[3] = {"Coordinate X", "Coordinate Y", "Sample thickness"};
  const char* editNames[3] = {"dvPktX", "dvPktY", "dvPktZ"};
  const char* buttonNames[3] = {"btnSetPointX", "btnSetPointY", "btnSetPointThickness"};
  // i is the coordinate number, and i - 1 the place in the name arrays. Row 1 is kept for the
  // "Actual position" heading, so X lands in row 2, beside the "actual" box and position label
  // placed there below.
  for (int i = 1; i <= 3; ++i) {
    point_[i] = Named(setup_ui::DoubleEdit(point, "0.000", -1000000.0, 1000000.0), editNames[i - 1]);
    checked_field::Bind(point_[i], fields[i - 1], nullptr, "[mm]");
    setup_ui::EditRow(grid, 1 + i, labels[i - 1], point_[i], "[mm]");
    auto* set = Named(new QPushButton("Set", point), buttonNames[i - 1]);
    grid->addWidget(set, 1 + i, 3);
    // i is captured by value, because the handler runs long after the loop variable is gone.
    QObject::connect(set, &QPushButton::clicked, this, [this, i] { SetPointClick(i); });
    point_[i]->OnAccess = [this, i](QObject*) { CoordinateAccess(i); };
  }
  cBoxXSetActual = Named(new QCheckBox("actual", point), "cBoxXSetActual");
  cBoxYSetActual = Named(new QCheckBox("actual", point), "cBoxYSetActual");
  grid->addWidget(cBoxXSetActual, 2, 4);
  grid->addWidget(cBoxYSetActual, 3, 4);
  grid->addWidget(new QLabel("Actual position", point), 1, 5);
  labPosXZalar = Named(new QLabel("0.000", point), "labPosXZalar");
  labPosYZalar = Named(new QLabel("0.000", point), "labPosYZalar");
  grid->addWidget(labPosXZalar, 2, 5);
  grid->addWidget(labPosYZalar, 3, 5);
  cBoxZalarMove = Named(new QCheckBox("Active Zalar Move", point), "cBoxZalarMove");
  grid->addWidget(cBoxZalarMove, 4, 4, 1, 2);
  column->addWidget(point);

  gbZalarAxes = Named(setup_ui::Group("Configuration axes", rotation), "gbZalarAxes");
  auto* roles = new QGridLayout(gbZalarAxes);
  roles->addWidget(new QLabel("Axes configuration correspond to\nthe actual arrangement of the manipulator", gbZalarAxes),
                   0, 0, 1, 6);
  struct RoleRow {
    int role;
    const char* label;
    const char* suffix;  // of the list's and the sense box's object names
  };
  const RoleRow rows[6] = {{Axis::kZalarR1, "Zalar Axis R1 :", "R1"}, {Axis::kZalarR2, "Zalar Axis R2 :", "R2"},
                           {Axis::kZalarR3, "Zalar Axis R3 :", "R3"}, {Axis::kZalarX, "Zalar Axis X:", "X"},
                           {Axis::kZalarY, "Zalar Axis Y:", "Y"},     {Axis::kZalarZ, "Zalar Axis Z:", "Z"}};
  for (int i = 0; i < 6; ++i) {
    const int role = rows[i].role;
    // Fills two blocks of three rows, each three columns wide. R1 to R3 take columns 0 to 2; for
    // Zalar Y, i is 4, which gives row 2 and column 3.
    const int row = 1 + i % 3, col = (i / 3) * 3;
    roles->addWidget(new QLabel(rows[i].label, gbZalarAxes), row, col);
    // Lists and boxes are indexed by the role constant, not by the row, so Fill and SetRole can go
    // straight from an axis's role to its widgets.
    roleList_[role] = Named(new QComboBox(gbZalarAxes), ("cBoxZalarRole" + std::string(rows[i].suffix)).c_str());
    roleList_[role]->setMinimumWidth(90);
    roles->addWidget(roleList_[role], row, col + 1);
    roleCCW_[role] = Named(new QCheckBox("CCW", gbZalarAxes), ("cBoxZalarCCW" + std::string(rows[i].suffix)).c_str());
    roles->addWidget(roleCCW_[role], row, col + 2);
    // activated is emitted only when the user picks an entry, so setting the index in code does
    // not reassign a role.
    QObject::connect(roleList_[role], &QComboBox::activated, this, [this, role] { SetRole(role); });
    // The direction belongs to the axis, not to the role. While the list stands on "None", a click
    // changes no axis.
    QObject::connect(roleCCW_[role], &QCheckBox::clicked, this, [this, role] {
      if (Axis* chosen = ChosenAxis(roleList_[role])) chosen->SetRotationCCW(roleCCW_[role]->isChecked());
    });
  }
  column->addWidget(gbZalarAxes);

  QGroupBox* centre = setup_ui::Group("Sample center point", rotation);
  auto* centreGrid = new QGridLayout(centre);
  centreGrid->addWidget(new QLabel("Configuration current point of sample rotation", centre), 0, 0, 1, 4);
  centreGrid->addWidget(new QLabel("Current center position:", centre), 1, 0);
  labCenterPointX = Named(new QLabel("X: 0.000", centre), "labCenterPointX");
  labCenterPointY = Named(new QLabel("Y: 0.000", centre), "labCenterPointY");
  centreGrid->addWidget(labCenterPointX, 1, 1);
  centreGrid->addWidget(labCenterPointY, 1, 2);
  centreGrid->addWidget(new QLabel("New center position", centre), 2, 0);
  labNewCenterPointX = Named(new QLabel("X: 0.000", centre), "labNewCenterPointX");
  labNewCenterPointY = Named(new QLabel("Y: 0.000", centre), "labNewCenterPointY");
  centreGrid->addWidget(labNewCenterPointX, 2, 1);
  centreGrid->addWidget(labNewCenterPointY, 2, 2);
  auto* setCenter = Named(new QPushButton("Set", centre), "btnSetCenter");
  centreGrid->addWidget(setCenter, 2, 3);
  column->addWidget(centre);
  column->addStretch(1);

  QObject::connect(cBoxZalarMove, &QCheckBox::clicked, this, [this] {
    if (ShownManipulator() != nullptr) ShownManipulator()->SetZalarMove(cBoxZalarMove->isChecked());
  });
  QObject::connect(setCenter, &QPushButton::clicked, this, [this] { SetCenterClick(); });
}

// Only the role assignment depends on advanced mode; the pivot point and the sample centre stay
// usable. Direct children are enough, since the inner widgets of a combo box follow its enabled
// state.
void ZalarPage::SetAdvanced(bool on) {
  for (QWidget* w : gbZalarAxes->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(on);
}

// --- Zalar roles ---

void ZalarPage::Fill() {
  Manipulator* manipulator = ShownManipulator();
  const std::vector<Axis*> axes = AxesOfManipulator(manipulator);
  // Relies on the six role constants being consecutive from kZalarX to kZalarR3; a gap would reach
  // a list that was never created.
  for (int role = Axis::kZalarX; role <= Axis::kZalarR3; ++role) {
    QComboBox* list = roleList_[role];
    QSignalBlocker quiet(list);
    list->clear();
    list->addItem("None", QVariant::fromValue<quintptr>(0));
    for (Axis* axis : axes) list->addItem(Q(axis->GetName()), QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(axis)));
    // Every role starts at "None"; the second pass below then selects the axes that do carry a
    // role.
    list->setCurrentIndex(0);
  }
  {
    QSignalBlocker quiet(cBoxZalarMove);
    cBoxZalarMove->setChecked(manipulator != nullptr && manipulator->GetZalarMove());
  }
  for (Axis* axis : axes) {
    const int role = axis->GetZalarTypeAxis();
    // The role is about to be used as an array index, so an axis whose role is not one of the six
    // must be skipped.
    if (role < Axis::kZalarX || role > Axis::kZalarR3) continue;
    QComboBox* list = roleList_[role];
    QSignalBlocker quiet(list);
    for (int i = 0; i < list->count(); ++i)
      if (list->itemText(i).toStdString() == axis->GetName()) list->setCurrentIndex(i);
    setup_ui::SetCheckedQuietly(roleCCW_[role], axis->GetRotationCCW());
  }
  // Without a manipulator the lists hold just "None" and the move box is cleared, while the pivot
  // edits keep their last values.
  if (manipulator == nullptr) return;
  double x = 0.0, y = 0.0, z = 0.0;
  manipulator->GetZalarPoint(&x, &y, &z);
  point_[1]->SetValue(x);
  point_[2]->SetValue(y);
  point_[3]->SetValue(z);
}

void ZalarPage::SetRole(int role) {
  Manipulator* manipulator = ShownManipulator();
  if (manipulator == nullptr) return;
  if (Axis* chosen = ChosenAxis(roleList_[role])) {
    chosen->SetZalarTypeAxis(role);
  } else {
    // "None" does not tell which axis held the role, so the role is taken from every axis that
    // carries it.
    for (Axis* axis : AxesOfManipulator(manipulator))
      if (axis->GetZalarTypeAxis() == role) axis->SetZalarTypeAxis(Axis::kZalarNone);
  }
  // Needed after either branch, since the roles were changed on the axes and the manipulator has
  // not been told yet.
  manipulator->UpdateZalarAxes();
}

// --- pivot point ---

bool ZalarPage::IsPointReachable(double sweep) {
  // Collects the full travel of each axis with an X, Y or Z role: limits of -10 and 40 count as
  // 50. The ranges follow the axis order and not X, Y, Z, and there are fewer than three when a
  // role is unassigned.
  std::vector<double> ranges;
  for (Axis* axis : AxesOfManipulator(ShownManipulator())) {
    const int role = axis->GetZalarTypeAxis();
    if (role == Axis::kZalarX || role == Axis::kZalarY || role == Axis::kZalarZ)
      ranges.push_back(axis->GetMaxPosition() - axis->GetMinPosition());
  }
  return ZalarReach::Reachable(sweep, ranges);
}

// Tests an edited coordinate but does not store it; that is left to the Set button. An entry out
// of reach is replaced by the stored value and the user is told.
void ZalarPage::CoordinateAccess(int index) {
  Manipulator* manipulator = ShownManipulator();
  if (manipulator == nullptr) return;
  double p[4] = {0.0, 0.0, 0.0, 0.0};
  manipulator->GetZalarPoint(&p[1], &p[2], &p[3]);
  const double stored = p[index];
  // Only the edited coordinate is swapped in; the other two come from the manipulator, not from
  // their edits. With (1, 2, 0.5) stored and 9 entered for Y, the point tested is (1, 9, 0.5), and
  // a refusal puts 2 back.
  p[index] = point_[index]->GetValue();
  if (IsPointReachable(ZalarReach::Sweep(p[1], p[2], p[3]))) return;
  point_[index]->SetValue(stored);
  platform::MessageBox(nullptr,
                       std::string("You can not set the coordinate ") + kCoordinateNames[index] +
                           " point due to exceeded range of manipulator motion",
                       "Warning", platform::MB_ICONWARNING);
}

void ZalarPage::SetPointClick(int index) {
  Manipulator* manipulator = ShownManipulator();
  if (manipulator == nullptr) return;
  TZMDoubleEdit* edit = point_[index];
  // The thickness has no "actual" box or position label, so its edit is stored directly.
  if (index == 3) {
    manipulator->SetZalarPoint(edit->GetValue(), 3);
    return;
  }
  QCheckBox* actual = index == 1 ? cBoxXSetActual : cBoxYSetActual;
  QLabel* shown = index == 1 ? labPosXZalar : labPosYZalar;
  if (actual->isChecked()) {
    bool ok = false;
    // A text that is no number reads as 0.
    edit->SetValue(edit->TryCastToDouble(shown->text().toStdString(), &ok));
    // This value came from a label and not from the user's typing, so the reach test is run here
    // explicitly. On a refusal the edit holds the stored coordinate again, and the call below
    // merely writes that back.
    CoordinateAccess(index);
  }
  manipulator->SetZalarPoint(edit->GetValue(), index);
}

// --- sample centre ---

void ZalarPage::RefreshCenterLabels() {
  Manipulator* manipulator = ShownManipulator();
  if (manipulator == nullptr) return;
  // The actual position is the stored centre minus the axis position. With the centre at 12.5 and
  // the X axis at 10, labPosXZalar shows 2.5 and the new centre is offered as 10.
  const double cx = manipulator->GetCenterSamplePosX(), cy = manipulator->GetCenterSamplePosY();
  labCenterPointX->setText(Q("X: " + Formatted(cx)));
  labCenterPointY->setText(Q("Y: " + Formatted(cy)));
  // A role without an axis leaves its position at 0, which is then shown as the new centre, while
  // its actual position label keeps the earlier text.
  double px = 0.0, py = 0.0;
  if (Axis* x = AxisOfRole(manipulator, Axis::kZalarX)) {
    px = x->GetPosition(false);
    labPosXZalar->setText(Q(Formatted(cx - px)));
  }
  if (Axis* y = AxisOfRole(manipulator, Axis::kZalarY)) {
    py = y->GetPosition(false);
    labPosYZalar->setText(Q(Formatted(cy - py)));
  }
  labNewCenterPointX->setText(Q("X: " + Formatted(px)));
  labNewCenterPointY->setText(Q("Y: " + Formatted(py)));
}

// Stores the positions of the X and Y role axes as the new centre, with 0 for a role nobody holds.
// They are read again at the click, so for a moving axis they can differ from the labels. The
// labels themselves follow at the next RefreshCenterLabels, where an axis that has not moved since
// shows an actual position of 0.
void ZalarPage::SetCenterClick() {
  Manipulator* manipulator = ShownManipulator();
  if (manipulator == nullptr) return;
  Axis* x = AxisOfRole(manipulator, Axis::kZalarX);
  Axis* y = AxisOfRole(manipulator, Axis::kZalarY);
  manipulator->SetCenterSamplePosX(x != nullptr ? x->GetPosition(false) : 0.0);
  manipulator->SetCenterSamplePosY(y != nullptr ? y->GetPosition(false) : 0.0);
}
