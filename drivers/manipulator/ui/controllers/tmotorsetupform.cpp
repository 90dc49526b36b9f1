/*
 * Builds the controls a motor-controller page starts from and moves values between them, the axis
 * and the driver. SetMotor attaches the pair, ShowValues fills the fields from it, and a timer
 * keeps the status, step counts and ramp limits current. Handlers act inside WithDriver or
 * WithAxis and carry a result or refusal out to a message box once the action has ended. Two
 * members tie fills and handlers together: eventsEnabled_ mutes change handlers while code sets
 * controls, and lsShown_ remembers which limit-switch state is displayed.
 */
#include "drivers/manipulator/ui/controllers/tmotorsetupform.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimer>

#include <tuple>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/motors/motor_values.h"
#include "drivers/manipulator/ui/controllers/com_port_list.h"
#include "drivers/manipulator/ui/controllers/controller_broadcast.h"
#include "drivers/manipulator/ui/controllers/controller_change.h"
#include "drivers/manipulator/ui/controllers/form_font.h"
#include "drivers/manipulator/ui/controllers/page_widgets.h"
#include "drivers/manipulator/ui/controllers/polling_pause.h"
#include "drivers/manipulator/ui/controllers/wait_cursor.h"
#include "drivers/manipulator/ui/checked_field.h"
#include "drivers/manipulator/ui/password_gate.h"
#include "drivers/manipulator/ui/tpassworddlg.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"
#include "platform/dialog_service.h"
#include "platform/runtime_text.h"

namespace {

using namespace page_widgets;

constexpr const char* kDashes = "-------------";

// A controller's own address (the broadcast address reaches every controller) and its group: the
// edits clamp to these, and a file keeps them.
constexpr int kHighestAddress = motor::kBroadcastAddress - 1;
constexpr int kHighestGroup = motor::kBroadcastGroup;
// Tied to ConfigRules at compile time: a highest address or group that the rule for the file does
// not hold stops the build.
static_assert(ConfigRules::Holds(ConfigRules::kMotorDeviceAddress, 0, kHighestAddress));
static_assert(ConfigRules::Holds(ConfigRules::kMotorLogicalGroup, 0, kHighestGroup));

// Keyed on the caption texts that ReadBackMessage and SetResultMessage return; a caption not
// listed here gets the information icon, so a renamed one would lose its own icon without any
// error.
uint32_t IconOf(const std::string& caption) {
  if (caption == "Error") return platform::MB_ICONERROR;
  if (caption == "Warning") return platform::MB_ICONWARNING;
  return platform::MB_ICONINFORMATION;
}

// Field number index of a dotted text, counted from 0. In "12.34", index 1 finds the dot at 2,
// starts at 3 and, with no further dot, takes the rest: 34. Index 2 finds no second dot and gives
// 0, as does a field that is not a number.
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

// The order of construction matters in places: the password dialog and both radio buttons must
// exist before lsGate_ takes them, and the edits before checked_field binds them. Widgets get this
// form or one of its boxes as parent, so Qt deletes them with the form.
TMotorSetupForm::TMotorSetupForm(QWidget* parent) : VclForm(parent) {
  setWindowFlags(Qt::FramelessWindowHint);
  setFixedSize(437, 321);
  setFont(FormFont());
  PasswordDlg = new TPasswordDlg(this);

  gbHardware = Group("Hardware Settings:", 0, 0, 201, 114);
  // panelCOM and panelTCP share one place in the box, so both start hidden and ShowValues shows
  // the one that fits the driver.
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
  ieMotorAddress = ValueEdit<TZMIntegerEdit>(gbHardware, 60, 50, 80, 0, kHighestAddress);
  btnSetMotorAddress = SetButton(gbHardware, 148, 50);
  Label(gbHardware, "Group:", 10, 80, 48);
  ieMotorGroup = ValueEdit<TZMIntegerEdit>(gbHardware, 60, 80, 80, 0, kHighestGroup);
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
  // The ramps take the axis's limits as their range as the timer ticks.
  checked_field::Bind(ieMotorAddress, "Address");
  checked_field::Bind(ieMotorGroup, "Group");
  for (TZMIntegerEdit* part : {IP1, IP2, IP3, IP4}) checked_field::Bind(part, "IP address");
  checked_field::Bind(deAcceleration, "Acceleration", lbAccelUnit);
  checked_field::Bind(deDeceleration, "Deceleration", lbDecelUnit);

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
  // The port number is stored as the item's data, because a row's position says nothing about it:
  // with ports 1 and 5 present, COM5 is row 1. Lookups therefore go through findData and
  // currentData.
  for (int number : portList_) cboxPortNo->addItem(QString("COM%1").arg(number), number);
  // Adding the first item selects it, so the selection is cleared until a driver's port is known.
  cboxPortNo->setCurrentIndex(-1);

  QObject::connect(btnSetMotorAddress, &QPushButton::clicked, this, [this] { btnSetMotorAddressClick(); });
  QObject::connect(btnSetMotorGroup, &QPushButton::clicked, this, [this] { btnSetMotorGroupClick(); });
  ieMotorAddress->OnAccess = [this](QObject*) { ieMotorAddressAccess(); };
  ieMotorGroup->OnAccess = [this](QObject*) { ieMotorGroupAccess(); };
  // The activated signal comes from a person's choice and not from setCurrentIndex, so filling the
  // box in ShowValues does not run the port change.
  QObject::connect(cboxPortNo, &QComboBox::activated, this, [this](int) { cboxPortNoClick(); });
  QObject::connect(btnSetIPAddress, &QPushButton::clicked, this, [this] { btnSetIPAddressClick(); });
  QObject::connect(btnSetAcceleration, &QPushButton::clicked, this, [this] { btnSetAccelerationClick(); });
  QObject::connect(btnSetDeceleration, &QPushButton::clicked, this, [this] { btnSetDecelerationClick(); });
  deAcceleration->OnAccess = [this](QObject*) { deAccelerationAccess(); };
  deDeceleration->OnAccess = [this](QObject*) { deDecelerationAccess(); };
  QObject::connect(btnReadFromDevice, &QPushButton::clicked, this, [this] { btnReadFromDeviceClick(); });
  // The cast in the callback holds because the gate is given just these two radio buttons.
  lsGate_ = new PasswordGate(PasswordDlg, {rdBtnLSOn, rdBtnLSOff},
                             [this](QAbstractButton* b, bool) { LimitSwitchChanged(static_cast<QRadioButton*>(b)); },
                             this);

  Timer = new QTimer(this);
  Timer->setInterval(300);
  QObject::connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  Timer->start();
}

// The timer is a child widget's object and is deleted by the base destructor, after members such
// as access_ have gone, so it is stopped while they still exist.
TMotorSetupForm::~TMotorSetupForm() { Timer->stop(); }

QGroupBox* TMotorSetupForm::Group(const char* title, int left, int top, int width, int height) {
  auto* box = new QGroupBox(title, this);
  box->setGeometry(left, top, width, height);
  return box;
}

// Either pointer may be null. The fields are not refilled here, so ShowValues has to follow for
// them to match the new pair; the timer brings just the status, the step counts and the ramp
// limits up to date.
void TMotorSetupForm::SetMotor(MotorDriver* driver, Axis* axis) {
  // Ticks run on this thread, so none is under way here.
  Timer->stop();
  access_.Attach(driver, axis);
  Timer->start();
}

// Copies the three values so that a conversion uses one set of them. With gear 2, 200 steps and
// 360 units per revolution, 100 steps become 100 / (2 x 200) x 360 = 90 units. Called inside an
// action, where the axis is held.
MotorPageUnits TMotorSetupForm::UnitsOf(Axis& axis) {
  MotorPageUnits units;
  units.gear = axis.GetGear();
  units.stepsPerRevolution = axis.GetMotorStepsPerRev();
  units.unitsPerRevolution = axis.GetUnitsPerRevolution();
  return units;
}

std::optional<int> TMotorSetupForm::UnitsToSteps(double value) {
  MotorPageUnits units;
  WithAxis([&](Axis& axis, MotorDriver*) { units = UnitsOf(axis); });
  return units.UnitsToSteps(value);
}

// Without an axis the default units remain, with 0 steps per revolution; the divisor is then 0 and
// so is the result.
double TMotorSetupForm::StepsToUnits(int steps) {
  MotorPageUnits units;
  WithAxis([&](Axis& axis, MotorDriver*) { units = UnitsOf(axis); });
  return units.StepsToUnits(steps);
}

double TMotorSetupForm::StepsToUnitsPerRevolution(int steps) {
  MotorPageUnits units;
  WithAxis([&](Axis& axis, MotorDriver*) { units = UnitsOf(axis); });
  return units.StepsToUnitsPerRevolution(steps);
}

// Waits until the person closes the box, so call it after an action has returned: inside one it
// would hold the gate, and a driver's end on another thread would wait as long.
void TMotorSetupForm::Report(const motor_page::ReadBackReport& report) {
  platform::MessageBox(nullptr, report.text, report.caption, IconOf(report.caption));
}

void TMotorSetupForm::ShowError(const std::string& text) {
  platform::MessageBox(nullptr, text, "Error", platform::MB_ICONERROR);
}

void TMotorSetupForm::ShowResult(int result) { Report(motor_page::SetResultMessage(result)); }

// Follows the axis on each tick, so limits changed elsewhere reach the edits without a refill of
// the page.
void TMotorSetupForm::UpdateLimits() {
  WithAxis([&](Axis& axis, MotorDriver*) {
    deAcceleration->SetMinimum(axis.GetMinAcceleration());
    deAcceleration->SetMaximum(axis.GetMaxAcceleration());
    deDeceleration->SetMinimum(axis.GetMinDeceleration());
    deDeceleration->SetMaximum(axis.GetMaxDeceleration());
  });
}

void TMotorSetupForm::TimerTimer() {
  // Needs just an axis: without a driver the step counts and limits still update, and the status
  // caption becomes an empty text with status 0, shown as " - 00".
  WithAxis([&](Axis& axis, MotorDriver* driver) {
    if (driver != nullptr)
      lbStatus->setText(QString::fromStdString(
          motor_page::StatusCaption(axis.StatusText(driver->GetLastStatus()), driver->GetRawStatus())));
    else
      lbStatus->setText(QString::fromStdString(motor_page::StatusCaption("", 0)));
    // These zeros are what the labels show if ToSteps leaves its output untouched.
    int motor = 0, encoder = 0;
    axis.ToSteps(axis.GetMotorPosition(), &motor);
    axis.ToSteps(axis.GetEncoderPosition(), &encoder);
    lbMotorSteps->setText(QString::number(motor));
    lbEncoderSteps->setText(QString::number(encoder));
    UpdateLimits();
    // The setting may change under the page: taken from the controller's first reading.
    if (driver != nullptr && lsShown_ && *lsShown_ != axis.GetLSEnabled()) ShowLimitSwitches(axis.GetLSEnabled());
  });
}

// Goes two levels below each group box, since the controls in panelCOM and panelTCP are children
// of a panel and not of the box. Boxes that a derived page puts directly on the form are found as
// well. btnReadFromDevice stands on the form itself and keeps its state.
void TMotorSetupForm::SetGroupControlsEnabled(bool enabled) {
  for (QGroupBox* group : findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
    for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      child->setEnabled(enabled);
      for (QWidget* inner : child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) inner->setEnabled(enabled);
    }
  }
}

void TMotorSetupForm::ShowFirmware(MotorDriver& driver, Axis& axis) {
  labVersionFirmware->setText(
      QString::fromStdString(motor_page::FirmwareCaption(driver.TypeName(), axis.GetFirmwareVersion())));
}

// Shows a state without acting on it. lsShown_ is what the timer compares with the axis's setting
// to decide whether to call this again, so it must be set with the buttons.
void TMotorSetupForm::ShowLimitSwitches(bool on) {
  lsShown_ = on;
  // Checking a button could otherwise run LimitSwitchChanged, which sends to the controller. The
  // rollback restores the earlier value and not simply true, so this also works inside a stretch
  // that is already muted.
  const QScopedValueRollback<bool> quiet(eventsEnabled_, false);
  if (on)
    rdBtnLSOn->setChecked(true);
  else
    rdBtnLSOff->setChecked(true);
  lsGate_->Sync();
}

// Fills the page from the attached driver and axis. When either is missing, or the page is
// detached, the action does not run and the code below it blanks and disables the controls
// instead.
void TMotorSetupForm::ShowValues() {
  const bool shown = WithDriver([&](MotorDriver& driver, Axis& axis) {
    SetGroupControlsEnabled(true);
    const int port = driver.GetCOM();
    // findData gives -1 for a port that is not in the list, which leaves the box empty and does
    // not show a wrong port.
    cboxPortNo->setCurrentIndex(cboxPortNo->findData(port));
    const std::string address = driver.GetIPAddress();
    TZMIntegerEdit* ip[] = {IP1, IP2, IP3, IP4};
    for (size_t i = 0; i < 4; ++i) ip[i]->SetValue(FieldOf(address, i));
    const bool tcp = driver.IsEthernetPLC();
    QWidget* used = tcp ? panelTCP : panelCOM;
    QWidget* other = tcp ? panelCOM : panelTCP;
    used->move(10, tcp ? 14 : 13);
    used->show();
    other->hide();
    ieMotorAddress->SetValue(driver.GetAddress());
    ieMotorGroup->SetValue(driver.GetGroup());
    ShowFirmware(driver, axis);
    // What a save writes and a load sets the controller to.
    ShowLimitSwitches(axis.GetLSEnabled());
    deAcceleration->SetValue(axis.GetAcceleration());
    deDeceleration->SetValue(axis.GetDeceleration());
    AnsiString unit;
    axis.GetAccelerationUnit(&unit);
    lbAccelUnit->setText(QString::fromStdString("[" + unit + "]"));
    lbDecelUnit->setText(QString::fromStdString("[" + unit + "]"));
  });
  if (shown) return;
  cboxPortNo->setCurrentIndex(-1);
  // Dashes are not a number, so they are put in as text through the edits' common base class, past
  // SetValue.
  for (QWidget* edit : std::initializer_list<QWidget*>{ieMotorAddress, ieMotorGroup, deAcceleration, deDeceleration})
    static_cast<TZMCustomEdit*>(edit)->setText(kDashes);
  {
    // With no state recorded, the timer leaves the unchecked buttons alone.
    lsShown_.reset();
    const QScopedValueRollback<bool> quiet(eventsEnabled_, false);
    for (QRadioButton* b : {rdBtnLSOn, rdBtnLSOff}) {
      // An exclusive group does not let its checked button be unchecked, so exclusiveness is
      // lifted for the moment of clearing both.
      b->setAutoExclusive(false);
      b->setChecked(false);
      b->setAutoExclusive(true);
    }
    lsGate_->Sync();
  }
  SetGroupControlsEnabled(false);
}

// Reads the controller's values into the axis, then refreshes the fields and reports what was
// missed. A page's own reads run first, in the same action, and their collector is merged into the
// one message; a page without any passes an empty function, which counts as nothing missed.
void TMotorSetupForm::ReadBack(const std::function<motor_page::ReadBackCollector(MotorDriver&, Axis&)>& pageReads) {
  WaitCursor hourglass;
  motor_page::ReadBackReport report;
  const bool read = WithDriver([&](MotorDriver& driver, Axis& axis) {
    const motor_page::ReadBackCollector own = pageReads ? pageReads(driver, axis) : motor_page::ReadBackCollector();
    // Taken before the shared reads, because the collector needs it from the start: after a reset
    // it refuses to store even values the controller gives.
    const bool hardwareReset = motor_page::IsHardwareReset(driver.GetLastStatus());
    motor_page::ReadBackCollector reads(hardwareReset);
    double acceleration = 0, deceleration = 0;
    reads.Read(driver.GetAcceleration(&acceleration), "Acceleration ",
               [&] { axis.SetAcceleration(acceleration, false); });
    reads.Read(driver.GetDeceleration(&deceleration), "Deceleration ",
               [&] { axis.SetDeceleration(deceleration, false); });
    int letter = 0;
    // Starts from the axis's setting, so a failed read leaves the buttons on what the axis holds.
    bool switchesOn = axis.GetLSEnabled();
    reads.Read(driver.ReadLockedLS(&letter, true), "Limit switch ", [&] {
      switchesOn = letter == Axis::kLSStateOn;
      axis.SetLSEnabled(switchesOn);
    });
    int version = 0;
    reads.Read(driver.GetVersion(&version), "Version firmware ", [&] { axis.SetFirmwareVersion(version); });
    ShowFirmware(driver, axis);
    // Filled from the axis and not from the local variables, so a value that could not be read
    // shows the axis's present one and not 0.
    deAcceleration->SetValue(axis.GetAcceleration());
    deDeceleration->SetValue(axis.GetDeceleration());
    ShowLimitSwitches(switchesOn);
    report = motor_page::ReadBackMessage(hardwareReset, reads, own);
  });
  if (read) Report(report);
}

// The first axis found in motion, or null when none is. The page's own axis is asked first, so a
// refusal names it in preference to a neighbour.
Axis* TMotorSetupForm::AxisInMotion(Axis& axis) {
  if (controller_change::InMotion(axis)) return &axis;
  // Every controller on the line hears the write: the axes of the manipulator that holds this one.
  Zelmar::Set<Zelmar::Object*>* owners = axis.GetOwnerObjectList();
  for (int32_t i = 0; i < owners->Count(); ++i) {
    auto* manipulator = dynamic_cast<Manipulator*>(owners->Get(i));
    // The owner list holds plain objects, so an owner that is not a manipulator is passed over.
    if (manipulator == nullptr) continue;
    for (int k = 0; k < manipulator->AxisCount(); ++k)
      if (Axis* other = manipulator->GetAxis(k); other != nullptr && controller_change::InMotion(*other)) return other;
  }
  return nullptr;
}

// Asks the controller itself, since the axis knows just what its last poll brought. A read that
// does not end in kDone counts as not moving, so a controller that is silent at its present
// address does not block the write.
bool TMotorSetupForm::ControllerMoving(MotorDriver& driver) {
  int status = DriverStatus::kNoCommunication, position = 0, encoder = 0;
  return driver.ReadStatus(&status, &position, &encoder) == MotorDriver::kDone && status == DriverStatus::kMoving;
}

// Works in three stages: a check that spares the person a pointless question, the question itself
// with no action open, and a second check together with the write in one action. The refusal is
// carried out in an optional because its box has to wait until the action is over.
void TMotorSetupForm::WriteToEveryController(const char* inMotionText, const char* warning,
                                              const std::function<int(MotorDriver&)>& write) {
  std::optional<std::string> refusal;
  WithDriver([&](MotorDriver&, Axis& axis) {
    if (Axis* moving = AxisInMotion(axis)) refusal = controller_change::RefusalText(*moving, inMotionText);
  });
  if (refusal) {
    ShowError(*refusal);
    return;
  }
  if (platform::MessageBox(nullptr, warning, "Warning", platform::MB_OKCANCEL | platform::MB_ICONWARNING) !=
      platform::IDOK)
    return;
  WaitCursor hourglass;
  // This starting value is not reported: ShowResult is reached only when the action ran without a
  // refusal, and then write has replaced it.
  int result = MotorDriver::kDone;
  // The driver may have gone while the question was open: then nothing is written. A move may
  // have started meanwhile (a remote client's), read back by its axis's poll or not yet, or a stop
  // become owed: the axes, and the page's controller itself, are asked again at the write, with
  // the poll paused, and nothing is written while one moves.
  const bool used = WithDriver([&](MotorDriver& driver, Axis& axis) {
    Axis* moving = AxisInMotion(axis);
    if (moving == nullptr) {
      // Lives to the end of this block, so polling resumes before the refusal text is put
      // together. With an axis already found moving there is no write, and the poll is left
      // running.
      PollingPause pause(axis);
      moving = AxisInMotion(axis);
      if (moving == nullptr && ControllerMoving(driver)) moving = &axis;
      if (moving == nullptr) result = write(driver);
    }
    if (moving != nullptr) refusal = controller_change::RefusalText(*moving, inMotionText);
  });
  if (refusal) {
    ShowError(*refusal);
    return;
  }
  // When the driver has gone there is no answer to show, so the page stays quiet.
  if (used) ShowResult(result);
}

void TMotorSetupForm::btnSetMotorAddressClick() {
  WriteToEveryController(controller_change::kAddressInMotion, kAddressWarning, [this](MotorDriver& driver) {
    // The edits are read at the moment of the write. The group goes along because SendAddress
    // moves the driver to the broadcast group and needs the real one to address the controller
    // again.
    return controller_broadcast::SendAddress(driver, ieMotorAddress->GetValue(), ieMotorGroup->GetValue());
  });
}

void TMotorSetupForm::btnSetMotorGroupClick() {
  WriteToEveryController(controller_change::kGroupInMotion, kGroupWarning, [this](MotorDriver& driver) {
    return controller_broadcast::SendGroup(driver, ieMotorGroup->GetValue());
  });
}

// Changes which address the driver talks to; writing a new address into the controllers is the Set
// button's task. The value is copied first because a refusal puts the driver's address back into
// the edit.
void TMotorSetupForm::ieMotorAddressAccess() {
  const int address = ieMotorAddress->GetValue();
  ChangeLink(
      controller_change::kAddressInMotion, [address](MotorDriver& driver) { return driver.GetAddress() != address; },
      [address](MotorDriver& driver) { driver.SetAddress(address); },
      [this](MotorDriver& driver) { ieMotorAddress->SetValue(driver.GetAddress()); });
}

void TMotorSetupForm::ieMotorGroupAccess() {
  const int group = ieMotorGroup->GetValue();
  ChangeLink(
      controller_change::kGroupInMotion, [group](MotorDriver& driver) { return driver.GetGroup() != group; },
      [group](MotorDriver& driver) { driver.SetGroup(group); },
      [this](MotorDriver& driver) { ieMotorGroup->SetValue(driver.GetGroup()); });
}

// Points the driver at another controller while the axis stands. The four functions differ by
// field, while the order stays the same: compare, check, pause, check again, change. A refusal
// puts the value in use back into the control, so the page does not show a link the driver does
// not have.
void TMotorSetupForm::ChangeLink(const char* inMotionText, const std::function<bool(MotorDriver&)>& changes,
                                 const std::function<void(MotorDriver&)>& change,
                                 const std::function<void(MotorDriver&)>& showInUse) {
  std::optional<std::string> refusal;
  WithDriver([&](MotorDriver& driver, Axis& axis) {
    // An edit can report its value without having changed it; that ends here, with no pause and no
    // refusal.
    if (!changes(driver)) return;
    const auto refused = [&] {
      if (!controller_change::InMotion(axis)) return false;
      refusal = controller_change::RefusalText(axis, inMotionText);
      showInUse(driver);
      return true;
    };
    if (refused()) return;
    WaitCursor hourglass;
    PollingPause pause(axis);
    if (refused()) return;  // asked again with the poll paused: a stop may have become owed meanwhile
    auto link = [&driver] { return std::make_tuple(driver.GetCOM(), driver.GetAddress(), driver.GetIPAddress()); };
    const auto before = link();
    change(driver);
    // Compared after the setter has run, so a setter that left the link as it was does not cause a
    // new initialisation.
    if (link() != before) axis.RequestReinitialisation();
  });
  if (refusal) ShowError(*refusal);
}

void TMotorSetupForm::cboxPortNoClick() {
  if (cboxPortNo->currentIndex() < 0) return;
  const int port = cboxPortNo->currentData().toInt();
  ChangeLink(
      controller_change::kAddressInMotion, [port](MotorDriver& driver) { return driver.GetCOM() != port; },
      [port](MotorDriver& driver) { driver.SetCOM(port); },
      [this](MotorDriver& driver) { cboxPortNo->setCurrentIndex(cboxPortNo->findData(driver.GetCOM())); });
}

void TMotorSetupForm::btnSetIPAddressClick() {
  const std::string address = std::to_string(IP1->GetValue()) + "." + std::to_string(IP2->GetValue()) + "." +
                              std::to_string(IP3->GetValue()) + "." + std::to_string(IP4->GetValue());
  // Capturing address by reference works because ChangeLink calls these functions before it
  // returns.
  ChangeLink(
      controller_change::kAddressInMotion,
      [&address](MotorDriver& driver) { return driver.GetIPAddress() != address; },
      [&address](MotorDriver& driver) { driver.SetIPAddress(address); },
      [this](MotorDriver& driver) {
        const std::string shown = driver.GetIPAddress();
        TZMIntegerEdit* ip[] = {IP1, IP2, IP3, IP4};
        for (size_t i = 0; i < 4; ++i) ip[i]->SetValue(FieldOf(shown, i));
      });
}

void TMotorSetupForm::LimitSwitchChanged(QRadioButton* button) {
  if (!eventsEnabled_) return;
  const bool on = button == rdBtnLSOn;
  WaitCursor hourglass;
  // Remains the answer when the switches are turned off on an axis that has no driver.
  int result = MotorDriver::kWrongState;
  bool changed = false;
  WithAxis([&](Axis& axis, MotorDriver* driver) {
    if (on && driver == nullptr) return;
    changed = true;
    MotorDriver* axisDriver = axis.GetMotorDriver();
    if (on)
      result = driver->EnableLimitSwitches();
    else if (axisDriver != nullptr)
      result = axisDriver->DisableLimitSwitches();
    axis.SetLSEnabled(on);
  });
  // Stays false without an axis, and also when switching on without a driver; no result is shown
  // in either case.
  if (changed) ShowResult(result);
}

void TMotorSetupForm::deAccelerationAccess() {
  WithDriver([&](MotorDriver&, Axis& axis) { axis.SetAcceleration(deAcceleration->GetValue(), false); });
}

void TMotorSetupForm::deDecelerationAccess() {
  WithDriver([&](MotorDriver&, Axis& axis) { axis.SetDeceleration(deDeceleration->GetValue(), false); });
}

void TMotorSetupForm::btnSetAccelerationClick() {
  const double value = deAcceleration->GetValue();
  // The last argument, storeAlways, keeps the saved value whatever the controller answers. The
  // value is read once beforehand, so the one sent and the one saved are the same.
  SendAndStore([&](MotorDriver&, Axis& axis) { return axis.SetAcceleration(value, true); },
               [&](Axis& axis) { axis.SetSavedAcceleration(value); }, true);
}

void TMotorSetupForm::btnSetDecelerationClick() {
  const double value = deDeceleration->GetValue();
  SendAndStore([&](MotorDriver&, Axis& axis) { return axis.SetDeceleration(value, true); },
               [&](Axis& axis) { axis.SetSavedDeceleration(value); }, true);
}

// Runs send, and store after it, in one action, so the driver cannot go between the two. Sent
// holds either the controller's answer or a refusal text. A refusal means store is skipped, even
// with storeAlways, and its text is shown in place of a result.
void TMotorSetupForm::SendAndStore(const std::function<Sent(MotorDriver&, Axis&)>& send,
                                   const std::function<void(Axis&)>& store, bool storeAlways) {
  std::optional<Sent> sent;
  {
    // The inner braces end the wait cursor before a message box opens.
    WaitCursor hourglass;
    WithDriver([&](MotorDriver& driver, Axis& axis) {
      sent = send(driver, axis);
      const int* result = std::get_if<int>(&*sent);
      if (result != nullptr && (*result == MotorDriver::kDone || storeAlways)) store(axis);
    });
  }
  // Still empty when no driver and axis were attached: send did not run, so there is nothing to
  // report.
  if (!sent) return;
  if (const std::string* refusal = std::get_if<std::string>(&*sent))
    ShowError(*refusal);
  else
    ShowResult(std::get<int>(*sent));
}

std::string TMotorSetupForm::TooManyStepsText(Axis& axis, const char* field, double value, bool velocity) {
  AnsiString unit;
  // The flag chooses the unit shown after the numbers; the largest value is worked out the same
  // way for both.
  velocity ? axis.GetVelocityUnit(&unit) : axis.GetPositionUnit(&unit);
  return motor_page::TooManyStepsText(field, platform::FloatToStr(value), "[" + unit + "]",
                                      platform::FormatFloat("0.000", UnitsOf(axis).LargestUnits()));
}

// Keeps a typed distance in the axis. The member pointers let one body serve several fields: set
// stores the value and get fetches the one to fall back on.
void TMotorSetupForm::StoreDistance(TZMDoubleEdit* edit, const char* field, int (Axis::*set)(double),
                                    double (Axis::*get)()) {
  const double distance = edit->GetValue();
  std::optional<std::string> refusal;
  double shown = distance;
  const bool attached = WithAxis([&](Axis& axis, MotorDriver*) {
    // The axis rounds its own way and may still refuse: that is shown too.
    const bool stored = UnitsOf(axis).UnitsToSteps(distance) &&
                        std::invoke(set, axis, distance) != MotorDriver::kBadParameter;
    if (stored) return;
    refusal = TooManyStepsText(axis, field, distance);
    // Read within the action, while the axis is held; the edit gets it back after the message is
    // closed.
    shown = std::invoke(get, axis);
  });
  if (!attached || !refusal) return;
  ShowError(*refusal);
  edit->SetValue(shown);
}

void TMotorSetupForm::SendDistance(TZMDoubleEdit* edit, const char* field, int (MotorDriver::*send)(int),
                                   int (Axis::*set)(double)) {
  const double distance = edit->GetValue();
  // The explicit Sent return type is needed because one path returns a text and the other an int.
  // The controller gets whole steps, while the axis is given the distance in its own units, so no
  // rounding creeps into the kept value.
  SendAndStore(
      [&](MotorDriver& driver, Axis& axis) -> Sent {
        const std::optional<int> steps = UnitsOf(axis).UnitsToSteps(distance);
        if (!steps) return TooManyStepsText(axis, field, distance);
        return std::invoke(send, driver, *steps);
      },
      [&](Axis& axis) { std::invoke(set, axis, distance); });
}

// Tries the new steps per revolution on a copy of the units, leaving the axis untouched, and gives
// nothing when all kept values fit. With gear 1 and 360 units per revolution, a distance of 90
// takes 50 steps at 200 per revolution but 100 at 400, so a larger number can push a kept distance
// out of range.
std::optional<std::string> TMotorSetupForm::StepsPerRevRefusal(Axis& axis, int steps) {
  // Every distance the axis keeps goes to the controller in steps: each must still fit.
  MotorPageUnits units = UnitsOf(axis);
  units.stepsPerRevolution = steps;
  AnsiString position, velocity;
  axis.GetPositionUnit(&position);
  axis.GetVelocityUnit(&velocity);
  const auto kept = axis.KeptInSteps(axis.GetMaxPosition(), axis.GetMinPosition());
  const std::optional<StepRules::Kept> uncountable = units.Rules().FirstUncountable(kept);
  if (!uncountable) return std::nullopt;
  // A speed is named with the velocity unit, another kind of value with the position unit.
  const AnsiString& unit = uncountable->kind == StepRules::Kind::kSpeed ? velocity : position;
  return "With StepsPerRev " + std::to_string(steps) + ", " +
         motor_page::TooManyStepsText(uncountable->field, platform::FloatToStr(uncountable->value), "[" + unit + "]",
                                      platform::FormatFloat("0.000", units.LargestUnits()));
}

void TMotorSetupForm::SendStepsPerRevolution(const QComboBox* steps) {
  if (!Usable()) return;
  // Uses the box's text and not its selected row, so a typed number counts too.
  const std::optional<int> value = motor_page::ParseSteps(steps->currentText().toStdString());
  if (!value) {
    ShowError(motor_page::kWrongSteps);
    return;
  }
  SendAndStore(
      [&](MotorDriver& driver, Axis& axis) -> Sent {
        if (std::optional<std::string> refusal = StepsPerRevRefusal(axis, *value)) return *refusal;
        return driver.SetStepMode(*value);
      },
      [&](Axis& axis) {
        // Stored before the resend, so that the values sent again are counted with the new steps
        // per revolution.
        axis.SetMotorStepsPerRev(*value);
        axis.ResendStepValues();  // the controller's distances and ramps are in steps
      });
}

// Typing 400 passes through 4 and 40, and each of these is stored if it fits. A text that is not a
// number is skipped without a message, since the person may still be typing.
void TMotorSetupForm::StoreStepsPerRevolution(const QComboBox* steps) {
  if (!eventsEnabled_) return;
  // Typed digit by digit: a text that leaves a distance uncountable is not stored (Set says why).
  const std::optional<int> value = motor_page::ParseSteps(steps->currentText().toStdString());
  if (!value) return;
  WithAxis([&](Axis& axis, MotorDriver*) {
    if (!StepsPerRevRefusal(axis, *value)) axis.SetMotorStepsPerRev(*value);
  });
}

// The bits are taken from the list once, so the axis stores the same setting that the controller
// was sent.
void TMotorSetupForm::SendDirections(const QListWidget* directions) {
  const int bits = page_widgets::CheckedBits(directions);
  SendAndStore([&](MotorDriver& driver, Axis&) { return driver.SetDirectionSettings(bits); },
               [&](Axis& axis) { axis.SetDirectionSettings(bits); });
}

void TMotorSetupForm::StoreDirections(const QListWidget* directions) {
  // Check marks set by code while events are muted must not be written back to the axis as if a
  // person had made them.
  if (!eventsEnabled_) return;
  const int bits = page_widgets::CheckedBits(directions);
  WithAxis([&](Axis& axis, MotorDriver*) { axis.SetDirectionSettings(bits); });
}
