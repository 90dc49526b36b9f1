#pragma once
// The model of one two-zone heating controller: each cycle sends the settings users changed,
// then reads the controller, publishes twelve channels, logs state changes and emits the
// 64-bit status word. User actions only record pending requests under the device's lock.
#include <cstdint>

#include "device/tzmabstractdevice.h"
#include "drivers/kth9/tzmkth9protocolinterface.h"

class TZMKTH9SerialProtocol;

class TZMKTH9Device : public TZMAbstractDevice {
 public:
  using Zone = TZMKTH9ProtocolInterface::TZMKTH9Zone;

  static constexpr int kChannelCount = 12;
  // Bits of the status word.
  static constexpr uint64_t kCommunicationError = 1ull << 0;
  static constexpr uint64_t kErrorIndicator = 1ull << 3;

  TZMKTH9Device();
  ~TZMKTH9Device() override;

  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void ReadCycle() override;
  void SendPendingRequests() override;
  void FirstRunInit() override;
  uint64_t GetStatusWord() override;

  // ---- the setup form and the driver library ----
  int BeginSetup(bool begin);
  void EndSetup(bool apply);
  void SetFanStartTemperatures(double zone1Celsius, double zone2Celsius);
  void SetAutoStartFlags(uint8_t zone1PowerFailure, uint8_t zone2PowerFailure, uint8_t zone1NoInterlock,
                         uint8_t zone2NoInterlock, uint8_t zone1Manual, uint8_t zone2Manual);
  void SetZoneNames(AnsiString zone1Name, AnsiString zone2Name);
  void SetContinuousTimes(int32_t zone1Minutes, int32_t zone2Minutes);
  void SetRampRates(double zone1Rate, int32_t zone1Units, double zone2Rate, int32_t zone2Units);
  void RequestTempUnits(int32_t zone1Units, int32_t zone2Units);
  int SaveSettingsToEEPROM();
  int LoadSettingsFromEEPROM();
  void GetRegulatorModes(uint8_t* zone1, uint8_t* zone2);
  int32_t GetTempUnits(int zone);
  // Stores the zone's units and gives its temperature channels their limits, units text and
  // values in them; the receivers learn of it at the next switch-on (or see ChangeTempUnits).
  void SetTempUnits(int zone, int32_t units);
  // Sets both zones' units and sends the channel descriptions again at once, so panels and
  // editors show the new units. From the change until every receiver has the descriptions, a
  // set-point for a zone whose units change is refused (with a log line): it may have been typed
  // in either units. The caller must not hold the device's lock (a panel's set-point editor
  // holds its own while it sends a set-point, which takes this one).
  void ChangeTempUnits(int32_t zone1Units, int32_t zone2Units);

  // Reads 83, 51, 50, 54, 253, 49, 56 and publishes the channels; 0 on success.
  int ReadStatus();
  // Reads every setting (49, 50, 51, 52, 55, 56) into the zone records; 0 on success.
  int ReadAllSettings();

  // A copy of a zone's record (zone 0 or 1; any other gives an empty record).
  Zone GetZone(int zone);
  void GetControllerFlags(uint8_t* powerOk, uint8_t* regulationOk, uint8_t* masterInterlock);
  AnsiString GetControllerText();
  bool IsSetupSuspended();
  bool HasPendingRequests();
  TZMKTH9SerialProtocol* GetProtocol() { return protocol_; }

 private:
  struct PendingRequests {
    bool regulatorOn[2] = {false, false};
    uint8_t regulatorOnValue[2] = {0, 0};
    bool destination[2] = {false, false};
    double destinationValue[2] = {0.0, 0.0};
    bool fanStart = false;
    double fanStartValue[2] = {0.0, 0.0};
    bool zoneFlags = false;
    uint8_t zoneFlagsValue[6] = {0, 0, 0, 0, 0, 0};
    bool names = false;
    AnsiString nameValue[2];
    bool targetTimes = false;
    int32_t targetValue[2] = {0, 0};
    bool continuousTimes = false;
    int32_t continuousValue[2] = {0, 0};
    bool rampRates = false;
    double rateValue[2] = {0.0, 0.0};
    int32_t rampUnitsValue[2] = {0, 0};
    bool tempUnits = false;
    int32_t tempUnitsValue[2] = {0, 0};
    // A regulator-mode click: laid over the zone flags when they are sent.
    bool regulatorMode[2] = {false, false};
    uint8_t regulatorModeValue[2] = {0, 0};
    // Requests whose failure has been logged (one bit per kind, see the pass), so an outage
    // logs each held-back request once.
    uint32_t failureLogged = 0;
    bool Any() const;
    bool NeedsReadOut() const;
  };

  void InitVariables();
  void AddChannel(const char* name, const char* units, const char* description, int color, const char* mask,
                  double maximum);
  void CreateNamedObjects();
  void SetChannel(int index, double value);
  void Log(const AnsiString& text, int messageClass);
  void LogStateChanges(const Zone& zone1, const Zone& zone2, uint8_t masterInterlock, uint8_t powerOk,
                       uint8_t regulationOk);
  void EmitZoneNames(const AnsiString& zone1, const AnsiString& zone2);
  // The pending-write pass under the device's lock; true when it ends with a change of units to
  // make (into units), which SendPendingRequests makes once the lock is released.
  bool SendRequests(int32_t units[2]);
  // Under the lock: the zone flags to send (the setup form's, else the stored ones) with the
  // regulator-mode clicks laid over them.
  void ZoneFlagsToSend(uint8_t flags[6]);
  // Logs once per held-back request that it waits for the controller.
  void LogHeldBack(int kind, const AnsiString& what);
  // After each status read: a line the provider could not give (a wrong port, a busy or vanished
  // device, a refused or unreachable TCP address) is told once, with its name, device path or
  // address and reason, until it changes. "LineFault" carries each change to the panel (empty
  // once the line answers again).
  void NoteLine(bool answered);

  void OnHeatingRegulatorMode(int zone, bool manual);
  void OnHeatingRegulatorOn(int zone, bool on);
  void OnDestinationTemp(int zone, double value);
  void OnHeatingTime(int zone, double minutes);

  TZMKTH9SerialProtocol* protocol_ = nullptr;
  AnsiString lineFault_;  // the device thread's own
  Zone zones_[2];
  uint8_t masterInterlock_ = 0;
  uint8_t powerOk_ = 0;
  uint8_t regulationOk_ = 0;
  AnsiString controllerText_;
  PendingRequests pending_;
  bool setupSuspended_ = false;
  bool unitsChanging_[2] = {false, false};  // see ChangeTempUnits

  TZMSlot2<int, bool>* regulatorModeSlot_ = nullptr;
  TZMSlot2<int, bool>* regulatorOnSlot_ = nullptr;
  TZMSlot2<int, double>* destinationTempSlot_ = nullptr;
  TZMSlot2<int, double>* heatingTimeSlot_ = nullptr;
  TZMSignal2<int, AnsiString>* zoneNameSignal_ = nullptr;
  TZMSignal1<AnsiString>* lineFaultSignal_ = nullptr;
};
