/*
 * Polls a two-zone heating controller through a protocol object, keeps the last known state in
 * zones_ and publishes it as value cells, a status word and signals. Requests from the panel slots
 * and the setup calls are only noted in pending_; ReadCycle sends them first and then reads the
 * controller, so the same cycle shows their effect. Temperatures are held in Celsius and converted
 * to a zone's display units only when written to a cell. The device's lock guards zones_ and
 * pending_, and it must be re-entrant, because several methods take it again while a caller holds
 * it. Unit changes are announced only after that lock is released.
 */
#include "drivers/kth9/tzmkth9device.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "device/tzmabstractacq20.h"
#include "device/tzmframedata.h"
#include "drivers/kth9/kth9_units.h"
#include "drivers/kth9/kth9_wire.h"
#include "drivers/kth9/tzmkth9serialprotocol.h"
#include "framework/tzmabstractinifile.h"

namespace {

// Limits reached through a unit conversion may miss by a rounding error; such a value is the limit.
constexpr double kLimitTolerance = 1e-6;

// Refuses NaN, infinities and anything beyond the tolerance, leaving the value untouched; a near
// miss is pulled onto the limit. With limits 0 and 1200, 1200.0000005 becomes 1200 and passes,
// while 1200.1 is refused.
bool WithinLimits(double* value, double minimum, double maximum) {
  if (!std::isfinite(*value) || *value < minimum - kLimitTolerance || *value > maximum + kLimitTolerance) return false;
  *value = std::fmin(std::fmax(*value, minimum), maximum);
  return true;
}

// Strips blanks and control bytes (32 and below) from both ends; a text of nothing else comes back
// empty. The unsigned casts matter: where char is signed, bytes from 0x80 up would be negative and
// be stripped as well.
AnsiString Trimmed(const AnsiString& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

// Changes only ASCII letters, so the bytes of multi-byte UTF-8 characters pass through intact.
AnsiString Upper(AnsiString text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

// Decides whether RequestsPending stays set after a pass. A new kind of request must be added
// here, or one held back by a failure would wait until some other request sets the flag again.
bool TZMKTH9Device::PendingRequests::Any() const {
  return regulatorOn[0] || regulatorOn[1] || destination[0] || destination[1] || fanStart || zoneFlags || names ||
         targetTimes || continuousTimes || rampRates || tempUnits || regulatorMode[0] || regulatorMode[1];
}

// True for regulator switches and modes only; the other requests are sent without reading the
// settings first.
bool TZMKTH9Device::PendingRequests::NeedsReadOut() const {
  return regulatorOn[0] || regulatorOn[1] || regulatorMode[0] || regulatorMode[1];
}

TZMKTH9Device::TZMKTH9Device() {
  // The channels must exist before the lists are emitted at the end of the constructor.
  InitVariables();
  SetName("KTH9");
  protocol_ = new TZMKTH9SerialProtocol();
  protocol_->AddOwnerObject(this);
  protocol_->GetFDSignal()->AddOwnerObject(this);
  CreateNamedObjects();
  MeasureDataListSignal->Emit(GetValueList());
  MeasureInfoListSignal->Emit(GetChannelList());
}

TZMKTH9Device::~TZMKTH9Device() {
  // The thread calls this class's operations: it must end before any of it goes away.
  Terminate();
  WaitFor(0xFFFFFFFFu);
}

void TZMKTH9Device::InitVariables() {
  FSetRepeatTime(1000);
  {
    WriteScope hold(this);
    FirstRun = true;
    // Set although nothing is pending yet; the first pass of SendRequests finds no request and
    // clears it.
    RequestsPending = true;
    pending_ = PendingRequests();
    setupSuspended_ = false;
  }
  // The literal is split because C is a hex digit: written in one piece, the second escape would
  // take it in and no longer be a single byte.
  const char* degrees = "\xC2\xB0" "C";
  // The order of these calls fixes the channel numbers used throughout: with z as 0 or 1, current
  // temperature is z, heating time 2 + z, regulator on 4 + z, mode 6 + z, set-point 8 + z and
  // target time 10 + z. Inserting a channel shifts every later number, also in the saved parameter
  // keys.
  AddChannel("Zone 1 Current Temperature", degrees, nullptr, 0, "0", 1200);
  AddChannel("Zone 2 Current Temperature", degrees, nullptr, 0, "0", 1200);
  AddChannel("Zone 1 Heating Time", "minutes", nullptr, 0, "0", 0);
  AddChannel("Zone 2 Heating Time", "minutes", nullptr, 0, "0", 0);
  AddChannel("Zone 1 Regulator On", "N/A", "Off;On", 65535, "ENUM", 1);
  AddChannel("Zone 2 Regulator On", "N/A", "Off;On", 65535, "ENUM", 1);
  AddChannel("Zone 1 Regulator Mode", "N/A", "Timer;Manual", 65535, "ENUM", 1);
  AddChannel("Zone 2 Regulator Mode", "N/A", "Timer;Manual", 65535, "ENUM", 1);
  AddChannel("Zone 1 Destination Temperature", degrees, nullptr, 65535, "0", 1200);
  AddChannel("Zone 2 Destination Temperature", degrees, nullptr, 65535, "0", 1200);
  AddChannel("Zone 1 Target Time", "minutes", nullptr, 65535, "0", kth9::kMaxMinutes);
  AddChannel("Zone 2 Target Time", "minutes", nullptr, 65535, "0", kth9::kMaxMinutes);
}

// Adds one entry to each of the three lists, so that one index finds a channel's cell, its
// description and its name.
void TZMKTH9Device::AddChannel(const char* name, const char* units, const char* description, int color,
                               const char* mask, double maximum) {
  auto* info = new TZMAcquisitor20ChannelsInfo();
  info->SetName(name);
  info->SetUnits(units);
  info->SetDescription(description ? description : name);
  info->SetDataType("double");
  info->SetColor(color);
  info->SetChartLineSize(2);
  info->SetMask(mask);
  info->SetMinimum(0.0);
  info->SetMaximum(maximum);
  GetValueList()->Add(new int64_t(0));
  GetChannelList()->Add(info);
  GetChannelNameList()->Add(name);
}

void TZMKTH9Device::CreateNamedObjects() {
  auto adopt = [this](auto* object, const char* name) {
    object->SetName(name);
    object->AddOwnerObject(this);
    return object;
  };
  regulatorModeSlot_ = adopt(new TZMSlot2<int, bool>(), "HeatingRegulatorMode");
  regulatorModeSlot_->SetCallback(&TZMKTH9Device::OnHeatingRegulatorMode, this);
  regulatorOnSlot_ = adopt(new TZMSlot2<int, bool>(), "HeatingRegulatorOn");
  regulatorOnSlot_->SetCallback(&TZMKTH9Device::OnHeatingRegulatorOn, this);
  destinationTempSlot_ = adopt(new TZMSlot2<int, double>(), "DestinationTemp");
  destinationTempSlot_->SetCallback(&TZMKTH9Device::OnDestinationTemp, this);
  heatingTimeSlot_ = adopt(new TZMSlot2<int, double>(), "HeatingTime");
  heatingTimeSlot_->SetCallback(&TZMKTH9Device::OnHeatingTime, this);
  zoneNameSignal_ = adopt(new TZMSignal2<int, AnsiString>(), "ZoneName");
  zoneNameSignal_->SetEmitOnConnect(true);
  lineFaultSignal_ = adopt(new TZMSignal1<AnsiString>(), "LineFault");
}

// Callers already hold the device's lock, so the order is device lock first, list lock second;
// code that takes both the other way round could deadlock. The cell is an int64 that carries the
// encoded double, not a rounded number.
void TZMKTH9Device::SetChannel(int index, double value) {
  // Panels read the cells under the list's lock (the device's own lock does not cover them).
  TZMRWSync::WriteScope held(GetValueList());
  int64_t* cell = GetValueList()->Get(index);
  if (cell) *cell = static_cast<int64_t>(TZMAbstractAcq20::ConvertDoubleTo__INT64(value));
}

// The device name is put directly before the text, which is why the texts passed in begin with ":
// ".
void TZMKTH9Device::Log(const AnsiString& text, int messageClass) {
  if (LogMessageSignal) LogMessageSignal->Emit(GetName() + text, messageClass);
}

// ---- the cycle ----

void TZMKTH9Device::NoteLine(bool answered) {
  // An empty fault stands for a line that answers. A missing frame record gives an empty fault
  // too, so nothing is reported then.
  TZMFrameData* record = protocol_ ? protocol_->GetFrameData() : nullptr;
  const AnsiString fault = answered || record == nullptr ? AnsiString() : record->GetLastReason();
  // Only a change is passed on: a line that fails a hundred cycles for the same reason is reported
  // once, a new reason is reported again, and the first answer emits the empty text that ends the
  // fault.
  if (fault == lineFault_) return;
  lineFault_ = fault;
  lineFaultSignal_->Emit(fault);
  if (fault.empty()) return;
  // Orvex keeps no log file: its standard error is the log.
  std::fprintf(stderr, "%s: No communication: %s\n", GetName().c_str(), fault.c_str());
  Log(": No communication: " + fault, 0);
}

// FirstRun is cleared only after a complete read; a failure leaves it set and reports the
// communication error.
void TZMKTH9Device::FirstRunInit() {
  if (ReadStatus() == 0) {
    NoteLine(true);
    WriteScope hold(this);
    FirstRun = false;
  } else {
    NoteLine(false);
    StatusSignal->Emit(kCommunicationError);
  }
}

void TZMKTH9Device::ReadCycle() {
  // Sent before the read, so that the values published below already reflect what the controller
  // accepted.
  SendPendingRequests();
  if (ReadStatus() != 0) {
    NoteLine(false);
    StatusSignal->Emit(kCommunicationError);
    return;
  }
  NoteLine(true);
  // The word is copied under the lock and emitted after its release, so that no receiver runs
  // while the device is locked.
  uint64_t word;
  {
    ReadScope hold(this);
    word = GetStatusWord();
  }
  StatusSignal->Emit(word);
}

// Compares the stored state with the one just read, so it must run before ReadStatus overwrites
// zones_ and the controller flags. Only changes are logged, and for interlocks, sensors, power and
// regulation only the loss, not the return.
void TZMKTH9Device::LogStateChanges(const Zone& zone1, const Zone& zone2, uint8_t masterInterlock, uint8_t powerOk,
                                    uint8_t regulationOk) {
  const Zone* now[2] = {&zone1, &zone2};
  auto zoneText = [this](int z, const char* what) {
    return AnsiString(": Zone ") + char('1' + z) + " (" + zones_[z].Name + ") " + what;
  };
  // A loss is logged with class 0 when the zone's regulator was on and 1 when it was off, judged
  // by the state before this read.
  auto lossClass = [this](int z) { return zones_[z].RegulatorOn ? 0 : 1; };
  if (masterInterlock_ != 0 && masterInterlock == 0) Log(": no master interlock", 0);
  for (int z = 0; z < 2; ++z)
    if (zones_[z].Interlock == 1 && now[z]->Interlock == 0) Log(zoneText(z, "no interlock"), lossClass(z));
  for (int z = 0; z < 2; ++z)
    if (zones_[z].SensorOk == 1 && now[z]->SensorOk == 0) Log(zoneText(z, "sensor brake"), lossClass(z));
  if (powerOk_ == 1 && powerOk == 0) Log(": Power failed", 0);
  if (regulationOk_ == 1 && regulationOk == 0) Log(": Regulation failed", 0);
  // The byte runs opposite to the texts: a fall from 1 to 0 is logged as the fans starting, a rise
  // as their stopping.
  for (int z = 0; z < 2; ++z) {
    if (zones_[z].Fans == 1 && now[z]->Fans == 0) Log(zoneText(z, "fans start"), 2);
    if (zones_[z].Fans == 0 && now[z]->Fans == 1) Log(zoneText(z, "fans stop"), 2);
  }
  for (int z = 0; z < 2; ++z) {
    if (zones_[z].ContinueHeating == 0 && now[z]->ContinueHeating == 1) Log(zoneText(z, "continue heating start"), 2);
    if (zones_[z].ContinueHeating == 1 && now[z]->ContinueHeating == 0) Log(zoneText(z, "continue heating stop"), 2);
  }
}

// Receivers get the names in capitals, while zones_ keeps them as the controller spells them.
void TZMKTH9Device::EmitZoneNames(const AnsiString& zone1, const AnsiString& zone2) {
  zoneNameSignal_->Emit(0, Upper(zone1));
  zoneNameSignal_->Emit(1, Upper(zone2));
}

// Reads the controller in several exchanges and stores each answer under its own short lock, so
// this method holds no lock while it waits for the line. The first failure ends the series: what
// was read before it is kept, later fields stay at their previous values, and the nonzero result
// goes to the caller.
int TZMKTH9Device::ReadStatus() {
  int result = 1;
  do {
    Zone read[2];
    uint8_t powerOk = 0, regulationOk = 0, masterInterlock = 0;
    if ((result = protocol_->ReadZoneStatus(&read[0], &read[1], &powerOk, &regulationOk, &masterInterlock)) != 0)
      break;
    {
      WriteScope hold(this);
      LogStateChanges(read[0], read[1], masterInterlock, powerOk, regulationOk);
      for (int z = 0; z < 2; ++z) {
        // Copied field by field because this answer fills only part of a Zone; assigning the whole
        // struct would wipe the names, units and times held in zones_.
        Zone& zone = zones_[z];
        zone.CurrentTemperature = read[z].CurrentTemperature;
        zone.SensorOk = read[z].SensorOk;
        zone.Interlock = read[z].Interlock;
        zone.RegulatorOn = read[z].RegulatorOn;
        zone.Fans = read[z].Fans;
        zone.ContinueHeating = read[z].ContinueHeating;
        zone.StatusByte = read[z].StatusByte;
        // With unknown units the cell keeps its old value, since there is no scale to convert to.
        // The Celsius reading is stored in any case.
        if (kth9::IsKnownUnits(zone.TempUnits)) SetChannel(z, kth9::CelsiusToDisplay(zone.CurrentTemperature, zone.TempUnits));
        SetChannel(4 + z, zone.RegulatorOn);
      }
      masterInterlock_ = masterInterlock;
      powerOk_ = powerOk;
      regulationOk_ = regulationOk;
    }

    if ((result = protocol_->ReadZoneFlags(&read[0], &read[1])) != 0) break;
    {
      WriteScope hold(this);
      for (int z = 0; z < 2; ++z) {
        zones_[z].AutoStartAfterPowerFailure = read[z].AutoStartAfterPowerFailure;
        zones_[z].AutoStartAfterNoInterlock = read[z].AutoStartAfterNoInterlock;
        zones_[z].RegulatorMode = read[z].RegulatorMode;
        SetChannel(6 + z, zones_[z].RegulatorMode);
      }
    }

    int32_t target[2] = {0, 0}, heating[2] = {0, 0};
    if ((result = protocol_->ReadTimes(&target[0], &target[1], &heating[0], &heating[1])) != 0) break;
    {
      WriteScope hold(this);
      for (int z = 0; z < 2; ++z) {
        zones_[z].TargetTime = target[z];
        zones_[z].HeatingTime = heating[z];
        SetChannel(2 + z, heating[z]);
        SetChannel(10 + z, target[z]);
      }
    }

    int32_t continuous[2] = {0, 0};
    if ((result = protocol_->ReadContinuousTimes(&continuous[0], &continuous[1])) != 0) break;
    {
      WriteScope hold(this);
      zones_[0].ContinuousTime = continuous[0];
      zones_[1].ContinuousTime = continuous[1];
    }

    AnsiString text;
    if ((result = protocol_->ReadText253(&text)) != 0) break;
    {
      WriteScope hold(this);
      controllerText_ = text;
    }

    double destination[2] = {0.0, 0.0};
    if ((result = protocol_->ReadDestinationTemperatures(&destination[0], &destination[1])) != 0) break;
    {
      WriteScope hold(this);
      for (int z = 0; z < 2; ++z) {
        zones_[z].DestinationTemperature = destination[z];
        if (kth9::IsKnownUnits(zones_[z].TempUnits))
          SetChannel(8 + z, kth9::CelsiusToDisplay(destination[z], zones_[z].TempUnits));
      }
    }

    AnsiString names[2];
    if ((result = protocol_->ReadZoneNames(&names[0], &names[1])) != 0) break;
    names[0] = Trimmed(names[0]);
    names[1] = Trimmed(names[1]);
    {
      WriteScope hold(this);
      zones_[0].Name = names[0];
      zones_[1].Name = names[1];
    }
    EmitZoneNames(names[0], names[1]);
  } while (false);
  // Reached after a failure as well, so that receivers get the cells that were refreshed before
  // the line broke off.
  MeasureDataListSignal->Emit(GetValueList());
  return result;
}

// Reads what the setup form and the regulator requests build on, including the fan start
// temperatures and ramp rates that the regular poll leaves out. It updates zones_ but no value
// cells; those follow with the next ReadStatus. It stops at the first failure and returns that
// result, with the earlier answers already stored.
int TZMKTH9Device::ReadAllSettings() {
  double destination[2] = {0.0, 0.0};
  int result = protocol_->ReadDestinationTemperatures(&destination[0], &destination[1]);
  if (result != 0) return result;
  {
    WriteScope hold(this);
    zones_[0].DestinationTemperature = destination[0];
    zones_[1].DestinationTemperature = destination[1];
  }
  int32_t target[2] = {0, 0}, heating[2] = {0, 0};
  if ((result = protocol_->ReadTimes(&target[0], &target[1], &heating[0], &heating[1])) != 0) return result;
  {
    WriteScope hold(this);
    for (int z = 0; z < 2; ++z) {
      zones_[z].TargetTime = target[z];
      zones_[z].HeatingTime = heating[z];
    }
  }
  Zone flags[2];
  if ((result = protocol_->ReadZoneFlags(&flags[0], &flags[1])) != 0) return result;
  {
    WriteScope hold(this);
    for (int z = 0; z < 2; ++z) {
      zones_[z].AutoStartAfterPowerFailure = flags[z].AutoStartAfterPowerFailure;
      zones_[z].AutoStartAfterNoInterlock = flags[z].AutoStartAfterNoInterlock;
      zones_[z].RegulatorMode = flags[z].RegulatorMode;
    }
  }
  double fanStart[2] = {0.0, 0.0};
  if ((result = protocol_->ReadFanStartTemperatures(&fanStart[0], &fanStart[1])) != 0) return result;
  {
    WriteScope hold(this);
    zones_[0].FanStartTemperature = fanStart[0];
    zones_[1].FanStartTemperature = fanStart[1];
  }
  double rate[2] = {0.0, 0.0};
  int32_t rampUnits[2] = {0, 0};
  if ((result = protocol_->ReadRampRates(&rate[0], &rampUnits[0], &rate[1], &rampUnits[1])) != 0) return result;
  {
    WriteScope hold(this);
    for (int z = 0; z < 2; ++z) {
      zones_[z].RampRate = rate[z];
      zones_[z].RampUnits = rampUnits[z];
    }
  }
  AnsiString names[2];
  if ((result = protocol_->ReadZoneNames(&names[0], &names[1])) != 0) return result;
  {
    WriteScope hold(this);
    zones_[0].Name = names[0];
    zones_[1].Name = names[1];
  }
  EmitZoneNames(names[0], names[1]);
  return result;
}

uint64_t TZMKTH9Device::GetStatusWord() {
  ReadScope hold(this);
  const Zone& z1 = zones_[0];
  const Zone& z2 = zones_[1];
  // Bits 8 to 15 come in pairs of which exactly one is set: zone 1's regulator gives bit 8 when on
  // and bit 9 when off. Bits 16 to 20 name the single losses, and bit 3 is set when at least one
  // of them is.
  uint64_t word = 0;
  auto set = [&word](int bit, bool on) {
    if (on) word |= 1ull << bit;
  };
  set(3, !z1.Interlock || !z2.Interlock || !z1.SensorOk || !z2.SensorOk || !masterInterlock_);
  set(8, z1.RegulatorOn);
  set(9, !z1.RegulatorOn);
  set(10, z2.RegulatorOn);
  set(11, !z2.RegulatorOn);
  set(12, z1.RegulatorMode);
  set(13, !z1.RegulatorMode);
  set(14, z2.RegulatorMode);
  set(15, !z2.RegulatorMode);
  set(16, !z1.Interlock);
  set(17, !z1.SensorOk);
  set(18, !z2.Interlock);
  set(19, !z2.SensorOk);
  set(20, !masterInterlock_);
  // Each zone has a group of four bits for its units, starting at 24 for zone 1 and 28 for zone 2,
  // so units value 0 in both zones sets bits 24 and 28. Unknown units set none.
  for (int z = 0; z < 2; ++z)
    if (kth9::IsKnownUnits(zones_[z].TempUnits)) set(24 + 4 * z + zones_[z].TempUnits, true);
  return word;
}

// ---- pending requests ----

void TZMKTH9Device::LogHeldBack(int kind, const AnsiString& what) {
  // One bit per kind of request keeps a dead line from filling the log with the same message every
  // cycle. SendRequests clears a request's bit when it goes through, so that a later failure is
  // logged again.
  const uint32_t bit = 1u << kind;
  if (pending_.failureLogged & bit) return;
  pending_.failureLogged |= bit;
  Log(": " + what + " not sent; kept until the controller answers", 0);
}

// The unit change waits until SendRequests has returned and released the device's lock.
// ChangeTempUnits emits the channel descriptions, and the panel takes its set-point gate for them;
// since it also holds that gate while sending a set-point here, emitting under the device's lock
// could deadlock.
void TZMKTH9Device::SendPendingRequests() {
  int32_t units[2] = {0, 0};
  if (SendRequests(units)) ChangeTempUnits(units[0], units[1]);
}

// Returns true only when display units are to be changed, with the new values in units. The write
// lock is held for the whole pass, so a new value cannot arrive between a send and the clearing of
// its flag and be lost.
bool TZMKTH9Device::SendRequests(int32_t units[2]) {
  if (!protocol_) return false;
  WriteScope hold(this);
  // While the setup form is open, requests pile up in pending_ and nothing is sent.
  if (!RequestsPending || setupSuspended_) return false;
  PendingRequests& p = pending_;
  auto zoneText = [this](int z, const char* what) {
    return AnsiString("Zone ") + char('1' + z) + " (" + zones_[z].Name + ") " + what;
  };
  // A regulator click acts on the controller's present settings: they are read first, here on
  // the device thread, so no click ever waits for the line.
  bool ok = true;
  // The values are bit numbers in failureLogged, so kDestination2, which is 5, uses mask 32. The
  // entries for zone 1 and zone 2 must stay next to each other, because the loops below compute
  // the kind as kRegulator1 + z and kDestination1 + z.
  enum Kind { kReadOut, kRegulator1, kRegulator2, kFanStart, kDestination1, kDestination2, kZoneFlags, kNames,
              kTargetTimes, kContinuousTimes, kRampRates };
  // A failed read-out holds back the whole pass, so no request is sent on top of settings that may
  // be out of date.
  if (p.NeedsReadOut() && ReadAllSettings() != 0) {
    LogHeldBack(kReadOut, "regulator request");
    ok = false;
  }
  // Each request runs only while the ones before it in this pass went through. One that fails
  // stays pending, keeps what the device knew, and is tried again in the next cycle.
  auto handle = [&](int kind, bool& flag, const AnsiString& what, auto send, auto succeeded) {
    if (!ok || !flag) return;
    if (send() == 0) {
      flag = false;
      p.failureLogged &= ~(1u << kind);
      succeeded();
    } else {
      LogHeldBack(kind, what);
      ok = false;
    }
  };
  for (int z = 0; z < 2; ++z) {
    // On success the new state is stored at once and does not wait for the poll that follows, so
    // LogStateChanges already judges a loss by it.
    handle(
        kRegulator1 + z, p.regulatorOn[z], zoneText(z, "regulator switch"),
        [&] { return protocol_->SetRegulatorOn(z, p.regulatorOnValue[z] != 0); },
        [&] {
          Log(": " + zoneText(z, p.regulatorOnValue[z] ? "regulation start" : "regulation stop"), 2);
          zones_[z].RegulatorOn = p.regulatorOnValue[z] ? 1 : 0;
        });
  }
  handle(
      kFanStart, p.fanStart, "fan start temperatures",
      [&] { return protocol_->SetFanStartTemperatures(p.fanStartValue[0], p.fanStartValue[1]); },
      [&] {
        zones_[0].FanStartTemperature = p.fanStartValue[0];
        zones_[1].FanStartTemperature = p.fanStartValue[1];
      });
  for (int z = 0; z < 2; ++z) {
    handle(
        kDestination1 + z, p.destination[z], zoneText(z, "set-point"),
        [&] { return protocol_->SetDestinationTemperature(z, p.destinationValue[z]); },
        [&] { zones_[z].DestinationTemperature = p.destinationValue[z]; });
  }
  // A local flag stands for three requests that share one command. handle clears only this copy,
  // so the success step has to clear the three real ones.
  bool flagsPending = p.zoneFlags || p.regulatorMode[0] || p.regulatorMode[1];
  uint8_t flags[6];
  // Must come after the read-out above: the command carries all six values, and those not being
  // changed are taken from zones_.
  ZoneFlagsToSend(flags);
  handle(
      kZoneFlags, flagsPending, "auto-start flags and regulator modes",
      [&] { return protocol_->SetZoneFlags(flags[0], flags[1], flags[2], flags[3], flags[4], flags[5]); },
      [&] {
        p.zoneFlags = p.regulatorMode[0] = p.regulatorMode[1] = false;
        for (int z = 0; z < 2; ++z) {
          zones_[z].AutoStartAfterPowerFailure = flags[z] ? 1 : 0;
          zones_[z].AutoStartAfterNoInterlock = flags[2 + z] ? 1 : 0;
          zones_[z].RegulatorMode = flags[4 + z] ? 1 : 0;
        }
      });
  handle(
      kNames, p.names, "zone names", [&] { return protocol_->SetZoneNames(p.nameValue[0], p.nameValue[1]); },
      [&] {
        zones_[0].Name = p.nameValue[0];
        zones_[1].Name = p.nameValue[1];
      });
  handle(
      kTargetTimes, p.targetTimes, "target times",
      [&] { return protocol_->SetTargetTimes(p.targetValue[0], p.targetValue[1]); },
      [&] {
        zones_[0].TargetTime = p.targetValue[0];
        zones_[1].TargetTime = p.targetValue[1];
      });
  handle(
      kContinuousTimes, p.continuousTimes, "continuous times",
      [&] { return protocol_->SetContinuousTimes(p.continuousValue[0], p.continuousValue[1]); },
      [&] {
        zones_[0].ContinuousTime = p.continuousValue[0];
        zones_[1].ContinuousTime = p.continuousValue[1];
      });
  handle(
      kRampRates, p.rampRates, "ramp rates",
      [&] { return protocol_->SetRampRates(p.rateValue[0], p.rampUnitsValue[0], p.rateValue[1], p.rampUnitsValue[1]); },
      [&] {
        for (int z = 0; z < 2; ++z) {
          zones_[z].RampRate = p.rateValue[z];
          zones_[z].RampUnits = p.rampUnitsValue[z];
        }
      });
  // Display units are the driver's own: nothing goes to the controller.
  const bool changeUnits = ok && p.tempUnits;
  // When an earlier request failed, the change stays pending for the next cycle.
  if (changeUnits) {
    p.tempUnits = false;
    units[0] = p.tempUnitsValue[0];
    units[1] = p.tempUnitsValue[1];
  }
  // Requests held back by a failure go in the next cycle rather than waiting for a new one.
  RequestsPending = p.Any();
  return changeUnits;
}

// Fills the array in the order power failure, no interlock, mode, each for zone 1 and then zone 2.
// The base is the setup form's values if pending, otherwise the known settings, and single mode
// clicks are laid over it. With known settings 1,0,1,0,0,0 and a click that puts zone 2 on manual,
// 1,0,1,0,0,1 is sent.
void TZMKTH9Device::ZoneFlagsToSend(uint8_t flags[6]) {
  if (pending_.zoneFlags) {
    for (int i = 0; i < 6; ++i) flags[i] = pending_.zoneFlagsValue[i];
  } else {
    for (int z = 0; z < 2; ++z) {
      flags[z] = zones_[z].AutoStartAfterPowerFailure;
      flags[2 + z] = zones_[z].AutoStartAfterNoInterlock;
      flags[4 + z] = zones_[z].RegulatorMode;
    }
  }
  for (int z = 0; z < 2; ++z)
    if (pending_.regulatorMode[z]) flags[4 + z] = pending_.regulatorModeValue[z];
}

// Only notes the wish; the next cycle sends it. A second click before that replaces the first, so
// on followed quickly by off sends just off.
void TZMKTH9Device::OnHeatingRegulatorOn(int zone, bool on) {
  if (!kth9::ValidZone(zone)) return;
  WriteScope hold(this);
  pending_.regulatorOn[zone] = true;
  pending_.regulatorOnValue[zone] = on ? 1 : 0;
  RequestsPending = true;
}

// Kept apart from the setup form's flags, so that a click changes this one mode and leaves the
// other five values alone.
void TZMKTH9Device::OnHeatingRegulatorMode(int zone, bool manual) {
  if (!kth9::ValidZone(zone)) return;
  WriteScope hold(this);
  pending_.regulatorMode[zone] = true;
  pending_.regulatorModeValue[zone] = manual ? 1 : 0;
  RequestsPending = true;
}

// Takes the value in the zone's display units and stores it in Celsius. The conversion runs under
// the same lock that guards the units, so they cannot change halfway. A value outside the limits
// is dropped and an earlier one still waiting stays.
void TZMKTH9Device::OnDestinationTemp(int zone, double value) {
  if (!kth9::ValidZone(zone)) return;
  WriteScope hold(this);
  // True while the new units are stored but the receivers have not all been told: the sender may
  // still be showing the old scale, and its number would be misread in the new one.
  if (unitsChanging_[zone]) {
    Log(AnsiString(": Zone ") + char('1' + zone) + " (" + zones_[zone].Name +
            ") set-point not taken: its temperature units were changing",
        1);
    return;
  }
  double celsius = kth9::DisplayToCelsius(value, zones_[zone].TempUnits);
  if (!WithinLimits(&celsius, 0.0, kth9::kMaxCelsius)) return;
  pending_.destination[zone] = true;
  pending_.destinationValue[zone] = celsius;
  RequestsPending = true;
}

void TZMKTH9Device::OnHeatingTime(int zone, double minutes) {
  // Written as a negated range test so that NaN, which fails every comparison, is refused too.
  if (!kth9::ValidZone(zone) || !(minutes >= 0.0 && minutes <= kth9::kMaxMinutes)) return;
  WriteScope hold(this);
  int other = 1 - zone;
  // A change of the other zone still waiting to be sent is kept, not overwritten.
  int32_t otherMinutes = pending_.targetTimes ? pending_.targetValue[other] : zones_[other].TargetTime;
  // Both zones go out in one command. If zone 1 is waiting with 30 and zone 2 is now set to 45,
  // the pair 30 and 45 is sent. Fractions are cut off, so 90.7 becomes 90.
  pending_.targetValue[zone] = static_cast<int32_t>(minutes);
  pending_.targetValue[other] = otherMinutes;
  pending_.targetTimes = true;
  RequestsPending = true;
}

// ---- setup form ----

int TZMKTH9Device::BeginSetup(bool begin) {
  // Only true starts a setup; false changes nothing and returns 0. The result is 1 when all
  // settings were read and 0 when not, but sending is suspended in both cases, so EndSetup must
  // follow either way.
  if (!begin) return 0;
  int result = ReadAllSettings();
  WriteScope hold(this);
  RequestsPending = false;
  setupSuspended_ = true;
  return result == 0 ? 1 : 0;
}

void TZMKTH9Device::EndSetup(bool apply) {
  WriteScope hold(this);
  // Cancelling empties the whole set of requests, including panel clicks that were still waiting.
  // Otherwise they all go out in the next cycle.
  if (!apply) pending_ = PendingRequests();
  RequestsPending = true;
  setupSuspended_ = false;
}

void TZMKTH9Device::SetFanStartTemperatures(double zone1Celsius, double zone2Celsius) {
  // Both values are in Celsius and are accepted or refused together; NaN is refused as well.
  if (!(zone1Celsius >= 1.0 && zone1Celsius <= 1200.0 && zone2Celsius >= 1.0 && zone2Celsius <= 1200.0)) return;
  WriteScope hold(this);
  pending_.fanStartValue[0] = zone1Celsius;
  pending_.fanStartValue[1] = zone2Celsius;
  pending_.fanStart = true;
  RequestsPending = true;
}

void TZMKTH9Device::SetAutoStartFlags(uint8_t zone1PowerFailure, uint8_t zone2PowerFailure, uint8_t zone1NoInterlock,
                                      uint8_t zone2NoInterlock, uint8_t zone1Manual, uint8_t zone2Manual) {
  WriteScope hold(this);
  // The same order as in ZoneFlagsToSend, which copies the values by index. A mode click that is
  // still pending overrides the mode given here.
  const uint8_t flags[6] = {zone1PowerFailure, zone2PowerFailure, zone1NoInterlock, zone2NoInterlock, zone1Manual, zone2Manual};
  for (int i = 0; i < 6; ++i) pending_.zoneFlagsValue[i] = flags[i];
  pending_.zoneFlags = true;
  RequestsPending = true;
}

void TZMKTH9Device::SetZoneNames(AnsiString zone1Name, AnsiString zone2Name) {
  WriteScope hold(this);
  pending_.nameValue[0] = std::move(zone1Name);
  pending_.nameValue[1] = std::move(zone2Name);
  pending_.names = true;
  RequestsPending = true;
}

void TZMKTH9Device::SetContinuousTimes(int32_t zone1Minutes, int32_t zone2Minutes) {
  WriteScope hold(this);
  pending_.continuousValue[0] = zone1Minutes;
  pending_.continuousValue[1] = zone2Minutes;
  pending_.continuousTimes = true;
  RequestsPending = true;
}

// Each rate travels with its units, because the controller takes both zones' pairs in one command.
void TZMKTH9Device::SetRampRates(double zone1Rate, int32_t zone1Units, double zone2Rate, int32_t zone2Units) {
  WriteScope hold(this);
  pending_.rateValue[0] = zone1Rate;
  pending_.rampUnitsValue[0] = zone1Units;
  pending_.rateValue[1] = zone2Rate;
  pending_.rampUnitsValue[1] = zone2Units;
  pending_.rampRates = true;
  RequestsPending = true;
}

// Changes nothing yet: GetTempUnits keeps returning the old units until the device thread carries
// the change out, after the other requests of that pass have gone through.
void TZMKTH9Device::RequestTempUnits(int32_t zone1Units, int32_t zone2Units) {
  WriteScope hold(this);
  pending_.tempUnitsValue[0] = zone1Units;
  pending_.tempUnitsValue[1] = zone2Units;
  pending_.tempUnits = true;
  RequestsPending = true;
}

// Unlike the setters above, these two talk to the controller directly on the caller's thread and
// return its result; 1 stands for failure when there is no protocol.
int TZMKTH9Device::SaveSettingsToEEPROM() { return protocol_ ? protocol_->SaveSettingsToEEPROM() : 1; }
int TZMKTH9Device::LoadSettingsFromEEPROM() { return protocol_ ? protocol_->LoadSettingsFromEEPROM() : 1; }

// Both modes are read under one lock, so they belong together; a null pointer skips that zone.
void TZMKTH9Device::GetRegulatorModes(uint8_t* zone1, uint8_t* zone2) {
  ReadScope hold(this);
  if (zone1) *zone1 = zones_[0].RegulatorMode;
  if (zone2) *zone2 = zones_[1].RegulatorMode;
}

int32_t TZMKTH9Device::GetTempUnits(int zone) {
  if (!kth9::ValidZone(zone)) return -1;
  ReadScope hold(this);
  return zones_[zone].TempUnits;
}

// Stores the units and brings the zone's two temperature channels into line with them, without
// telling any receiver; ChangeTempUnits does that.
void TZMKTH9Device::SetTempUnits(int zone, int32_t units) {
  if (!kth9::ValidZone(zone)) return;
  WriteScope hold(this);
  zones_[zone].TempUnits = units;
  double minimum = 0.0, maximum = 0.0;
  const char* text = nullptr;
  // Unknown units are stored all the same, but the channels keep their previous limits, heading
  // and values.
  if (!kth9::DisplayLimits(units, &minimum, &maximum, &text)) return;
  // The current temperature and the set-point of the zone: channels 0 and 8 for zone 1, 1 and 9
  // for zone 2.
  for (int index : {zone, 8 + zone}) {
    TZMAcquisitor20ChannelsInfo* info = GetChannelList()->Get(index);
    if (!info) continue;
    info->SetMinimum(minimum);
    info->SetMaximum(maximum);
    info->SetUnits(text);
  }
  // The values go with their units: no reader sees °C under a °F heading.
  SetChannel(zone, kth9::CelsiusToDisplay(zones_[zone].CurrentTemperature, units));
  SetChannel(8 + zone, kth9::CelsiusToDisplay(zones_[zone].DestinationTemperature, units));
}

// Works in three steps: mark the changing zones and store the units under the lock, emit the
// descriptions without it, then clear the marks under it again. Set-points for a marked zone are
// refused in between; if only zone 2 changes, those for zone 1 are still accepted.
void TZMKTH9Device::ChangeTempUnits(int32_t zone1Units, int32_t zone2Units) {
  const int32_t units[2] = {zone1Units, zone2Units};
  bool changed = false;
  {
    WriteScope hold(this);
    for (int z = 0; z < 2; ++z) {
      unitsChanging_[z] = zones_[z].TempUnits != units[z];
      changed = changed || unitsChanging_[z];
      SetTempUnits(z, units[z]);
    }
  }
  // Both marks are false here, so there is nothing to announce and nothing to clear.
  if (!changed) return;
  MeasureInfoListSignal->Emit(GetChannelList());
  WriteScope hold(this);
  unitsChanging_[0] = unitsChanging_[1] = false;
}

// Returns a copy taken under the lock, so the caller can read it at leisure; an invalid zone gives
// a default Zone.
TZMKTH9Device::Zone TZMKTH9Device::GetZone(int zone) {
  if (!kth9::ValidZone(zone)) return Zone();
  ReadScope hold(this);
  return zones_[zone];
}

void TZMKTH9Device::GetControllerFlags(uint8_t* powerOk, uint8_t* regulationOk, uint8_t* masterInterlock) {
  ReadScope hold(this);
  if (powerOk) *powerOk = powerOk_;
  if (regulationOk) *regulationOk = regulationOk_;
  if (masterInterlock) *masterInterlock = masterInterlock_;
}

AnsiString TZMKTH9Device::GetControllerText() {
  ReadScope hold(this);
  return controllerText_;
}

bool TZMKTH9Device::IsSetupSuspended() {
  ReadScope hold(this);
  return setupSuspended_;
}

// Looks at the requests themselves, not at RequestsPending, which can be set with nothing waiting
// and is cleared by BeginSetup while requests remain.
bool TZMKTH9Device::HasPendingRequests() {
  ReadScope hold(this);
  return pending_.Any();
}

// ---- parameters ----

void TZMKTH9Device::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (!ini) return;
  int32_t units1 = ini->ReadInteger(section, "TempUnitsZ1", 0);
  int32_t units2 = ini->ReadInteger(section, "TempUnitsZ2", 0);
  for (int i = 0; i < kChannelCount; ++i) {
    TZMAcquisitor20ChannelsInfo* info = GetChannelList()->Get(i);
    if (!info) continue;
    // The keys contain the channel number, as in "Ch3_Color", and must match those in
    // SaveParameters.
    AnsiString key = "Ch" + std::to_string(i);
    info->SetDescription(ini->ReadString(section, key + "_Desc", "Pressure from GMU channel " + std::to_string(i)));
    info->SetColor(ini->ReadInteger(section, key + "_Color", 0));
    info->SetChartLineSize(ini->ReadInteger(section, key + "_ChartLineSize", 1));
  }
  // Sets the limits, units texts and values of channels 0, 1, 8 and 9. No signal is emitted here.
  SetTempUnits(0, units1);
  SetTempUnits(1, units2);
}

// The limits and units texts are not saved, since SetTempUnits derives them from the two units
// values on loading.
void TZMKTH9Device::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (!ini) return;
  ini->WriteInteger(section, "TempUnitsZ1", GetTempUnits(0));
  ini->WriteInteger(section, "TempUnitsZ2", GetTempUnits(1));
  for (int i = 0; i < kChannelCount; ++i) {
    TZMAcquisitor20ChannelsInfo* info = GetChannelList()->Get(i);
    if (!info) continue;
    AnsiString key = "Ch" + std::to_string(i);
    ini->WriteString(section, key + "_Desc", info->GetDescription());
    ini->WriteInteger(section, key + "_Color", info->GetColor());
    ini->WriteInteger(section, key + "_ChartLineSize", info->GetChartLineSize());
  }
}
