#pragma once
// The controller side of the two-zone heating controller's command set: settings, a small
// thermal model that heats toward the set-point while a regulator runs, timers, the status
// bytes and an EEPROM copy. Answers one request's data at a time; thread-safe.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kth9sim {

using Bytes = std::vector<uint8_t>;

struct ZoneState {
  double temperature = 22.0;     // °C
  uint16_t setPointTenths = 0;   // °C x 10
  uint16_t fanStartTenths = 500;
  int32_t targetMinutes = 60;
  double heatingSeconds = 0.0;   // since the regulator was switched on
  int32_t continuousMinutes = 0;
  uint16_t rampTenths = 100;     // per the ramp's time unit
  uint8_t rampUnits = 1;         // 0 per second, 1 per minute, 2 per hour
  bool autoStartPowerFailure = false;
  bool autoStartNoInterlock = false;
  bool manual = false;           // regulator mode: false timer, true manual
  std::string name;              // the 5-byte field as stored
  bool regulatorOn = false;
  bool fans = false;
  bool continueHeating = false;
  double continueSeconds = 0.0;
  bool sensorOk = true;
  bool interlock = true;
  uint8_t statusByte = 0;
};

struct ControllerState {
  ZoneState zones[2];
  bool powerOk = true;
  bool regulationOk = true;
  bool masterInterlock = true;
  std::string text253 = "KTH9 SIM V1.00 ";  // 15 bytes
  std::string text254 = "SN 0000000001";    // 13 bytes
  double ambient = 22.0;
};

class Kth9Controller {
 public:
  Kth9Controller();

  // The reply data for one request (command code and its data bytes).
  Bytes Handle(uint8_t command, const Bytes& data);
  // Moves the model on by `seconds`.
  void Advance(double seconds);

  ControllerState State() const;
  void With(const std::function<void(ControllerState&)>& change);
  // Requests with an unknown code or a data length the command does not have.
  uint64_t MalformedRequests() const;

 private:
  struct Settings {  // what the EEPROM keeps
    ZoneState zones[2];
  };
  Bytes HandleLocked(uint8_t command, const Bytes& data);
  void SwitchRegulator(ZoneState& zone, bool on);
  static double RampPerSecond(const ZoneState& zone);

  mutable std::mutex mutex_;
  ControllerState state_;
  Settings eeprom_;
  uint64_t malformed_ = 0;
};

}  // namespace kth9sim
