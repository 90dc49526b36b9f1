// The axis setup window's Zalar page (axis roles, rotation senses, pivot point, sample centre) and
// its TCP page (the request server's port).
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "drivers/manipulator/ui/setup/taxissetupform.h"
#include "drivers/manipulator/ui/setup/zalar_reach.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"
#include "platform/dialog_service.h"

using setup_ui::Formatted;
using setup_ui::Q;

namespace {

// The pivot coordinates are numbered from 1, so slot 0 stays empty and index 2 gives "Y".
const char* const kCoordinateNames[4] = {"", "X", "Y", "Z"};

// A null manipulator gives an empty list and null entries are left out, so callers can loop over
// the result without checks of their own.
std::vector<Axis*> AxesOfManipulator(Manipulator* m) {
  std::vector<Axis*> axes;
  if (m == nullptr) return axes;
  for (int i = 0; i < m->AxisCount(); ++i)
    if (Axis* axis = m->GetAxis(i)) axes.push_back(axis);
  return axes;
}

// Returns the first axis in the manipulator's order that carries the role, or null when none does
// or there is no manipulator.
Axis* AxisOfRole(Manipulator* m, int role) {
  for (Axis* axis : AxesOfManipulator(m))
    if (axis->GetZalarTypeAxis() == role) return axis;
  return nullptr;
}

// Each list entry carries its axis as a pointer stored in an integer. "None" carries 0, so both an
// empty selection and "None" come back as null. The pointers date from the last FillZalarPage, so
// the lists must be refilled whenever the axes change.
Axis* ChosenAxis(QComboBox* list) {
  const int index = list->currentIndex();
  return index < 0 ? nullptr : reinterpret_cast<Axis*>(list->itemData(index).value<quintptr>());
}

}  // namespace

// Only creates and connects the widgets. The values come later from FillZalarPage and
// RefreshCenterLabels.
void TAxisSetupForm::BuildZalarPage() {
  auto* outer = new QVBoxLayout(tsZalar);
  QGroupBox* rotation = setup_ui::Group("Zalar Rotation", tsZalar);
  outer->addWidget(rotation);
  auto* column = new QVBoxLayout(rotation);

  QGroupBox* point = setup_ui::Group("Parameters point angle", rotation);
  auto* grid = new QGridLayout(point);
  grid->addWidget(new QLabel("Configuring the pivot point of the sample. Please note that the coordinates\n"
                             "are set in accordance with the direction of movement of the axis",
                             point),
                  0, 0, 1, 6);
  // Pointers to the members let one loop create all three edits. Position i here is coordinate i +
  // 1 for the handlers.
  TZMDoubleEdit** edits[3] = {&dvPktX, &dvPktY, &dvPktZ};
  const char* labels[3] = {"Coordinate X:", "Coordinate Y:", "Sample thickness:"};
  for (int i = 0; i < 3; ++i) {
    *edits[i] = setup_ui::DoubleEdit(point, "0.000", -1000000.0, 1000000.0);
    // Rows 0 and 1 hold the explanation and the "Actual position" heading, so the coordinates take
    // rows 2 to 4.
    setup_ui::EditRow(grid, 2 + i, labels[i], *edits[i], "[mm]");
    btnSetPoint[i] = new QPushButton("Set", point);
    grid->addWidget(btnSetPoint[i], 2 + i, 3);
    // The index is captured by value, since the loop variable is gone when the button is clicked.
    // The thickness row, i = 2, calls the handler with 3.
    QObject::connect(btnSetPoint[i], &QPushButton::clicked, this, [this, i] { SetZalarPointClick(i + 1); });
    (*edits[i])->OnAccess = [this, i](QObject*) { ZalarCoordinateAccess(i + 1); };
  }
  cBoxXSetActual = new QCheckBox("actual", point);
  cBoxYSetActual = new QCheckBox("actual", point);
  grid->addWidget(cBoxXSetActual, 2, 4);
  grid->addWidget(cBoxYSetActual, 3, 4);
  grid->addWidget(new QLabel("Actual position", point), 1, 5);
  labPosXZalar = new QLabel("0.000", point);
  labPosYZalar = new QLabel("0.000", point);
  grid->addWidget(labPosXZalar, 2, 5);
  grid->addWidget(labPosYZalar, 3, 5);
  cBoxZalarMove = new QCheckBox("Active Zalar Move", point);
  grid->addWidget(cBoxZalarMove, 4, 4, 1, 2);
  column->addWidget(point);

  gbZalarAxes = setup_ui::Group("Configuration axes", rotation);
  auto* roles = new QGridLayout(gbZalarAxes);
  roles->addWidget(new QLabel("Axes configuration correspond to\nthe actual arrangement of the manipulator", gbZalarAxes),
                   0, 0, 1, 6);
  struct RoleRow {
    int role;
    const char* label;
  };
  const RoleRow rows[6] = {{Axis::kZalarR1, "Zalar Axis R1 :"}, {Axis::kZalarR2, "Zalar Axis R2 :"},
                           {Axis::kZalarR3, "Zalar Axis R3 :"}, {Axis::kZalarX, "Zalar Axis X:"},
                           {Axis::kZalarY, "Zalar Axis Y:"},    {Axis::kZalarZ, "Zalar Axis Z:"}};
  for (int i = 0; i < 6; ++i) {
    const int role = rows[i].role;
    // Fills two blocks of three rows. For i = 4, the Y role, this gives row 2 and column 3, so its
    // label, list and check box stand in columns 3, 4 and 5.
    const int row = 1 + i % 3, col = (i / 3) * 3;
    roles->addWidget(new QLabel(rows[i].label, gbZalarAxes), row, col);
    // The arrays are indexed by the role's number and not by the row, because the handlers and
    // FillZalarPage look the widgets up by role.
    cBoxZalarRole[role] = new QComboBox(gbZalarAxes);
    cBoxZalarRole[role]->setMinimumWidth(90);
    roles->addWidget(cBoxZalarRole[role], row, col + 1);
    cBoxZalarCCW[role] = new QCheckBox("CCW", gbZalarAxes);
    roles->addWidget(cBoxZalarCCW[role], row, col + 2);
    // The activated signal comes only from a choice by the user, so selecting an entry from code
    // assigns no role.
    QObject::connect(cBoxZalarRole[role], &QComboBox::activated, this, [this, role] { SetZalarRole(role); });
    QObject::connect(cBoxZalarCCW[role], &QCheckBox::clicked, this, [this, role] { ZalarCCWClick(role); });
  }
  column->addWidget(gbZalarAxes);

  QGroupBox* centre = setup_ui::Group("Sample center point", rotation);
  auto* centreGrid = new QGridLayout(centre);
  centreGrid->addWidget(new QLabel("Configuration current point of sample rotation", centre), 0, 0, 1, 4);
  centreGrid->addWidget(new QLabel("Current center position:", centre), 1, 0);
  labCenterPointX = new QLabel("X: 0.000", centre);
  labCenterPointY = new QLabel("Y: 0.000", centre);
  centreGrid->addWidget(labCenterPointX, 1, 1);
  centreGrid->addWidget(labCenterPointY, 1, 2);
  centreGrid->addWidget(new QLabel("New center position", centre), 2, 0);
  labNewCenterPointX = new QLabel("X: 0.000", centre);
  labNewCenterPointY = new QLabel("Y: 0.000", centre);
  centreGrid->addWidget(labNewCenterPointX, 2, 1);
  centreGrid->addWidget(labNewCenterPointY, 2, 2);
  btnSetCenter = new QPushButton("Set", centre);
  centreGrid->addWidget(btnSetCenter, 2, 3);
  column->addWidget(centre);
  column->addStretch(1);

  QObject::connect(cBoxZalarMove, &QCheckBox::clicked, this, [this] { ZalarMoveClick(); });
  QObject::connect(btnSetCenter, &QPushButton::clicked, this, [this] { SetCenterClick(); });
}

void TAxisSetupForm::BuildServerPage() {
  auto* outer = new QVBoxLayout(tsServer);
  QGroupBox* server = setup_ui::Group("Server Parameters", tsServer);
  auto* grid = new QGridLayout(server);
  grid->addWidget(new QLabel("Configuration TCP connection\nfor manipulator which working as server", server), 0, 0, 1,
                  5);
  grid->addWidget(new QLabel("Address IP:", server), 1, 0);
  // The address is shown for information: its four fields are disabled and no member keeps them,
  // so only the port can be edited.
  const int loopback[4] = {127, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    auto* part = new TZMIntegerEdit(server);
    part->SetMinimum(0);
    part->SetMaximum(255);
    part->SetValue(loopback[i]);
    part->setFixedWidth(40);
    part->setEnabled(false);
    grid->addWidget(part, 1, 1 + i);
  }
  grid->addWidget(new QLabel("Port:", server), 2, 0);
  ivPortSocket = new TZMIntegerEdit(server);
  ivPortSocket->SetMinimum(1025);
  ivPortSocket->SetMaximum(65000);
  ivPortSocket->setFixedWidth(80);
  grid->addWidget(ivPortSocket, 2, 1, 1, 2);
  outer->addWidget(server);
  outer->addStretch(1);
  ivPortSocket->OnAccess = [this](QObject*) { PortAccess(); };
}

// --- Zalar roles ---

void TAxisSetupForm::FillZalarPage() {
  // First every list is reset to "None", then each axis selects itself in the list of the role it
  // carries. A role without an axis therefore stays at "None".
  const std::vector<Axis*> axes = AxesOfManipulator(manipulator_);
  // The loop relies on the role constants running without a gap from kZalarX to kZalarR3.
  for (int role = Axis::kZalarX; role <= Axis::kZalarR3; ++role) {
    QComboBox* list = cBoxZalarRole[role];
    // Clearing and refilling changes the current index several times, and the blocker keeps those
    // signals from going out.
    QSignalBlocker quiet(list);
    list->clear();
    list->addItem("None", QVariant::fromValue<quintptr>(0));
    for (Axis* axis : axes) list->addItem(Q(axis->GetName()), QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(axis)));
    list->setCurrentIndex(0);
  }
  {
    QSignalBlocker quiet(cBoxZalarMove);
    cBoxZalarMove->setChecked(manipulator_ != nullptr && manipulator_->GetZalarMove());
  }
  for (Axis* axis : axes) {
    const int role = axis->GetZalarTypeAxis();
    // The role becomes an array index below, so a value outside the six roles must be skipped
    // here.
    if (role < Axis::kZalarX || role > Axis::kZalarR3) continue;
    QComboBox* list = cBoxZalarRole[role];
    QSignalBlocker quiet(list);
    for (int i = 0; i < list->count(); ++i)
      if (list->itemText(i).toStdString() == axis->GetName()) list->setCurrentIndex(i);
    QSignalBlocker quietBox(cBoxZalarCCW[role]);
    cBoxZalarCCW[role]->setChecked(axis->GetRotationCCW());
  }
  // Without a manipulator the lists offer only "None" and the coordinate edits keep what they
  // show.
  if (manipulator_ == nullptr) return;
  double x = 0.0, y = 0.0, z = 0.0;
  manipulator_->GetZalarPoint(&x, &y, &z);
  dvPktX->SetValue(x);
  dvPktY->SetValue(y);
  dvPktZ->SetValue(z);
}

// Choosing an axis writes the role into that axis, while choosing "None" has to search for the
// axes that carry the role, because the list no longer tells which one it was.
void TAxisSetupForm::SetZalarRole(int role) {
  if (manipulator_ == nullptr) return;
  if (Axis* chosen = ChosenAxis(cBoxZalarRole[role])) {
    chosen->SetZalarTypeAxis(role);
  } else {
    for (Axis* axis : AxesOfManipulator(manipulator_))
      if (axis->GetZalarTypeAxis() == role) axis->SetZalarTypeAxis(Axis::kZalarNone);
  }
  // Runs after both branches, when the axes already carry their new roles.
  manipulator_->UpdateZalarAxes();
}

// The rotation sense belongs to the axis and not to the role, so a click while the list stands at
// "None" changes no axis.
void TAxisSetupForm::ZalarCCWClick(int role) {
  if (Axis* chosen = ChosenAxis(cBoxZalarRole[role])) chosen->SetRotationCCW(cBoxZalarCCW[role]->isChecked());
}

void TAxisSetupForm::ZalarMoveClick() {
  if (manipulator_ != nullptr) manipulator_->SetZalarMove(cBoxZalarMove->isChecked());
}

// --- pivot point ---

bool TAxisSetupForm::IsZalarPointReachable(double sweep) {
  // Collects the travel of each axis with an X, Y or Z role; the rotation roles add nothing. An
  // axis running from -10 to 40 contributes 50. ZalarReach then compares these ranges with the
  // sweep.
  std::vector<double> ranges;
  for (Axis* axis : AxesOfManipulator(manipulator_)) {
    const int role = axis->GetZalarTypeAxis();
    if (role == Axis::kZalarX || role == Axis::kZalarY || role == Axis::kZalarZ)
      ranges.push_back(axis->GetMaxPosition() - axis->GetMinPosition());
  }
  return ZalarReach::Reachable(sweep, ranges);
}

// Tests the edited coordinate together with the two stored ones, not with what the other edits
// show. An accepted value is not stored here, as that is left to SetZalarPointClick. A refused one
// is replaced by the stored value.
void TAxisSetupForm::ZalarCoordinateAccess(int index) {
  if (manipulator_ == nullptr) return;
  // Slot 0 is unused, so the index from 1 to 3 addresses the coordinate directly.
  double p[4] = {0.0, 0.0, 0.0, 0.0};
  manipulator_->GetZalarPoint(&p[1], &p[2], &p[3]);
  TZMDoubleEdit* edits[4] = {nullptr, dvPktX, dvPktY, dvPktZ};
  const double stored = p[index];
  p[index] = edits[index]->GetValue();
  if (IsZalarPointReachable(ZalarReach::Sweep(p[1], p[2], p[3]))) return;
  edits[index]->SetValue(stored);
  platform::MessageBox(nullptr,
                       std::string("You can not set the coordinate ") + kCoordinateNames[index] +
                           " point due to exceeded range of manipulator motion",
                       "Warning", platform::MB_ICONWARNING);
}

// Index 3 is the thickness, which has no "actual" box and is stored straight from its edit. For 1
// and 2 a ticked box first copies the shown actual position into the edit.
void TAxisSetupForm::SetZalarPointClick(int index) {
  if (manipulator_ == nullptr) return;
  if (index == 3) {
    manipulator_->SetZalarPoint(dvPktZ->GetValue(), 3);
    return;
  }
  TZMDoubleEdit* edit = index == 1 ? dvPktX : dvPktY;
  QCheckBox* actual = index == 1 ? cBoxXSetActual : cBoxYSetActual;
  QLabel* shown = index == 1 ? labPosXZalar : labPosYZalar;
  if (actual->isChecked()) {
    bool ok = false;
    // A text that is no number reads as 0.
    edit->SetValue(edit->TryCastToDouble(shown->text().toStdString(), &ok));
    // A refused position makes this call put the stored value back into the edit, so the line
    // after the block then stores the old coordinate again.
    ZalarCoordinateAccess(index);
  }
  manipulator_->SetZalarPoint(edit->GetValue(), index);
}

// --- sample centre ---

void TAxisSetupForm::RefreshCenterLabels() {
  if (manipulator_ == nullptr) return;
  const double cx = manipulator_->GetCenterSamplePosX(), cy = manipulator_->GetCenterSamplePosY();
  labCenterPointX->setText(Q("X: " + Formatted(cx)));
  labCenterPointY->setText(Q("Y: " + Formatted(cy)));
  double px = 0.0, py = 0.0;
  // The actual position is the sample centre minus the axis position: a centre of 12.5 with the
  // axis at 10 shows 2.5. SetZalarPointClick reads this label text back. Without an axis in the
  // role the label keeps its text and px stays 0.
  if (Axis* x = AxisOfRole(manipulator_, Axis::kZalarX)) {
    px = x->GetPosition(false);
    labPosXZalar->setText(Q(Formatted(cx - px)));
  }
  if (Axis* y = AxisOfRole(manipulator_, Axis::kZalarY)) {
    py = y->GetPosition(false);
    labPosYZalar->setText(Q(Formatted(cy - py)));
  }
  // Previews what SetCenterClick would store: the current X and Y axis positions, or 0 for a role
  // that no axis carries.
  labNewCenterPointX->setText(Q("X: " + Formatted(px)));
  labNewCenterPointY->setText(Q("Y: " + Formatted(py)));
}

void TAxisSetupForm::SetCenterClick() {
  if (manipulator_ == nullptr) return;
  Axis* x = AxisOfRole(manipulator_, Axis::kZalarX);
  Axis* y = AxisOfRole(manipulator_, Axis::kZalarY);
  // The positions are read again at the click and not taken from the labels, which may be older.
  manipulator_->SetCenterSamplePosX(x != nullptr ? x->GetPosition(false) : 0.0);
  manipulator_->SetCenterSamplePosY(y != nullptr ? y->GetPosition(false) : 0.0);
}

// --- the request server's port ---

void TAxisSetupForm::FillServerPage() {
  if (manipulator_ != nullptr) ivPortSocket->SetValue(manipulator_->GetPortTCP());
}

void TAxisSetupForm::PortAccess() {
  // Takes effect in the manipulator at once; there is no separate button to confirm the port.
  if (manipulator_ != nullptr) manipulator_->SetPortTCP(ivPortSocket->GetValue());
}
