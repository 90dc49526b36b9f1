#include "drivers/manipulator/ui/controllers/tmotorsetupform.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimer>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/ui/controllers/com_port_list.h"
#include "drivers/manipulator/ui/controllers/controller_broadcast.h"
#include "drivers/manipulator/ui/controllers/form_font.h"
#include "drivers/manipulator/ui/controllers/page_widgets.h"
#include "drivers/manipulator/ui/controllers/polling_pause.h"
#include "drivers/manipulator/ui/controllers/wait_cursor.h"
#include "drivers/manipulator/ui/password_gate.h"
#include "drivers/manipulator/ui/tpassworddlg.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"
#include "platform/dialog_service.h"
#include "platform/runtime_text.h"

namespace {

using namespace page_widgets;

constexpr const char* kDashes = "-------------";

uint32_t IconOf(const std::string& caption) {
  if (caption == "Error") return platform::MB_ICONERROR;
  if (caption == "Warning") return platform::MB_ICONWARNING;
  return platform::MB_ICONINFORMATION;
}

int FieldOf(const std::string& text, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    start = text.find('.', start);
    if (start == std::string::npos) return 0;
    ++start;
  }
  const std::string field = text.substr(start, text.find('.', start) - start);
  return platform::StrToIntDef(field, 0);
}

}  // namespace

TMotorSetupForm::TMotorSetupForm(QWidget* parent) : VclForm(parent) {
  setWindowFlags(Qt::FramelessWindowHint);
  setFixedSize(437, 321);
  setFont(FormFont());
  PasswordDlg = new TPasswordDlg(this);

  gbHardware = Group("Hardware Settings:", 0, 0, 201, 114);
  panelCOM = new QWidget(gbHardware);
  panelCOM->setGeometry(10, 13, 185, 24);
  Label(panelCOM, "Port COM:", 0, 1, 55);
  cboxPortNo = new QComboBox(panelCOM);
  cboxPortNo->setGeometry(58, 0, 110, 22);
  cboxPortNo->setToolTip("Select COM");
  panelCOM->hide();
  panelTCP = new QWidget(gbHardware);
  panelTCP->setGeometry(10, 14, 185, 24);
  Label(panelTCP, "Adres IP:", 0, 1, 45);
  TZMIntegerEdit** ip[] = {&IP1, &IP2, &IP3, &IP4};
  for (int i = 0; i < 4; ++i) *ip[i] = ValueEdit<TZMIntegerEdit>(panelTCP, 46 + i * 29, 0, 27, 0, 255);
  btnSetIPAddress = SetButton(panelTCP, 163, 0, 22);
  panelTCP->hide();
  Label(gbHardware, "Address:", 10, 50, 48);
  ieMotorAddress = ValueEdit<TZMIntegerEdit>(gbHardware, 60, 50, 80, 0, 254);
  btnSetMotorAddress = SetButton(gbHardware, 148, 50);
  Label(gbHardware, "Group:", 10, 80, 48);
  ieMotorGroup = ValueEdit<TZMIntegerEdit>(gbHardware, 60, 80, 80, 0, 255);
  btnSetMotorGroup = SetButton(gbHardware, 148, 80);

  gbStatus = Group("Status", 205, 0, 232, 64);
  lbStatus = new QLabel(gbStatus);
  lbStatus->setGeometry(10, 16, 215, 16);
  Label(gbStatus, "Motor:", 10, 29, 55);
  lbMotorSteps = new QLabel("0", gbStatus);
  lbMotorSteps->setGeometry(70, 32, 150, 16);
  Label(gbStatus, "Encoder:", 10, 43, 55);
  lbEncoderSteps = new QLabel("0", gbStatus);
  lbEncoderSteps->setGeometry(70, 46, 150, 16);

  gbMotorSpeed = Group("Motor speed", 205, 66, 232, 66);
  Label(gbMotorSpeed, "Acceleration:", 6, 16, 70);
  deAcceleration = ValueEdit<TZMDoubleEdit>(gbMotorSpeed, 76, 16, 60, 0.0, 99999.0, "0.000");
  lbAccelUnit = Label(gbMotorSpeed, "[]", 139, 16, 54);
  btnSetAcceleration = SetButton(gbMotorSpeed, 194, 16, 30);
  Label(gbMotorSpeed, "Deceleration:", 6, 40, 70);
  deDeceleration = ValueEdit<TZMDoubleEdit>(gbMotorSpeed, 76, 40, 60, 0.0, 99999.0, "0.000");
  lbDecelUnit = Label(gbMotorSpeed, "[]", 139, 40, 54);
  btnSetDeceleration = SetButton(gbMotorSpeed, 194, 40, 30);
  deAcceleration->SetResolution(0.1);
  deDeceleration->SetResolution(0.1);

  gbLimitSwitch = Group("Limit Switch", 0, 118, 201, 62);
  rdBtnLSOn = new QRadioButton("Limit Switch ON", gbLimitSwitch);
  rdBtnLSOn->setGeometry(10, 18, 180, 18);
  rdBtnLSOff = new QRadioButton("Limit Switch OFF", gbLimitSwitch);
  rdBtnLSOff->setGeometry(10, 38, 180, 18);

  gbFirmware = Group("Firmware", 0, 184, 201, 42);
  labVersionFirmware = new QLabel(gbFirmware);
  labVersionFirmware->setGeometry(10, 18, 185, 16);

  btnReadFromDevice = new QPushButton("Read from device", this);
  btnReadFromDevice->setGeometry(0, 292, 120, 25);

  portList_ = ComPortList::FindHere();
  for (int number : portList_) cboxPortNo->addItem(QString("COM%1").arg(number), number);
  cboxPortNo->setCurrentIndex(-1);

  QObject::connect(btnSetMotorAddress, &QPushButton::clicked, this, [this] { btnSetMotorAddressClick(); });
  QObject::connect(btnSetMotorGroup, &QPushButton::clicked, this, [this] { btnSetMotorGroupClick(); });
  ieMotorAddress->OnAccess = [this](QObject*) { ieMotorAddressAccess(); };
  ieMotorGroup->OnAccess = [this](QObject*) { ieMotorGroupAccess(); };
  QObject::connect(cboxPortNo, &QComboBox::activated, this, [this](int) { cboxPortNoClick(); });
  QObject::connect(btnSetIPAddress, &QPushButton::clicked, this, [this] { btnSetIPAddressClick(); });
  QObject::connect(btnSetAcceleration, &QPushButton::clicked, this, [this] { btnSetAccelerationClick(); });
  QObject::connect(btnSetDeceleration, &QPushButton::clicked, this, [this] { btnSetDecelerationClick(); });
  deAcceleration->OnAccess = [this](QObject*) { deAccelerationAccess(); };
  deDeceleration->OnAccess = [this](QObject*) { deDecelerationAccess(); };
  QObject::connect(btnReadFromDevice, &QPushButton::clicked, this, [this] { btnReadFromDeviceClick(); });
  lsGate_ = new PasswordGate(PasswordDlg, {rdBtnLSOn, rdBtnLSOff},
                             [this](QAbstractButton* b, bool) { LimitSwitchChanged(static_cast<QRadioButton*>(b)); },
                             this);

  Timer = new QTimer(this);
  Timer->setInterval(300);
  QObject::connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  Timer->start();
}

TMotorSetupForm::~TMotorSetupForm() { Timer->stop(); }

QGroupBox* TMotorSetupForm::Group(const char* title, int left, int top, int width, int height) {
  auto* box = new QGroupBox(title, this);
  box->setGeometry(left, top, width, height);
  return box;
}

void TMotorSetupForm::SetMotor(MotorDriver* driver, Axis* axis) {
  // Ticks run on this thread, so none is under way here.
  Timer->stop();
  driver_ = driver;
  axis_ = axis;
  Timer->start();
}

MotorPageUnits TMotorSetupForm::Units() {
  MotorPageUnits units;
  if (axis_ == nullptr) return units;
  units.gear = axis_->GetGear();
  units.stepsPerRevolution = axis_->GetMotorStepsPerRev();
  units.unitsPerRevolution = axis_->GetUnitsPerRevolution();
  units.rotary = dynamic_cast<RotatoricAxis*>(axis_) != nullptr;
  return units;
}

std::optional<int> TMotorSetupForm::UnitsToSteps(double value) { return Units().UnitsToSteps(value); }
double TMotorSetupForm::StepsToUnits(int steps) { return Units().StepsToUnits(steps); }
double TMotorSetupForm::StepsToUnitsPerRevolution(int steps) { return Units().StepsToUnitsPerRevolution(steps); }

void TMotorSetupForm::Report(const motor_page::ReadBackReport& report) {
  platform::MessageBox(nullptr, report.text, report.caption, IconOf(report.caption));
}

void TMotorSetupForm::ShowResult(int result) { Report(motor_page::SetResultMessage(result)); }

void TMotorSetupForm::UpdateLimits() {
  const auto use = HoldUse();
  if (!Attached()) return;
  deAcceleration->SetMinimum(axis_->GetMinAcceleration());
  deAcceleration->SetMaximum(axis_->GetMaxAcceleration());
  deDeceleration->SetMinimum(axis_->GetMinDeceleration());
  deDeceleration->SetMaximum(axis_->GetMaxDeceleration());
}

void TMotorSetupForm::TimerTimer() {
  const auto use = HoldUse();
  if (!Attached()) return;
  if (driver_ != nullptr)
    lbStatus->setText(QString::fromStdString(
        motor_page::StatusCaption(axis_->StatusText(driver_->GetLastStatus()), driver_->GetRawStatus())));
  else
    lbStatus->setText(QString::fromStdString(motor_page::StatusCaption("", 0)));
  int motor = 0, encoder = 0;
  axis_->ToSteps(axis_->GetMotorPosition(), &motor);
  axis_->ToSteps(axis_->GetEncoderPosition(), &encoder);
  lbMotorSteps->setText(QString::number(motor));
  lbEncoderSteps->setText(QString::number(encoder));
  UpdateLimits();
}

void TMotorSetupForm::SetGroupControlsEnabled(bool enabled) {
  for (QGroupBox* group : findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
    for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      child->setEnabled(enabled);
      for (QWidget* inner : child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) inner->setEnabled(enabled);
    }
  }
}

void TMotorSetupForm::ShowFirmware() {
  const AnsiString type = driver_ != nullptr ? driver_->TypeName() : AnsiString();
  labVersionFirmware->setText(
      QString::fromStdString(motor_page::FirmwareCaption(type, axis_ != nullptr ? axis_->GetFirmwareVersion() : 0)));
}

void TMotorSetupForm::ShowLimitSwitches(bool on) {
  const QScopedValueRollback<bool> quiet(eventsEnabled_, false);
  if (on)
    rdBtnLSOn->setChecked(true);
  else
    rdBtnLSOff->setChecked(true);
  lsGate_->Sync();
}

void TMotorSetupForm::ShowValues() {
  const auto use = HoldUse();
  if (!Usable()) {
    cboxPortNo->setCurrentIndex(-1);
    for (QWidget* edit : std::initializer_list<QWidget*>{ieMotorAddress, ieMotorGroup, deAcceleration, deDeceleration})
      static_cast<TZMCustomEdit*>(edit)->setText(kDashes);
    {
      const QScopedValueRollback<bool> quiet(eventsEnabled_, false);
      for (QRadioButton* b : {rdBtnLSOn, rdBtnLSOff}) {
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
      }
      lsGate_->Sync();
    }
    SetGroupControlsEnabled(false);
    return;
  }
  SetGroupControlsEnabled(true);
  const int port = driver_->GetCOM();
  cboxPortNo->setCurrentIndex(cboxPortNo->findData(port));
  const std::string address = driver_->GetIPAddress();
  TZMIntegerEdit* ip[] = {IP1, IP2, IP3, IP4};
  for (size_t i = 0; i < 4; ++i) ip[i]->SetValue(FieldOf(address, i));
  const bool tcp = driver_->IsEthernetPLC();
  QWidget* used = tcp ? panelTCP : panelCOM;
  QWidget* other = tcp ? panelCOM : panelTCP;
  used->move(10, tcp ? 14 : 13);
  used->show();
  other->hide();
  ieMotorAddress->SetValue(driver_->GetAddress());
  ieMotorGroup->SetValue(driver_->GetGroup());
  ShowFirmware();
  ShowLimitSwitches(axis_->GetLSState() == Axis::kLSStateOn);
  deAcceleration->SetValue(axis_->GetAcceleration());
  deDeceleration->SetValue(axis_->GetDeceleration());
  AnsiString unit;
  axis_->GetAccelerationUnit(&unit);
  lbAccelUnit->setText(QString::fromStdString("[" + unit + "]"));
  lbDecelUnit->setText(QString::fromStdString("[" + unit + "]"));
}

void TMotorSetupForm::ReadBack(const motor_page::ReadBackCollector& pageReads) {
  WaitCursor hourglass;
  motor_page::ReadBackReport report;
  {
    const auto use = HoldUse();
    if (!Usable()) return;
    const bool hardwareReset = motor_page::IsHardwareReset(driver_->GetLastStatus());
    motor_page::ReadBackCollector reads(hardwareReset);
    double acceleration = 0, deceleration = 0;
    reads.Read(driver_->GetAcceleration(&acceleration), "Acceleration ",
               [&] { axis_->SetAcceleration(acceleration, false); });
    reads.Read(driver_->GetDeceleration(&deceleration), "Deceleration ",
               [&] { axis_->SetDeceleration(deceleration, false); });
    int letter = 0;
    bool switchesOn = axis_->GetLSState() == Axis::kLSStateOn;
    reads.Read(driver_->ReadLockedLS(&letter, true), "Limit switch ", [&] {
      switchesOn = letter == Axis::kLSStateOn;
      axis_->SetLSEnabled(switchesOn);
    });
    int version = 0;
    reads.Read(driver_->GetVersion(&version), "Version firmware ", [&] { axis_->SetFirmwareVersion(version); });
    ShowFirmware();
    deAcceleration->SetValue(axis_->GetAcceleration());
    deDeceleration->SetValue(axis_->GetDeceleration());
    ShowLimitSwitches(switchesOn);
    report = motor_page::ReadBackMessage(hardwareReset, reads, pageReads);
  }
  Report(report);
}

void TMotorSetupForm::WriteToEveryController(const char* inMotionText, const char* warning,
                                              const std::function<int()>& write) {
  if (!Usable() || axis_->IsMoving()) {
    platform::MessageBox(nullptr, inMotionText, "Error", platform::MB_ICONERROR);
    return;
  }
  if (platform::MessageBox(nullptr, warning, "Warning", platform::MB_OKCANCEL | platform::MB_ICONWARNING) !=
      platform::IDOK)
    return;
  WaitCursor hourglass;
  int result;
  {
    // The driver may have gone while the question was open.
    const auto use = HoldUse();
    if (!Usable()) return;
    PollingPause pause(*axis_);
    result = write();
  }
  ShowResult(result);
}

void TMotorSetupForm::btnSetMotorAddressClick() {
  WriteToEveryController("Axis in motion. You can't change the device address", kAddressWarning, [this] {
    return controller_broadcast::SendAddress(*driver_, ieMotorAddress->GetValue(), ieMotorGroup->GetValue());
  });
}

void TMotorSetupForm::btnSetMotorGroupClick() {
  WriteToEveryController("I'm in motion. You can't change the logical device group", kGroupWarning,
                         [this] { return controller_broadcast::SendGroup(*driver_, ieMotorGroup->GetValue()); });
}

void TMotorSetupForm::ieMotorAddressAccess() {
  const auto use = HoldUse();
  if (Usable()) driver_->SetAddress(ieMotorAddress->GetValue());
}

void TMotorSetupForm::ieMotorGroupAccess() {
  const auto use = HoldUse();
  if (Usable()) driver_->SetGroup(ieMotorGroup->GetValue());
}

void TMotorSetupForm::ChangeLink(const std::function<void()>& change) {
  const auto use = HoldUse();
  if (!Usable()) return;
  WaitCursor hourglass;
  PollingPause pause(*axis_);
  change();
}

void TMotorSetupForm::cboxPortNoClick() {
  if (cboxPortNo->currentIndex() < 0) return;
  ChangeLink([this] { driver_->SetCOM(cboxPortNo->currentData().toInt()); });
}

void TMotorSetupForm::btnSetIPAddressClick() {
  const std::string address = std::to_string(IP1->GetValue()) + "." + std::to_string(IP2->GetValue()) + "." +
                              std::to_string(IP3->GetValue()) + "." + std::to_string(IP4->GetValue());
  ChangeLink([this, &address] { driver_->SetIPAddress(address); });
}

void TMotorSetupForm::LimitSwitchChanged(QRadioButton* button) {
  if (!eventsEnabled_) return;
  const bool on = button == rdBtnLSOn;
  WaitCursor hourglass;
  int result = MotorDriver::kWrongState;
  {
    const auto use = HoldUse();
    if (!Attached() || (on && driver_ == nullptr)) return;
    MotorDriver* driver = axis_->GetMotorDriver();
    if (on)
      result = driver_->EnableLimitSwitches();
    else if (driver != nullptr)
      result = driver->DisableLimitSwitches();
    axis_->SetLSEnabled(on);
  }
  ShowResult(result);
}

void TMotorSetupForm::deAccelerationAccess() {
  const auto use = HoldUse();
  if (Usable()) axis_->SetAcceleration(deAcceleration->GetValue(), false);
}

void TMotorSetupForm::deDecelerationAccess() {
  const auto use = HoldUse();
  if (Usable()) axis_->SetDeceleration(deDeceleration->GetValue(), false);
}

void TMotorSetupForm::btnSetAccelerationClick() {
  const double value = deAcceleration->GetValue();
  SendAndStore([&] { return axis_->SetAcceleration(value, true); }, [&] { axis_->SetSavedAcceleration(value); },
               true);
}

void TMotorSetupForm::btnSetDecelerationClick() {
  const double value = deDeceleration->GetValue();
  SendAndStore([&] { return axis_->SetDeceleration(value, true); }, [&] { axis_->SetSavedDeceleration(value); },
               true);
}

void TMotorSetupForm::SendAndStore(const std::function<int()>& send, const std::function<void()>& store,
                                   bool storeAlways) {
  int result;
  {
    WaitCursor hourglass;
    const auto use = HoldUse();
    if (!Usable()) return;
    result = send();
    if (result == MotorDriver::kDone || storeAlways) store();
  }
  ShowResult(result);
}

void TMotorSetupForm::RefuseSteps(const char* field, double value, bool velocity) {
  AnsiString unit;
  if (axis_ != nullptr) velocity ? axis_->GetVelocityUnit(&unit) : axis_->GetPositionUnit(&unit);
  platform::MessageBox(nullptr,
                       motor_page::TooManyStepsText(field, platform::FloatToStr(value), "[" + unit + "]",
                                                    platform::FormatFloat("0.000", Units().LargestUnits())),
                       "Error", platform::MB_ICONERROR);
}

std::optional<int> TMotorSetupForm::StepsOrRefuse(const char* field, double distance) {
  std::optional<int> steps = UnitsToSteps(distance);
  if (!steps) RefuseSteps(field, distance);
  return steps;
}

void TMotorSetupForm::StoreDistance(TZMDoubleEdit* edit, const char* field, int (Axis::*set)(double),
                                    double (Axis::*get)()) {
  if (!Attached()) return;
  const double distance = edit->GetValue();
  bool stored = false;
  if (StepsOrRefuse(field, distance)) {
    // The axis rounds its own way and may still refuse: that is shown too.
    stored = std::invoke(set, axis_, distance) != MotorDriver::kBadParameter;
    if (!stored) RefuseSteps(field, distance);
  }
  if (!stored) edit->SetValue(std::invoke(get, axis_));
}

void TMotorSetupForm::SendDistance(TZMDoubleEdit* edit, const char* field, int (MotorDriver::*send)(int),
                                   int (Axis::*set)(double)) {
  if (!Usable()) return;
  const double distance = edit->GetValue();
  const std::optional<int> steps = StepsOrRefuse(field, distance);
  if (!steps) return;
  MotorDriver* driver = driver_;
  Axis* axis = axis_;
  SendAndStore([driver, send, count = *steps] { return std::invoke(send, driver, count); },
               [axis, set, distance] { std::invoke(set, axis, distance); });
}

std::optional<std::string> TMotorSetupForm::StepsPerRevRefusal(int steps) {
  if (axis_ == nullptr) return std::nullopt;
  const bool rotary = dynamic_cast<RotatoricAxis*>(axis_) != nullptr;
  const ConfigRules::Motion motion{double(steps), axis_->GetVelocity(), axis_->GetGear(), rotary};
  if (auto refusal = ConfigRules::StepRateRefusal(motion, ConfigRules::Factor::kStepsPerRev, "StepsPerRev", ""))
    return refusal;
  // Every distance the axis keeps goes to the controller in steps: each must still fit.
  MotorPageUnits units = Units();
  units.stepsPerRevolution = steps;
  AnsiString position, velocity;
  axis_->GetPositionUnit(&position);
  axis_->GetVelocityUnit(&velocity);
  const auto kept = axis_->KeptInSteps(axis_->GetMaxPosition(), axis_->GetMinPosition());
  const std::optional<StepRules::Kept> uncountable = units.Rules().FirstUncountable(kept);
  if (!uncountable) return std::nullopt;
  const AnsiString& unit = uncountable->kind == StepRules::Kind::kSpeed ? velocity : position;
  return "With StepsPerRev " + std::to_string(steps) + ", " +
         motor_page::TooManyStepsText(uncountable->field, platform::FloatToStr(uncountable->value), "[" + unit + "]",
                                      platform::FormatFloat("0.000", units.LargestUnits()));
}

void TMotorSetupForm::SendStepsPerRevolution(const QComboBox* steps) {
  if (!Usable()) return;
  const std::optional<int> value = motor_page::ParseSteps(steps->currentText().toStdString());
  if (!value) {
    platform::MessageBox(nullptr, motor_page::kWrongSteps, "Error", platform::MB_ICONERROR);
    return;
  }
  if (const auto refusal = StepsPerRevRefusal(*value)) {
    platform::MessageBox(nullptr, *refusal, "Error", platform::MB_ICONERROR);
    return;
  }
  SendAndStore([&] { return driver_->SetStepMode(*value); }, [&] { axis_->SetMotorStepsPerRev(*value); });
}

void TMotorSetupForm::StoreStepsPerRevolution(const QComboBox* steps) {
  const auto use = HoldUse();
  if (!eventsEnabled_ || !Attached()) return;
  // Typed digit by digit: a text that would stop the axis is not stored (Set says why).
  if (const std::optional<int> value = motor_page::ParseSteps(steps->currentText().toStdString()))
    if (!StepsPerRevRefusal(*value)) axis_->SetMotorStepsPerRev(*value);
}

void TMotorSetupForm::SendDirections(const QListWidget* directions) {
  const int bits = page_widgets::CheckedBits(directions);
  SendAndStore([&] { return driver_->SetDirectionSettings(bits); }, [&] { axis_->SetDirectionSettings(bits); });
}

void TMotorSetupForm::StoreDirections(const QListWidget* directions) {
  const auto use = HoldUse();
  if (eventsEnabled_ && Attached()) axis_->SetDirectionSettings(page_widgets::CheckedBits(directions));
}
