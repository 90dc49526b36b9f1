/*
 * Builds the setup dialog and carries the user's edits to the device. Showing the form posts
 * FormShow, which takes the first connected object, starts its setup mode on a worker and, after a
 * good read-out, fills the fields and lets the apply handlers act. Fan-start and ramp numbers pass
 * through logic_, which holds the values to send apart from the ones displayed. Three flags keep
 * the order: reading_ holds off closing and the buttons, filling_ silences the handlers while code
 * writes the fields, and inSetup_ lets setup mode be ended once, by OK, Cancel, hiding or
 * destruction.
 */
#include "drivers/kth9/module/tzmkth9devicesetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <chrono>
#include <future>

#include "drivers/kth9/kth9_units.h"
#include "drivers/kth9/tzmkth9device.h"
#include "framework/tzmintegeredit.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"

namespace {

constexpr int kNameLength = 5;
constexpr auto kWorkBound = std::chrono::minutes(2);  // far above six transactions of one second

// The length is passed along, so the text is taken as UTF-8 without relying on a terminating zero.
QString Text(const AnsiString& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

TZMIntegerEdit* IntegerEdit(QWidget* parent, int minimum, int maximum) {
  auto* edit = new TZMIntegerEdit(parent);
  edit->SetMinimum(minimum);
  edit->SetMaximum(maximum);
  edit->setFixedWidth(56);
  return edit;
}

// Hands the new grid back through the out parameter. Column 0 takes the spare width, so the labels
// stretch and the fields line up at the right edge. The group gets its parent from the layout it
// is added to.
QGroupBox* Group(QVBoxLayout* into, const char* title, QGridLayout** grid) {
  auto* group = new QGroupBox(title);
  *grid = new QGridLayout(group);
  (*grid)->setContentsMargins(10, 6, 10, 8);
  (*grid)->setVerticalSpacing(4);
  (*grid)->setColumnStretch(0, 1);
  into->addWidget(group);
  return group;
}

// Exchanges the unit names but keeps the selected position, because the position is what goes to
// the device. With entry 1 selected, entry 1 of the new list is selected afterwards under its new
// name. A position beyond the end of the new list is not restored. The blocker keeps the clearing
// and refilling from emitting signals.
void FillUnits(QComboBox* box, const std::vector<AnsiString>& names) {
  const QSignalBlocker quiet(box);
  const int index = box->currentIndex();
  box->clear();
  for (const AnsiString& name : names) box->addItem(Text(name));
  if (index >= 0 && index < box->count()) box->setCurrentIndex(index);
}

}  // namespace

TZMKTH9DeviceSetup::TZMKTH9DeviceSetup() {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setFixedSize(kClientWidth, kClientHeight);
  SetCaption("KTH9 Setup");
  BuildControls();
  // The timer repeats by its setting, but TimerCloseTimer stops it at the first tick, so a failed
  // read-out leaves the window up for about a second.
  TimerClose.setSingleShot(false);
  TimerClose.setInterval(1000);
  TimerClose.stop();
  QObject::connect(&TimerClose, &QTimer::timeout, this, [this] { TimerCloseTimer(); });
}

// Once this destructor is through, a virtual hideEvent no longer reaches this class, so FormClose
// cannot be relied on here and setup mode is ended directly.
TZMKTH9DeviceSetup::~TZMKTH9DeviceSetup() {
  TimerClose.stop();
  // A form taken down while showing still ends the device's setup mode.
  if (inSetup_ && device_) device_->EndSetup(false);
}

// Everything goes into body_, the one child that RunOffGuiThread disables as a whole. The apply
// handlers are connected here, long before a read-out, and return early until applying_ is set.
void TZMKTH9DeviceSetup::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  body_ = new QWidget(this);
  outer->addWidget(body_);
  auto* layout = new QVBoxLayout(body_);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  QGridLayout* grid = nullptr;

  Group(layout, "Zone Name Settings", &grid);
  VZone1NameEditBox = new TZMCustomEdit();
  VZone2NameEditBox = new TZMCustomEdit();
  for (int z = 0; z < 2; ++z) {
    TZMCustomEdit* edit = z == 0 ? VZone1NameEditBox : VZone2NameEditBox;
    edit->setMaxLength(kNameLength);
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edit->setFixedWidth(90);
    grid->addWidget(new QLabel(z == 0 ? "Zone 1 Name:" : "Zone 2 Name:"), z, 0);
    grid->addWidget(edit, z, 1, 1, 2);
    // Both fields share one handler because SetZoneNames takes the two names together.
    edit->OnAccess = [this](QObject*) { ZoneNamesChanged(); };
  }

  Group(layout, "Auto Start Settings", &grid);
  VInterlockZone1AutoStartCheckBox = new QCheckBox("Zone 1 Auto Start After No Interlock ");
  VInterlockZone2AutoStartCheckBox = new QCheckBox("Zone 2 Auto Start After No Interlock");
  VPowerZone1AutoStartCheckBox = new QCheckBox("Zone 1 Auto Start After Power Failure");
  VPowerZone2AutoStartCheckBox = new QCheckBox("Zone 2 Auto Start After Power Failure");
  int row = 0;
  for (QCheckBox* box : {VInterlockZone1AutoStartCheckBox, VInterlockZone2AutoStartCheckBox,
                         VPowerZone1AutoStartCheckBox, VPowerZone2AutoStartCheckBox}) {
    grid->addWidget(box, row++, 0, 1, 3);
    // Qt emits clicked for the user's action but not for setChecked, so filling the boxes from the
    // device sends nothing back.
    QObject::connect(box, &QCheckBox::clicked, this, [this] { AutoStartChanged(); });
  }
  // These two boxes are hidden but still in use: FillFromDevice sets them and AutoStartChanged
  // reads them, so the power-failure flags go back as they were read whenever an interlock flag
  // changes.
  VPowerZone1AutoStartCheckBox->setVisible(false);
  VPowerZone2AutoStartCheckBox->setVisible(false);

  Group(layout, "Fan Temperature Settings", &grid);
  // These limits are only a starting range; FillZone replaces them with those of the zone's
  // display units.
  VStartTemperatureForZone1Edit = IntegerEdit(body_, 1, 150);
  VStartTemperatureForZone2Edit = IntegerEdit(body_, 1, 150);
  VZone1FanTempLabel = new QLabel(Text(TZMKTH9SetupLogic::UnitText(0)));
  VZone2FanTempLabel = new QLabel(Text(TZMKTH9SetupLogic::UnitText(0)));
  for (int z = 0; z < 2; ++z) {
    TZMIntegerEdit* edit = z == 0 ? VStartTemperatureForZone1Edit : VStartTemperatureForZone2Edit;
    grid->addWidget(new QLabel(z == 0 ? "Zone 1 Start Temperature:" : "Zone 2 Start Temperature:"), z, 0);
    grid->addWidget(edit, z, 1);
    grid->addWidget(z == 0 ? VZone1FanTempLabel : VZone2FanTempLabel, z, 2);
    edit->OnAccess = [this, z](QObject*) { FanStartChanged(z); };
  }

  Group(layout, "Continuous Time Settings", &grid);
  // The device counts these times in minutes. The largest entry, 99 h 59 m, is 99 * 60 + 59 = 5999
  // minutes.
  VZone1ContinousTimeHourEditBox = IntegerEdit(body_, 0, 99);
  VZone1ContinousTimeMinuteEditBox = IntegerEdit(body_, 0, 59);
  VZone2ContinousTimeHourEditBox = IntegerEdit(body_, 0, 99);
  VZone2ContinousTimeMinuteEditBox = IntegerEdit(body_, 0, 59);
  for (int z = 0; z < 2; ++z) {
    auto* times = new QHBoxLayout();
    TZMIntegerEdit* hours = z == 0 ? VZone1ContinousTimeHourEditBox : VZone2ContinousTimeHourEditBox;
    TZMIntegerEdit* minutes = z == 0 ? VZone1ContinousTimeMinuteEditBox : VZone2ContinousTimeMinuteEditBox;
    hours->setFixedWidth(40);
    minutes->setFixedWidth(40);
    times->addWidget(hours);
    times->addWidget(new QLabel("h"));
    times->addSpacing(6);
    times->addWidget(minutes);
    times->addWidget(new QLabel("m"));
    grid->addWidget(new QLabel(z == 0 ? "Zone 1 Time:" : "Zone 2 Time:"), z, 0);
    grid->addLayout(times, z, 1, 1, 2);
    for (TZMIntegerEdit* edit : {hours, minutes}) edit->OnAccess = [this](QObject*) { ContinuousTimesChanged(); };
  }

  Group(layout, "Ramp Rate Settings", &grid);
  VZone1RampValueEditBox = IntegerEdit(body_, 1, 100);
  VZone2RampValueEditBox = IntegerEdit(body_, 1, 100);
  VZone1RampUnitsComboBox = new QComboBox();
  VZone2RampUnitsComboBox = new QComboBox();
  for (int z = 0; z < 2; ++z) {
    TZMIntegerEdit* edit = z == 0 ? VZone1RampValueEditBox : VZone2RampValueEditBox;
    QComboBox* units = z == 0 ? VZone1RampUnitsComboBox : VZone2RampUnitsComboBox;
    // Celsius names give the box its entries before the first read-out. FillZone later exchanges
    // the names without moving the selection.
    FillUnits(units, TZMKTH9SetupLogic::RampUnitNames(kth9::kCelsius));
    grid->addWidget(new QLabel(z == 0 ? "Zone 1 Ramp:" : "Zone 2 Ramp:"), z, 0);
    grid->addWidget(edit, z, 1);
    grid->addWidget(units, z, 2);
    edit->OnAccess = [this, z](QObject*) { RampChanged(z); };
    // The activated signal comes from a user's choice only, so setCurrentIndex in the filling code
    // does not trigger a send.
    QObject::connect(units, &QComboBox::activated, this, [this] { SendRampRates(); });
  }

  Group(layout, "Display temperature units", &grid);
  ComboBoxZone1TempUnits = new QComboBox();
  ComboBoxZone2TempUnits = new QComboBox();
  for (int z = 0; z < 2; ++z) {
    QComboBox* box = z == 0 ? ComboBoxZone1TempUnits : ComboBoxZone2TempUnits;
    // The position in this list doubles as the units code: FillFromDevice selects by the code and
    // ComboBoxZoneTempUnitsChange sends the position. The order must therefore match the values of
    // the constants.
    for (int32_t units : {kth9::kCelsius, kth9::kKelvin, kth9::kFahrenheit})
      box->addItem(Text(TZMKTH9SetupLogic::UnitText(units)));
    grid->addWidget(new QLabel(z == 0 ? "Zone 1:" : "Zone 2:"), z, 0);
    grid->addWidget(box, z, 1, 1, 2);
    QObject::connect(box, &QComboBox::activated, this, [this] { ComboBoxZoneTempUnitsChange(); });
  }

  VLoadSettingsFromEEPROM = new QPushButton("Load Settings from EEPROM");
  VSaveSettingsToEEPROM = new QPushButton("Save Settings To EEPROM");
  layout->addWidget(VLoadSettingsFromEEPROM);
  layout->addWidget(VSaveSettingsToEEPROM);
  QObject::connect(VLoadSettingsFromEEPROM, &QPushButton::clicked, this, [this] { VLoadSettingsFromEEPROMClick(); });
  QObject::connect(VSaveSettingsToEEPROM, &QPushButton::clicked, this, [this] { VSaveSettingsToEEPROMClick(); });
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout();
  ButtonOk = new QPushButton("OK");
  ButtonCancel = new QPushButton("Cancel");
  ButtonOk->setToolTip("Save and close");
  ButtonCancel->setToolTip("Close without save");
  ButtonOk->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);
  QObject::connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
  QObject::connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
}

// ---- showing and closing ----

void TZMKTH9DeviceSetup::showEvent(QShowEvent* event) {
  TAbstractForm::showEvent(event);
  // A restore from the task bar is no new showing.
  if (event->spontaneous() || reading_ || inSetup_) return;
  // Set before the call is posted, so another show event in between starts no second read-out and
  // CloseQuery already refuses.
  reading_ = true;
  // The read-out starts once the window is up, so the user sees the dialog while it waits.
  QPointer<TZMKTH9DeviceSetup> self(this);
  // The guarded pointer turns null if the form is deleted before the call runs, which then does
  // nothing.
  platform::RunOnGui([self] {
    if (self) self->FormShow();
  });
}

void TZMKTH9DeviceSetup::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) FormClose();  // minimising is no closing
  TAbstractForm::hideEvent(event);
}

bool TZMKTH9DeviceSetup::CloseQuery() {
  // While the controller is being read the dialog stays: its end would otherwise come first.
  return !reading_ && TAbstractForm::CloseQuery();
}

void TZMKTH9DeviceSetup::FormShow() {
  // The device is looked up anew at each showing. An empty list, or a first object of another
  // type, leaves device_ null: the dialog stays open and can be closed, but its handlers do
  // nothing.
  device_ = nullptr;
  TZMSet<TZMObject*>* connected = GetConnectedObjectList();
  if (connected->Count() > 0) device_ = dynamic_cast<TZMKTH9Device*>(connected->Get(0));
  if (!device_ || !isVisible()) {
    reading_ = false;
    return;
  }
  TZMKTH9Device* device = device_;
  // Set before the worker starts, so that a form that goes away from here on still ends the setup
  // mode it asked for.
  inSetup_ = true;
  QPointer<TZMKTH9DeviceSetup> self(this);
  const int read = RunOffGuiThread([device] { return device->BeginSetup(true); });
  if (!self) return;
  reading_ = false;
  // Zero means failure here, the opposite of the EEPROM calls below, where zero is success.
  if (read == 0) {
    // inSetup_ stays set on this path. Cancel still works; otherwise the timer closes the form,
    // and the hide that follows ends setup mode through FormClose.
    TimerClose.start();
    ButtonOk->setEnabled(false);
    return;
  }
  TimerClose.stop();
  ButtonOk->setEnabled(true);
  ButtonCancel->setEnabled(true);
  FillFromDevice();
  // Set last, when the fields hold the device's values. Set any earlier, an edit could send the
  // fields' initial contents for the other zone.
  applying_ = true;
}

void TZMKTH9DeviceSetup::FillFromDevice() {
  // Writing to the fields may call their handlers; with this flag set they return without sending.
  filling_ = true;
  const int32_t units[2] = {device_->GetTempUnits(0), device_->GetTempUnits(1)};
  for (int z = 0; z < 2; ++z) {
    QComboBox* box = z == 0 ? ComboBoxZone1TempUnits : ComboBoxZone2TempUnits;
    const QSignalBlocker quiet(box);
    // Units the dialog does not know leave the box without a selection, and FillZone then skips
    // the zone.
    box->setCurrentIndex(kth9::IsKnownUnits(units[z]) ? units[z] : -1);
  }
  const TZMKTH9Device::Zone zones[2] = {device_->GetZone(0), device_->GetZone(1)};
  for (int z = 0; z < 2; ++z) {
    // The stored values must be in place before FillZone, which asks logic_ for the numbers to
    // display.
    logic_.zones[z].fanStartCelsius = zones[z].FanStartTemperature;
    logic_.zones[z].rampRate = zones[z].RampRate;
    // Kept for ContinuousTimesChanged, which checks an entered time against the zone's target
    // time.
    targetTimes_[z] = zones[z].TargetTime;
    FillZone(z, units[z]);
  }
  VInterlockZone1AutoStartCheckBox->setChecked(zones[0].AutoStartAfterNoInterlock != 0);
  VInterlockZone2AutoStartCheckBox->setChecked(zones[1].AutoStartAfterNoInterlock != 0);
  VPowerZone1AutoStartCheckBox->setChecked(zones[0].AutoStartAfterPowerFailure != 0);
  VPowerZone2AutoStartCheckBox->setChecked(zones[1].AutoStartAfterPowerFailure != 0);
  VZone1NameEditBox->SetValueStr(zones[0].Name);
  VZone2NameEditBox->SetValueStr(zones[1].Name);
  // The device's minutes are split for the two fields: 135 becomes 135 / 60 = 2 hours and 135 % 60
  // = 15 minutes.
  VZone1ContinousTimeHourEditBox->SetValue(zones[0].ContinuousTime / 60);
  VZone1ContinousTimeMinuteEditBox->SetValue(zones[0].ContinuousTime % 60);
  VZone2ContinousTimeHourEditBox->SetValue(zones[1].ContinuousTime / 60);
  VZone2ContinousTimeMinuteEditBox->SetValue(zones[1].ContinuousTime % 60);
  for (int z = 0; z < 2; ++z) {
    // This has to follow FillZone, which refills the ramp box and keeps whatever position was
    // selected before. A code outside the list clears the selection.
    QComboBox* box = z == 0 ? VZone1RampUnitsComboBox : VZone2RampUnitsComboBox;
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(zones[z].RampUnits >= 0 && zones[z].RampUnits < box->count() ? zones[z].RampUnits : -1);
  }
  filling_ = false;
}

// A zone's fan-start and ramp fields in its display units; unknown units leave them as they are.
void TZMKTH9DeviceSetup::FillZone(int zone, int32_t units) {
  // Both callers set filling_ first, so the values written here are not taken for entries.
  if (!kth9::IsKnownUnits(units)) return;
  // Stored before the values are fetched, since FanStartShown and RampShown are given the zone but
  // not the units.
  logic_.zones[zone].displayUnits = units;
  TZMIntegerEdit* fan = zone == 0 ? VStartTemperatureForZone1Edit : VStartTemperatureForZone2Edit;
  TZMIntegerEdit* ramp = zone == 0 ? VZone1RampValueEditBox : VZone2RampValueEditBox;
  const TZMKTH9SetupLogic::Limits fanLimits = TZMKTH9SetupLogic::FanStartLimits(units);
  const TZMKTH9SetupLogic::Limits rampLimits = TZMKTH9SetupLogic::RampLimits(units);
  // The ranges change before the values do: 150 °C is 302 °F, which lies outside the starting
  // range of 1 to 150.
  fan->SetMinimum(fanLimits.minimum);
  fan->SetMaximum(fanLimits.maximum);
  ramp->SetMinimum(rampLimits.minimum);
  ramp->SetMaximum(rampLimits.maximum);
  (zone == 0 ? VZone1FanTempLabel : VZone2FanTempLabel)->setText(Text(TZMKTH9SetupLogic::UnitText(units)));
  FillUnits(zone == 0 ? VZone1RampUnitsComboBox : VZone2RampUnitsComboBox, TZMKTH9SetupLogic::RampUnitNames(units));
  fan->SetValue(logic_.FanStartShown(zone));
  ramp->SetValue(logic_.RampShown(zone));
}

void TZMKTH9DeviceSetup::FormClose() {
  // Handlers are cut off first, so nothing more is queued while the form goes down.
  applying_ = false;
  TimerClose.stop();
  // Closed by its close button, by the timer or by whoever hides it: the queue is dropped.
  if (inSetup_) EndSetup(false);
}

// Clearing inSetup_ makes a second call harmless. After OK has ended setup mode with apply set,
// the hide caused by Close runs FormClose, which finds nothing left to drop.
void TZMKTH9DeviceSetup::EndSetup(bool apply) {
  if (inSetup_ && device_) device_->EndSetup(apply);
  inSetup_ = false;
}

// Disabling body_ keeps the user from starting another command while events are being served.
// Should the work outlast kWorkBound, result.get() goes on waiting, then without serving events,
// so the caller does not continue before the worker has finished.
int TZMKTH9DeviceSetup::RunOffGuiThread(const std::function<int()>& work) {
  body_->setEnabled(false);
  // The async policy forces a separate thread; a deferred call would run inside get() on the GUI
  // thread and freeze it.
  std::future<int> result = std::async(std::launch::async, work);
  platform::WaitServingEvents(result, kWorkBound);
  const int value = result.get();
  body_->setEnabled(true);
  return value;
}

// ---- buttons ----

void TZMKTH9DeviceSetup::ButtonOkClick() {
  if (reading_) return;
  if (device_ && inSetup_) {
    // This must come before Close, because the hide would otherwise end setup mode with apply
    // false and drop the user's changes.
    EndSetup(true);
    device_->NotifyDeviceFileChanged();
  }
  Close();
}

void TZMKTH9DeviceSetup::ButtonCancelClick() {
  if (reading_) return;
  EndSetup(false);
  Close();
}

void TZMKTH9DeviceSetup::TimerCloseTimer() {
  // Stopped before the message box opens: the box serves events while it waits, and a running
  // timer would tick again behind it.
  TimerClose.stop();
  // Closing first ends setup mode right away instead of when the user dismisses the message.
  Close();
  platform::MessageBox(nullptr, "No communication with driver, KTH9 setup closed", "Information",
                       platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TZMKTH9DeviceSetup::VSaveSettingsToEEPROMClick() {
  if (!device_ || reading_) return;
  TZMKTH9Device* device = device_;
  // Any result other than zero counts as not confirmed.
  if (RunOffGuiThread([device] { return device->SaveSettingsToEEPROM(); }) != 0)
    platform::MessageBox(nullptr, "The controller did not confirm saving its settings to the EEPROM", "Error",
                         platform::MB_OK | platform::MB_ICONERROR);
}

void TZMKTH9DeviceSetup::VLoadSettingsFromEEPROMClick() {
  if (!device_ || reading_) return;
  TZMKTH9Device* device = device_;
  if (RunOffGuiThread([device] { return device->LoadSettingsFromEEPROM(); }) != 0)
    platform::MessageBox(nullptr, "The controller did not confirm loading its settings from the EEPROM", "Error",
                         platform::MB_OK | platform::MB_ICONERROR);
}

// Unlike the apply handlers this needs only a device, so a request goes out even when the fields
// were not filled. Both zones are sent together, and a box without a selection is passed as -1.
void TZMKTH9DeviceSetup::ComboBoxZoneTempUnitsChange() {
  if (!device_) return;
  const int units[2] = {ComboBoxZone1TempUnits->currentIndex(), ComboBoxZone2TempUnits->currentIndex()};
  device_->RequestTempUnits(units[0], units[1]);
  if (!applying_) return;
  // The fields follow the new units at once, so what is typed next means what it shows.
  filling_ = true;
  // Only a zone whose units differ is redrawn. FillZone works from the values stored in logic_,
  // not from the rounded numbers on display.
  for (int z = 0; z < 2; ++z)
    if (units[z] != logic_.zones[z].displayUnits) FillZone(z, units[z]);
  filling_ = false;
}

// ---- apply handlers ----

void TZMKTH9DeviceSetup::ZoneNamesChanged() {
  if (!applying_ || filling_ || !device_) return;
  device_->SetZoneNames(VZone1NameEditBox->GetValueStr(), VZone2NameEditBox->GetValueStr());
}

void TZMKTH9DeviceSetup::ContinuousTimesChanged() {
  if (!applying_ || filling_ || !device_) return;
  int32_t minutes[2];
  for (int z = 0; z < 2; ++z) {
    TZMIntegerEdit* hours = z == 0 ? VZone1ContinousTimeHourEditBox : VZone2ContinousTimeHourEditBox;
    TZMIntegerEdit* mins = z == 0 ? VZone1ContinousTimeMinuteEditBox : VZone2ContinousTimeMinuteEditBox;
    bool cut = false;
    // The zone's target time goes in as well, and cut reports that the entry was not taken as
    // typed.
    minutes[z] = TZMKTH9SetupLogic::ContinuousMinutes(hours->GetValue(), mins->GetValue(), targetTimes_[z], &cut);
    if (cut) {
      // The fields are rewritten to the time really sent, so a result of 90 minutes shows as 1 and
      // 30. The flag keeps these writes from calling this handler's work again.
      filling_ = true;
      hours->SetValue(minutes[z] / 60);
      mins->SetValue(minutes[z] % 60);
      filling_ = false;
    }
  }
  device_->SetContinuousTimes(minutes[0], minutes[1]);
}

void TZMKTH9DeviceSetup::FanStartChanged(int zone) {
  if (!applying_ || filling_ || !device_) return;
  TZMIntegerEdit* edit = zone == 0 ? VStartTemperatureForZone1Edit : VStartTemperatureForZone2Edit;
  // Only an entry changes the zone's value; leaving the field untouched keeps the device's.
  if (edit->GetValue() != logic_.FanStartShown(zone)) logic_.FanStartEntered(zone, edit->GetValue());
  // The device gets Celsius whatever the zones display, and the zone that was not edited goes
  // along with its stored value.
  device_->SetFanStartTemperatures(logic_.zones[0].fanStartCelsius, logic_.zones[1].fanStartCelsius);
}

void TZMKTH9DeviceSetup::AutoStartChanged() {
  if (!applying_ || filling_ || !device_) return;
  uint8_t modes[2] = {0, 0};
  // SetAutoStartFlags takes the regulator modes together with the flags, so the current modes are
  // fetched and handed back. Without this both would go out as 0.
  device_->GetRegulatorModes(&modes[0], &modes[1]);
  device_->SetAutoStartFlags(VPowerZone1AutoStartCheckBox->isChecked(), VPowerZone2AutoStartCheckBox->isChecked(),
                             VInterlockZone1AutoStartCheckBox->isChecked(),
                             VInterlockZone2AutoStartCheckBox->isChecked(), modes[0], modes[1]);
}

void TZMKTH9DeviceSetup::RampChanged(int zone) {
  if (!applying_ || filling_ || !device_) return;
  TZMIntegerEdit* edit = zone == 0 ? VZone1RampValueEditBox : VZone2RampValueEditBox;
  // An unchanged field keeps the stored rate; taking over the displayed number would replace it
  // with a rounded one.
  if (edit->GetValue() != logic_.RampShown(zone)) logic_.RampEntered(zone, edit->GetValue());
  SendRampRates();
}

// Serves both the value fields and the unit boxes. The box position is the ramp units code, the
// same number by which FillFromDevice selects the entry.
void TZMKTH9DeviceSetup::SendRampRates() {
  if (!applying_ || filling_ || !device_) return;
  device_->SetRampRates(logic_.zones[0].rampRate, VZone1RampUnitsComboBox->currentIndex(), logic_.zones[1].rampRate,
                        VZone2RampUnitsComboBox->currentIndex());
}
