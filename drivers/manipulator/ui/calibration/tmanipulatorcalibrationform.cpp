/*
 * Stacks one calibration row per axis and fixes the window to the size of the stack. A new
 * manipulator, a showing of the window and a request for new panels all lead to Rebuild, which
 * drops the old rows through DeletePanels and creates new ones. panels_ lists the current rows,
 * while the widgets themselves are children of FlowPanel.
 */
#include "drivers/manipulator/ui/calibration/tmanipulatorcalibrationform.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/calibration/taxiscalibrationform.h"
#include "drivers/manipulator/ui/controllers/form_font.h"

namespace {
constexpr int kEmptyHeight = 50;
}  // namespace

TManipulatorCalibrationForm::TManipulatorCalibrationForm(QWidget* owner)
    : VclForm(owner), panels_(std::make_unique<Zelmar::List<TAxisCalibrationForm*>>()) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  SetCaption("Calibration Axis");
  setFont(FormFont());
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  FlowPanel = new QWidget(this);
  frame->addWidget(FlowPanel);
  auto* rows = new QVBoxLayout(FlowPanel);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  FlowPanelCaption = new QLabel("No axis to calibration", FlowPanel);
  FlowPanelCaption->setAlignment(Qt::AlignCenter);
  rows->addWidget(FlowPanelCaption);
  setFixedSize(303, kEmptyHeight);
}

TManipulatorCalibrationForm::~TManipulatorCalibrationForm() { DeletePanels(true); }

void TManipulatorCalibrationForm::SetManipulator(Manipulator* manipulator) {
  manipulator_ = manipulator;
  Rebuild();
}

void TManipulatorCalibrationForm::showEvent(QShowEvent* e) {
  if (!e->spontaneous()) Rebuild();
  VclForm::showEvent(e);
}

// Each row loses its timer and its axis first, so one that still waits for deleteLater no longer
// follows an axis. With now set, as in the destructor, rows are deleted on the spot.
void TManipulatorCalibrationForm::DeletePanels(bool now) {
  for (int i = 0; i < panels_->Count(); ++i) {
    TAxisCalibrationForm* panel = panels_->Get(i);
    panel->Timer->stop();
    panel->SetAxis(nullptr);
    if (now) {
      delete panel;
    } else {
      // A rebuild may come from inside one of the rows (a notification its click set off).
      panel->hide();
      // Taken out of the layout at once, or the old row would keep its place there until its
      // deletion.
      FlowPanel->layout()->removeWidget(panel);
      panel->deleteLater();
    }
  }
  panels_->Clear();
}

void TManipulatorCalibrationForm::Rebuild() {
  if (manipulator_ == nullptr) return;
  DeletePanels(false);
  int height = 0;
  int width = this->width();
  const int n = manipulator_->AxisCount();
  for (int i = 0; i < n; ++i) {
    Axis* axis = manipulator_->GetAxis(i);
    if (axis == nullptr) continue;
    auto* panel = new TAxisCalibrationForm(FlowPanel);
    panel->SetAxis(axis);
    FlowPanel->layout()->addWidget(panel);
    panel->show();
    panel->btnAuto->setEnabled(false);
    if (axis->GetVisualAutoCalibration()) panel->btnAuto->setEnabled(true);
    panels_->PushBack(panel);
    height += panel->height();
    width = panel->width();
  }
  // Counts the rows built, not AxisCount, because null axes are skipped. Two rows of 60 give a
  // height of 120; no rows give kEmptyHeight with the caption showing.
  FlowPanelCaption->setVisible(panels_->Count() == 0);
  setFixedSize(width, height == 0 ? kEmptyHeight : height);
}
