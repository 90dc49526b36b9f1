/*
 * Holds the builders and the shared behaviour of the stepper pages. A page calls the builders from
 * its constructor, and they create the controls and connect them to the handlers. ShowOwnValues
 * then fills the controls from the axis and ends with the page's own ShowPageValues. UpdateLimits
 * takes the current limits from the axis, and the set buttons send an entry to the driver and
 * store it in the axis.
 */
#include "drivers/manipulator/ui/controllers/tsteppersetupform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRect>
#include <QScopedValueRollback>
#include <QStringList>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/ui/controllers/page_widgets.h"
#include "drivers/manipulator/ui/checked_field.h"
#include "framework/tzmdoubleedit.h"

using namespace page_widgets;

// gbEncoder must already exist, as the whole row is placed in it.
void TStepperSetupForm::BuildWindowRow(int top, int unitWidth, int buttonLeft) {
  Label(gbEncoder, "Window:", 6, top, 45);
  ieWindowSize = ValueEdit<TZMDoubleEdit>(gbEncoder, 52, top, 78, 0.0, 1000000.0, "0.0");
  lbWindowUnit = Label(gbEncoder, "[]", 133, top, unitWidth);
  btnWindowSize = SetButton(gbEncoder, buttonLeft, top);
  ieWindowSize->SetResolution(0.1);
  checked_field::Bind(ieWindowSize, kWindowField, lbWindowUnit);
  QObject::connect(btnWindowSize, &QPushButton::clicked, this, [this] { btnWindowSizeClick(); });
}

void TStepperSetupForm::BuildSteps(const QRect& group, int top, int comboWidth, int buttonLeft,
                                   const QStringList& steps) {
  gbSteps = Group("Steps", group.left(), group.top(), group.width(), group.height());
  Label(gbSteps, "StepsPerRev:", 6, top, 70);
  cbStepsPerRev = new QComboBox(gbSteps);
  // This must come before the lineEdit() connection below, because a combo box has a line edit
  // only while it is editable. It also makes the listed steps suggestions and not the only
  // choices.
  cbStepsPerRev->setEditable(true);
  cbStepsPerRev->setGeometry(78, top, comboWidth, 21);
  btnStepPerRev = SetButton(gbSteps, buttonLeft, top);
  cbStepsPerRev->addItems(steps);
  QObject::connect(btnStepPerRev, &QPushButton::clicked, this, [this] { btnStepPerRevClick(); });
  // Qt emits activated and textEdited only for the user's own picking and typing, so setEditText
  // in ShowOwnValues does not trigger a store.
  QObject::connect(cbStepsPerRev, &QComboBox::activated, this, [this] { cbStepsPerRevChange(); });
  QObject::connect(cbStepsPerRev->lineEdit(), &QLineEdit::textEdited, this, [this] { cbStepsPerRevChange(); });
}

void TStepperSetupForm::BuildCurrents(const QRect& group, int normalTop, int motionTop, int buttonLeft) {
  gbCurrent = Group("Current", group.left(), group.top(), group.width(), group.height());
  // The row takes pointers to the member pointers because it creates the widgets and has to set
  // those members. The maximum of 12.0 holds only until UpdateLimits replaces it.
  const auto row = [&](const char* name, int top, TZMDoubleEdit** edit, QPushButton** button) {
    Label(gbCurrent, name, 6, top, 45);
    *edit = ValueEdit<TZMDoubleEdit>(gbCurrent, 52, top, 78, 0.0, 12.0, "0.0");
    Label(gbCurrent, "[A]", 133, top, 30);
    *button = SetButton(gbCurrent, buttonLeft, top);
    (*edit)->SetResolution(0.1);
  };
  row("Normal:", normalTop, &ieNormalCurrent, &btnNormalCurrent);
  row("Motion:", motionTop, &ieMotionCurrent, &btnMotionCurrent);
  // The maxima are the axis's as the timer ticks.
  checked_field::Bind(ieNormalCurrent, "Normal current", nullptr, "[A]");
  checked_field::Bind(ieMotionCurrent, "Motion current", nullptr, "[A]");
  QObject::connect(btnNormalCurrent, &QPushButton::clicked, this, [this] { btnNormalCurrentClick(); });
  QObject::connect(btnMotionCurrent, &QPushButton::clicked, this, [this] { btnMotionCurrentClick(); });
  const auto store = [this](TZMDoubleEdit* edit, void (Axis::*set)(double)) {
    // Captured by value, since the handler outlives this builder's call.
    return [this, edit, set](QObject*) {
      const double amperes = edit->GetValue();
      WithAxis([&](Axis& axis, MotorDriver*) { std::invoke(set, axis, amperes); });
    };
  };
  ieNormalCurrent->OnAccess = store(ieNormalCurrent, &Axis::SetNormalCurrent);
  ieMotionCurrent->OnAccess = store(ieMotionCurrent, &Axis::SetMotionCurrent);
}

void TStepperSetupForm::BuildDirections(int top, int labelWidth, int listWidth, int listHeight) {
  Label(this, "Directions:", 0, top - 2, labelWidth);
  // The list starts 2 pixels after the label's width and has to end before the button at 164. On
  // the QSD page, 60 + 2 + 98 gives 160.
  checkListBoxDirection = DirectionList(this, labelWidth + 2, top, listWidth, listHeight);
  btnDirections = SetButton(this, 164, top);
  QObject::connect(btnDirections, &QPushButton::clicked, this, [this] { btnDirectionsClick(); });
  // Qt emits itemChanged for changes made by code too, which is why ShowOwnValues fills the list
  // with events off.
  QObject::connect(checkListBoxDirection, &QListWidget::itemChanged, this, [this] { checkListBoxDirectionClick(); });
}

void TStepperSetupForm::UpdateLimits() {
  WithAxis([&](Axis& axis, MotorDriver*) {
    ieNormalCurrent->SetMaximum(axis.GetCurrentNormalMax());
    ieMotionCurrent->SetMaximum(axis.GetCurrentMotionMax());
  });
  TMotorSetupForm::UpdateLimits();
}

void TStepperSetupForm::ShowOwnValues(Axis& axis, MotorDriver* driver) {
  // Covers ShowPageValues as well, and restores the former state on leaving, so a caller that had
  // events off keeps them off.
  const QScopedValueRollback<bool> quiet(eventsEnabled_, false);
  ShowBits(checkListBoxDirection, axis.GetDirectionSettings());
  // Sets the text and not an index, so a count missing from the list, such as 1000 beside 400 and
  // 800, can still be shown.
  cbStepsPerRev->setEditText(QString::number(axis.GetMotorStepsPerRev()));
  cboxEncoder->setChecked(axis.GetUseEncoder());
  ieWindowSize->SetValue(axis.GetEncoderWindowSize());
  ieNormalCurrent->SetValue(axis.GetNormalCurrent());
  ieMotionCurrent->SetValue(axis.GetMotionCurrent());
  AnsiString unit;
  axis.GetPositionUnit(&unit);
  lbWindowUnit->setText(QString::fromStdString("[" + unit + "]"));
  ShowPageValues(axis, driver);
}

void TStepperSetupForm::ShowValues() {
  // The use of the axis ends before the base class shows its part.
  WithAxis([&](Axis& axis, MotorDriver* driver) { ShowOwnValues(axis, driver); });
  TMotorSetupForm::ShowValues();
}

void TStepperSetupForm::btnWindowSizeClick() {
  SendDistance(ieWindowSize, kWindowField, &MotorDriver::SetWindowSize, &Axis::SetEncoderWindowSize);
}

void TStepperSetupForm::btnNormalCurrentClick() {
  // Read once, so the current stored in the axis is the one sent.
  const double amperes = ieNormalCurrent->GetValue();
  SendAndStore([&](MotorDriver& driver, Axis&) { return driver.SetNormalCurrent(amperes); },
               [&](Axis& axis) { axis.SetNormalCurrent(amperes); });
}

void TStepperSetupForm::btnMotionCurrentClick() {
  const double amperes = ieMotionCurrent->GetValue();
  SendAndStore([&](MotorDriver& driver, Axis&) { return driver.SetMotionCurrent(amperes); },
               [&](Axis& axis) { axis.SetMotionCurrent(amperes); });
}
