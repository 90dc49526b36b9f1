#pragma once
// What the pages of the stepper controllers (QSD and the stepper library's) have in common: the
// encoder window, the normal and motion currents, steps per revolution and the direction bits,
// their edit limits and their fill from the axis. Each page places these controls itself, in its
// own order, with the builders here.
#include <QStringList>

#include "drivers/manipulator/ui/controllers/tmotorsetupform.h"

class QCheckBox;
class QListWidget;
class QRect;

class TStepperSetupForm : public TMotorSetupForm {
 public:
  explicit TStepperSetupForm(QWidget* parent = nullptr) : TMotorSetupForm(parent) {}

  void UpdateLimits() override;
  void ShowValues() override;

  void btnWindowSizeClick();
  void btnNormalCurrentClick();
  void btnMotionCurrentClick();
  void btnStepPerRevClick() { SendStepsPerRevolution(cbStepsPerRev); }
  void cbStepsPerRevChange() { StoreStepsPerRevolution(cbStepsPerRev); }
  void btnDirectionsClick() { SendDirections(checkListBoxDirection); }
  void checkListBoxDirectionClick() { StoreDirections(checkListBoxDirection); }

  QGroupBox* gbEncoder = nullptr;
  TZMDoubleEdit* ieWindowSize = nullptr;
  QLabel* lbWindowUnit = nullptr;
  QPushButton* btnWindowSize = nullptr;
  QCheckBox* cboxEncoder = nullptr;
  QGroupBox* gbSteps = nullptr;
  QComboBox* cbStepsPerRev = nullptr;
  QPushButton* btnStepPerRev = nullptr;
  QGroupBox* gbCurrent = nullptr;
  TZMDoubleEdit* ieNormalCurrent = nullptr;
  QPushButton* btnNormalCurrent = nullptr;
  TZMDoubleEdit* ieMotionCurrent = nullptr;
  QPushButton* btnMotionCurrent = nullptr;
  QListWidget* checkListBoxDirection = nullptr;
  QPushButton* btnDirections = nullptr;

 protected:
  // The window row of the encoder group (gbEncoder, made by the page) at top; its edit's entry is
  // the page's own.
  void BuildWindowRow(int top, int unitWidth, int buttonLeft);
  // The steps group with its steps-per-revolution row at top.
  void BuildSteps(const QRect& group, int top, int comboWidth, int buttonLeft, const QStringList& steps);
  // The current group with its normal and motion rows.
  void BuildCurrents(const QRect& group, int normalTop, int motionTop, int buttonLeft);
  // The direction list at top, below its label of labelWidth.
  void BuildDirections(int top, int labelWidth, int listWidth, int listHeight);
  // The values from the axis, events off: the common ones and the page's own (ShowPageValues).
  // Within a use (WithAxis, WithDriver); the driver may be null.
  void ShowOwnValues(Axis& axis, MotorDriver* driver);
  virtual void ShowPageValues(Axis& /*axis*/, MotorDriver* /*driver*/) {}
};
