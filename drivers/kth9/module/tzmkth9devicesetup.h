#pragma once
// The heating controller's setup dialog: zone names, auto-start flags, fan-start temperatures,
// continuous times, ramp rates and the display units of each zone, plus the controller's
// EEPROM. Showing it puts the device into setup mode (the device reads every setting and holds
// back its queue); each change is queued on the device at once; OK lets the queue go, Cancel
// and every other way of closing it drop the queue.
//
// The controller is read and the EEPROM commands run on a worker while the GUI keeps serving.
#include <QTimer>
#include <functional>

#include "drivers/kth9/tzmkth9setuplogic.h"
#include "framework/tabstractform.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;
class TZMCustomEdit;
class TZMIntegerEdit;
class TZMKTH9Device;

class TZMKTH9DeviceSetup : public TAbstractForm {
 public:
  static constexpr int kClientWidth = 304;
  static constexpr int kClientHeight = 548;

  TZMKTH9DeviceSetup();
  ~TZMKTH9DeviceSetup() override;

  // ---- controls, named as the dialog names them ----
  TZMCustomEdit* VZone1NameEditBox = nullptr;
  TZMCustomEdit* VZone2NameEditBox = nullptr;
  QCheckBox* VInterlockZone1AutoStartCheckBox = nullptr;
  QCheckBox* VInterlockZone2AutoStartCheckBox = nullptr;
  QCheckBox* VPowerZone1AutoStartCheckBox = nullptr;
  QCheckBox* VPowerZone2AutoStartCheckBox = nullptr;
  TZMIntegerEdit* VStartTemperatureForZone1Edit = nullptr;
  TZMIntegerEdit* VStartTemperatureForZone2Edit = nullptr;
  QLabel* VZone1FanTempLabel = nullptr;
  QLabel* VZone2FanTempLabel = nullptr;
  TZMIntegerEdit* VZone1ContinousTimeHourEditBox = nullptr;
  TZMIntegerEdit* VZone1ContinousTimeMinuteEditBox = nullptr;
  TZMIntegerEdit* VZone2ContinousTimeHourEditBox = nullptr;
  TZMIntegerEdit* VZone2ContinousTimeMinuteEditBox = nullptr;
  TZMIntegerEdit* VZone1RampValueEditBox = nullptr;
  TZMIntegerEdit* VZone2RampValueEditBox = nullptr;
  QComboBox* VZone1RampUnitsComboBox = nullptr;
  QComboBox* VZone2RampUnitsComboBox = nullptr;
  QComboBox* ComboBoxZone1TempUnits = nullptr;
  QComboBox* ComboBoxZone2TempUnits = nullptr;
  QPushButton* VLoadSettingsFromEEPROM = nullptr;
  QPushButton* VSaveSettingsToEEPROM = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QTimer TimerClose;

  // ---- handlers ----
  void ButtonOkClick();
  void ButtonCancelClick();
  void VSaveSettingsToEEPROMClick();
  void VLoadSettingsFromEEPROMClick();
  void ComboBoxZoneTempUnitsChange();
  void TimerCloseTimer();

  // ---- state, for the driver and tests ----
  TZMKTH9Device* GetDevice() const { return device_; }
  // True from showing until the read-out has ended (filled, or failed and closing).
  bool IsReading() const { return reading_; }
  // True while setup mode runs on the device.
  bool InSetup() const { return inSetup_; }
  // True while the apply handlers are bound (after a good read-out, until closing).
  bool IsApplying() const { return applying_; }
  const TZMKTH9SetupLogic& Logic() const { return logic_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool CloseQuery() override;

 private:
  void BuildControls();
  void FormShow();
  void FormClose();
  void FillZone(int zone, int32_t units);
  void FillFromDevice();
  void EndSetup(bool apply);
  // Runs work on a worker thread while the GUI keeps serving; the controls wait disabled.
  int RunOffGuiThread(const std::function<int()>& work);

  // Apply handlers: each acts only while the form has a device and the handlers are bound.
  void ZoneNamesChanged();
  void ContinuousTimesChanged();
  void FanStartChanged(int zone);
  void AutoStartChanged();
  void RampChanged(int zone);
  void SendRampRates();

  QWidget* body_ = nullptr;
  TZMKTH9Device* device_ = nullptr;
  TZMKTH9SetupLogic logic_;
  int32_t targetTimes_[2] = {0, 0};
  bool reading_ = false;
  bool inSetup_ = false;
  bool applying_ = false;
  bool filling_ = false;
};
