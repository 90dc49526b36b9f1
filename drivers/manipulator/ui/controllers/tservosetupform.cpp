#include "drivers/manipulator/ui/controllers/tservosetupform.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/motors/servo.h"
#include "drivers/manipulator/ui/controllers/page_widgets.h"
#include "framework/tzmintegeredit.h"
#include "platform/dialog_service.h"

using namespace page_widgets;

TServoSetupForm::TServoSetupForm(QWidget* parent) : TMotorSetupForm(parent) {
  grBoxComm = Group("Motor Type", 0, 114, 201, 102);
  Panel1 = new QWidget(grBoxComm);
  Panel1->setGeometry(6, 16, 189, 40);
  Label7 = Label(Panel1, "PLC Type:", 2, 0, 100);
  rBtnPLC_Q = new QRadioButton("Q", Panel1);
  rBtnPLC_Q->setGeometry(10, 20, 60, 18);
  rBtnPLC_FX = new QRadioButton("FX", Panel1);
  rBtnPLC_FX->setGeometry(90, 20, 60, 18);
  Panel2 = new QWidget(grBoxComm);
  Panel2->setGeometry(6, 58, 189, 40);
  Label6 = Label(Panel2, "Communication type", 2, 0, 150);
  rBtnCOM = new QRadioButton("COM", Panel2);
  rBtnCOM->setGeometry(10, 20, 60, 18);
  rBtnTCP = new QRadioButton("TCP", Panel2);
  rBtnTCP->setGeometry(90, 20, 60, 18);
  GroupBox1 = Group("Pulses", 0, 216, 201, 45);
  labSteps = Label(GroupBox1, "StepsPerRev:", 6, 16, 70);
  iePulse = ValueEdit<TZMIntegerEdit>(GroupBox1, 78, 16, 80, 0, 100000000);
  btnStepPerRev = SetButton(GroupBox1, 166, 16, 25);
  iePulse->SetValue(0);

  // The inherited groups move below the PLC's.
  gbLimitSwitch->setGeometry(0, 263, 201, 56);
  gbFirmware->setGeometry(205, 134, 232, 40);
  btnReadFromDevice->setGeometry(205, 267, 120, 25);

  for (QRadioButton* b : {rBtnPLC_Q, rBtnPLC_FX, rBtnCOM, rBtnTCP})
    QObject::connect(b, &QRadioButton::clicked, this, [this] { PlcTypeClick(); });
  QObject::connect(btnStepPerRev, &QPushButton::clicked, this, [this] { btnStepPerRevClick(); });
  iePulse->OnAccess = [this](QObject*) { iePulseAccess(); };
}

void TServoSetupForm::ShowValues() {
  const auto hold = HoldUse();
  if (Usable()) {
    iePulse->SetValue(axis_->GetMotorStepsPerRev());
    auto* servo = dynamic_cast<Servo*>(driver_);
    const int type = servo != nullptr ? servo->GetPLCDriverType() : -1;
    eventsEnabled_ = false;
    rBtnTCP->setVisible(true);
    rBtnPLC_Q->setChecked(true);
    if (type == 1) rBtnTCP->setChecked(true);
    if (type == 0) rBtnCOM->setChecked(true);
    if (type == 2) {
      rBtnCOM->setChecked(true);
      rBtnPLC_FX->setChecked(true);
      rBtnTCP->setVisible(false);
    }
    eventsEnabled_ = true;
  }
  TMotorSetupForm::ShowValues();
}

void TServoSetupForm::ReadFromDevice() {
  if (Usable()) {
    int pulses = 0;
    if (driver_->GetStepMode(&pulses) == MotorDriver::kDone) {
      axis_->SetMotorStepsPerRev(pulses);
    } else {
      readBackFailures_ = "Pulses ";
      readBackFailed_ = true;
    }
    iePulse->SetValue(pulses);
  }
  TMotorSetupForm::ReadFromDevice();
}

void TServoSetupForm::iePulseAccess() {
  if (axis_ == nullptr || detached_) return;
  if (const auto refusal = StepsPerRevRefusal(iePulse->GetValue())) {
    platform::MessageBox(nullptr, *refusal, "Error", platform::MB_ICONERROR);
    iePulse->SetValue(axis_->GetMotorStepsPerRev());
    return;
  }
  axis_->SetMotorStepsPerRev(iePulse->GetValue());
}

void TServoSetupForm::btnStepPerRevClick() {
  if (!Usable()) return;
  const std::optional<int> pulses = motor_page::ParseSteps(iePulse->text().toStdString());
  if (!pulses) {
    platform::MessageBox(nullptr, motor_page::kWrongSteps, "Error", platform::MB_ICONERROR);
    return;
  }
  if (const auto refusal = StepsPerRevRefusal(*pulses)) {
    platform::MessageBox(nullptr, *refusal, "Error", platform::MB_ICONERROR);
    return;
  }
  SendAndStore([&] { return driver_->SetStepMode(*pulses); }, [&] { axis_->SetMotorStepsPerRev(*pulses); });
}

void TServoSetupForm::PlcTypeClick() {
  if (!eventsEnabled_ || detached_ || driver_ == nullptr) return;
  driver_->SetPLCDriverType(motor_page::ServoPlcType(rBtnPLC_FX->isChecked(), rBtnPLC_Q->isChecked(),
                                                     rBtnCOM->isChecked(), rBtnTCP->isChecked()));
  ShowValues();
}
