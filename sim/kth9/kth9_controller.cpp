/*
 * Models a two-zone heating controller behind a request and reply interface. Handle checks a
 * request's length and lets HandleLocked change or read the live state, while Advance moves
 * heating, timers, cooling and fans on by a span of simulated time. Both work on the same state
 * under one mutex, so a request sees the model between steps and not in the middle of one. Setting
 * commands return the request's data unchanged, and reading commands build their reply from the
 * state. A second copy of the zones stands for the EEPROM and is touched after construction only
 * by the save and load commands.
 */
#include "sim/kth9/kth9_controller.h"

#include <algorithm>
#include <cmath>

namespace kth9sim {

namespace {

// Words travel high byte first: 0x05 0xDC gives 1500. There is no bounds check here; callers rely
// on the length test in Handle.
uint16_t Word(const Bytes& d, size_t at) { return static_cast<uint16_t>(d[at] << 8 | d[at + 1]); }
void PutWord(Bytes& out, uint16_t w) {
  out.push_back(static_cast<uint8_t>(w >> 8));
  out.push_back(static_cast<uint8_t>(w & 0xFF));
}
// Times travel as an hour byte and a minute byte, so 1 and 30 give 90.
int32_t Minutes(const Bytes& d, size_t at) { return d[at] * 60 + d[at + 1]; }
void PutTime(Bytes& out, int32_t minutes) {
  // The limit is 99 h 59 min, which keeps the hour byte at two decimal digits; 125 minutes go out
  // as 2 and 5.
  minutes = std::clamp(minutes, 0, 5999);
  out.push_back(static_cast<uint8_t>(minutes / 60));
  out.push_back(static_cast<uint8_t>(minutes % 60));
}
// Rounds to the nearest tenth and clamps to the 16-bit range, so 21.96 becomes 220 and a
// temperature below zero is sent as 0.
uint16_t Tenths(double value) { return static_cast<uint16_t>(std::clamp(std::lround(value * 10.0), 0L, 65535L)); }
// Cuts or pads with spaces to the exact size, so a text of another length set through With cannot
// change the length of a reply.
std::string Field(const std::string& text, size_t size) {
  std::string field = text.substr(0, size);
  field.resize(size, ' ');
  return field;
}

// Gives the data length each command must have. Zero can mark an unknown code because no known
// command comes without data.
size_t RequestLength(uint8_t command) {
  switch (command) {
    case 16: case 17: case 18: case 19: case 20: case 22: case 25: case 26: case 27: case 72: case 75:
    case 49: case 50: case 51: case 52: case 54: case 55: case 56: case 83: case 253:
      return 4;
    case 23:
      return 6;
    case 24:
      return 10;
    case 254:
      return 13;
    default:
      return 0;
  }
}

}  // namespace

Kth9Controller::Kth9Controller() {
  state_.zones[0].name = "ZONE1";
  state_.zones[1].name = "ZONE2";
  state_.zones[0].setPointTenths = 1500;
  state_.zones[1].setPointTenths = 2000;
  // The saved copy starts equal to the live zones, so a load before the first save brings back
  // these defaults.
  eeprom_.zones[0] = state_.zones[0];
  eeprom_.zones[1] = state_.zones[1];
}

ControllerState Kth9Controller::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// The callback runs with the mutex held, and that mutex is not recursive: it must not call State,
// Handle or another locking method of this object.
void Kth9Controller::With(const std::function<void(ControllerState&)>& change) {
  std::lock_guard lock(mutex_);
  change(state_);
}

uint64_t Kth9Controller::MalformedRequests() const {
  std::lock_guard lock(mutex_);
  return malformed_;
}

Bytes Kth9Controller::Handle(uint8_t command, const Bytes& data) {
  std::lock_guard lock(mutex_);
  size_t expected = RequestLength(command);
  // HandleLocked indexes the data without checks of its own, so a new command needs its true
  // length in RequestLength as well as a case there.
  if (expected == 0 || data.size() != expected) {
    ++malformed_;
    return {};  // too short for any reply: the host sees an incomplete frame
  }
  return HandleLocked(command, data);
}

void Kth9Controller::SwitchRegulator(ZoneState& zone, bool on) {
  // Only the change from off to on restarts the timers; a repeated "on" leaves a running bake's
  // time alone. Switching off keeps heatingSeconds, so the last run's duration can still be read.
  if (on && !zone.regulatorOn) {
    zone.heatingSeconds = 0.0;
    zone.continueHeating = false;
    zone.continueSeconds = 0.0;
  }
  zone.regulatorOn = on;
  if (!on) zone.continueHeating = false;
}

// Turns the ramp setting into degrees per second: 100 tenths per minute is 10 / 60, about 0.17. A
// unit above 2 counts as per minute, and a zero ramp becomes 1 degree per second, so the result is
// above zero.
double Kth9Controller::RampPerSecond(const ZoneState& zone) {
  static const double unitSeconds[] = {1.0, 60.0, 3600.0};
  double rate = zone.rampTenths / 10.0 / unitSeconds[zone.rampUnits < 3 ? zone.rampUnits : 1];
  return rate > 0.0 ? rate : 1.0;
}

Bytes Kth9Controller::HandleLocked(uint8_t command, const Bytes& d) {
  ZoneState& z1 = state_.zones[0];
  ZoneState& z2 = state_.zones[1];
  Bytes out;
  switch (command) {
    case 16:
      // The first byte picks the zone, 0 or 1. Another value changes nothing, yet the request is
      // still echoed.
      if (d[0] < 2) SwitchRegulator(state_.zones[d[0]], d[3] != 0);
      return d;
    case 17:
      // The set-point is capped at 1200.0 degrees, but the echo carries the value as requested;
      // command 49 shows what was stored.
      if (d[0] < 2) state_.zones[d[0]].setPointTenths = std::min<uint16_t>(Word(d, 2), 12000);
      return d;
    case 18:
      // Zone 2 comes first in this and the other paired settings: 1, 0, 0, 30 sets zone 2 to 60
      // minutes and zone 1 to 30.
      z2.targetMinutes = Minutes(d, 0);
      z1.targetMinutes = Minutes(d, 2);
      return d;
    case 19:
      // Each flag byte holds zone 1 in bit 0 and zone 2 in bit 4, so 0x11 sets both and 0x10 only
      // zone 2.
      z1.autoStartPowerFailure = d[1] & 0x01;
      z2.autoStartPowerFailure = d[1] & 0x10;
      z1.autoStartNoInterlock = d[2] & 0x01;
      z2.autoStartNoInterlock = d[2] & 0x10;
      z1.manual = d[3] & 0x01;
      z2.manual = d[3] & 0x10;
      return d;
    case 20:
      z2.fanStartTenths = Word(d, 0);
      z1.fanStartTenths = Word(d, 2);
      return d;
    case 22:
      z2.continuousMinutes = Minutes(d, 0);
      z1.continuousMinutes = Minutes(d, 2);
      return d;
    case 23:
      z2.rampTenths = Word(d, 0);
      z2.rampUnits = d[2];
      z1.rampTenths = Word(d, 3);
      z1.rampUnits = d[5];
      return d;
    case 24:
      z1.name.assign(d.begin(), d.begin() + 5);
      z2.name.assign(d.begin() + 5, d.begin() + 10);
      return d;
    case 25:
      // Saves the whole zone, measured values included; the load below decides which fields count
      // as settings.
      eeprom_.zones[0] = z1;
      eeprom_.zones[1] = z2;
      return d;
    case 26:
      for (int z = 0; z < 2; ++z) {
        ZoneState& zone = state_.zones[z];
        const ZoneState& saved = eeprom_.zones[z];
        // Copied field by field so that a load leaves temperature, regulator, timers and inputs as
        // they are. A new setting must be added here to be restored.
        zone.setPointTenths = saved.setPointTenths;
        zone.fanStartTenths = saved.fanStartTenths;
        zone.targetMinutes = saved.targetMinutes;
        zone.continuousMinutes = saved.continuousMinutes;
        zone.rampTenths = saved.rampTenths;
        zone.rampUnits = saved.rampUnits;
        zone.autoStartPowerFailure = saved.autoStartPowerFailure;
        zone.autoStartNoInterlock = saved.autoStartNoInterlock;
        zone.manual = saved.manual;
        zone.name = saved.name;
      }
      return d;
    case 27: case 72: case 75:
      return d;
    case 83: {
      // Here zone 1 comes first, unlike in the replies that read settings back.
      PutWord(out, Tenths(z1.temperature));
      PutWord(out, Tenths(z2.temperature));
      // The sensor bits report a fault when set, while the other bits report a good state when
      // set. With all inputs at their defaults the byte is 0xBC.
      uint8_t states = (z1.sensorOk ? 0 : 0x01) | (z2.sensorOk ? 0 : 0x02) | (z1.interlock ? 0x04 : 0) |
                       (z2.interlock ? 0x08 : 0) | (state_.powerOk ? 0x10 : 0) | (state_.regulationOk ? 0x20 : 0) |
                       (state_.masterInterlock ? 0x80 : 0);
      uint8_t regulators = (z1.regulatorOn ? 0x01 : 0) | (z2.regulatorOn ? 0x02 : 0) | (z1.fans ? 0x04 : 0) |
                           (z2.fans ? 0x08 : 0) | (z1.continueHeating ? 0x10 : 0) | (z2.continueHeating ? 0x20 : 0);
      out.push_back(states);
      out.push_back(regulators);
      out.push_back(z1.statusByte);
      out.push_back(z2.statusByte);
      out.push_back(0);
      out.push_back(0);
      return out;
    }
    case 49:
      PutWord(out, z2.setPointTenths);
      PutWord(out, z1.setPointTenths);
      return out;
    case 50:
      // Seconds are dropped, so 119 seconds of heating read as 1 minute.
      PutTime(out, static_cast<int32_t>(z2.heatingSeconds / 60.0));
      PutTime(out, static_cast<int32_t>(z1.heatingSeconds / 60.0));
      PutTime(out, z2.targetMinutes);
      PutTime(out, z1.targetMinutes);
      return out;
    case 51:
      out.push_back(0);
      out.push_back((z1.autoStartPowerFailure ? 0x01 : 0) | (z2.autoStartPowerFailure ? 0x10 : 0));
      out.push_back((z1.autoStartNoInterlock ? 0x01 : 0) | (z2.autoStartNoInterlock ? 0x10 : 0));
      out.push_back((z1.manual ? 0x01 : 0) | (z2.manual ? 0x10 : 0));
      return out;
    case 52:
      PutWord(out, z2.fanStartTenths);
      PutWord(out, z1.fanStartTenths);
      return out;
    case 54:
      PutTime(out, z2.continuousMinutes);
      PutTime(out, z1.continuousMinutes);
      return out;
    case 55:
      PutWord(out, z2.rampTenths);
      out.push_back(z2.rampUnits);
      PutWord(out, z1.rampTenths);
      out.push_back(z1.rampUnits);
      return out;
    case 56: {
      std::string names = Field(z1.name, 5) + Field(z2.name, 5);
      return Bytes(names.begin(), names.end());
    }
    case 253: {
      std::string text = Field(state_.text253, 15);
      return Bytes(text.begin(), text.end());
    }
    case 254: {
      std::string text = Field(state_.text254, 13);
      return Bytes(text.begin(), text.end());
    }
    default:
      return {};
  }
}

void Kth9Controller::Advance(double seconds) {
  // Written as a negation so that NaN is turned away along with zero and negative spans.
  if (!(seconds > 0.0)) return;
  std::lock_guard lock(mutex_);
  for (ZoneState& zone : state_.zones) {
    bool allowed = zone.interlock && zone.sensorOk && state_.masterInterlock && state_.powerOk;
    // A lost input switches the regulator off for good: when the input recovers, a new switch-on
    // request is needed.
    if (zone.regulatorOn && !allowed) SwitchRegulator(zone, false);
    if (zone.regulatorOn) {
      zone.heatingSeconds += seconds;
      double target = zone.setPointTenths / 10.0;
      double step = RampPerSecond(zone) * seconds;
      double gap = target - zone.temperature;
      // The step is limited both ways, so the temperature lands on the set-point without overshoot
      // and also ramps down to a lowered one. At 10 degrees a minute, 6 seconds move it by at most
      // 1.0.
      zone.temperature += std::clamp(gap, -step, step);
      // A timer zone stops when its time is up, after the continuous time when one is set.
      double overdue = zone.heatingSeconds - zone.targetMinutes * 60.0;
      if (zone.continueHeating) {
        zone.continueSeconds += seconds;
      } else if (!zone.manual && zone.targetMinutes > 0 && overdue >= 0.0) {
        if (zone.continuousMinutes > 0) {
          zone.continueHeating = true;
          // Starts from the overrun and not from zero, so a coarse step loses no time: with a
          // 60-minute target and 3610 seconds heated, 10 seconds already count.
          zone.continueSeconds = overdue;
        } else {
          SwitchRegulator(zone, false);
        }
      }
      // Tested after the block above, so one long step can pass both the target and the continuous
      // time and still switch off.
      if (zone.continueHeating && zone.continueSeconds >= zone.continuousMinutes * 60.0) SwitchRegulator(zone, false);
    } else {
      // Closes a share of the gap to ambient, a tenth for 30 seconds. The cap at 1 makes steps
      // beyond 300 seconds end at ambient instead of swinging past it.
      double cooling = std::min(1.0, seconds / 300.0);
      zone.temperature += (state_.ambient - zone.temperature) * cooling;
    }
    zone.fans = !zone.regulatorOn && zone.temperature >= zone.fanStartTenths / 10.0;
  }
}

}  // namespace kth9sim
