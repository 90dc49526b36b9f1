#pragma once
// A PLC simulated in-process: data registers D0-D9999, relays M0-M9999 and a small model of the
// servo program that serves up to ten servo axes through their devices (start, stop, clear
// error, servo on, limit switches, position strobe; servo mode, target, speed; status word,
// position, servo status, ready bits, relay mirrors, version). Time is the platform clock, so
// tests drive the axes with a fake clock. Thread-safe.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "outside/plc/switch_settings.h"

namespace plcsim {

class SimulatedPlc {
 public:
  // Error codes of the simulated link.
  static constexpr int32_t kErrorNotOpen = 0x01808001;
  static constexpr int32_t kErrorDevice = 0x01808002;  // bad device name or range
  static constexpr int32_t kErrorLink = 0x01800007;    // the PLC does not answer
  static constexpr int kDevices = 10000;
  static constexpr int kAxes = 10;
  static constexpr int32_t kProgramVersion = 0x0203;
  // Status word bits the program sets.
  static constexpr int kMoving = 0x0001, kStopped = 0x0002, kForwardSwitch = 0x0004, kBackwardSwitch = 0x0008,
                       kError = 0x0800, kReference = 0x2000, kCalibrated = 0x8000;
  // Servo status code of a start refused because the servo is off.
  static constexpr int32_t kServoOffCode = 152;

  SimulatedPlc();

  // Everything back to power-on: all ten axes served at position 0 with their limit switches at
  // their power-on places, every other device 0.
  void Reset();
  // Where the next Reset puts each axis's switches (axes 1..10 at index 0..9).
  void SetPowerOnSwitches(const std::array<SwitchPlaces, kAxes>& places);

  // The PLC side of a transaction (the simulated controls call these). Each runs the servo
  // program up to now first. Relays read and written as blocks travel 16 to a word.
  int32_t ReadBlock(const std::string& device, int32_t count, int32_t* words);
  int32_t WriteBlock(const std::string& device, int32_t count, const int32_t* words);
  int32_t SetDevice(const std::string& device, int32_t value);
  int32_t GetDevice(const std::string& device, int32_t* value);
  int32_t OpenResult();

  // Test side.
  // Axis 1..10 served by the program, at position 0, with its limit switches at these steps.
  void AddAxis(int axis, double backwardSwitch, double forwardSwitch);
  // The program stops serving the axis (its ready bit clears).
  void RemoveAxis(int axis);
  double AxisPosition(int axis);
  bool AxisMoving(int axis);
  int AxisStarts(int axis);  // moves the program has begun for the axis
  void SetAxisPosition(int axis, double steps);
  // Every transaction answers kErrorLink while failing.
  void SetFailing(bool failing);
  // While stopped the program leaves every device as the test sets it.
  void SetProgramRunning(bool running);
  // The answer of the next opens (0 success).
  void SetOpenResult(int32_t result);
  int Transactions();
  int32_t Register(int number);
  void SetRegister(int number, int32_t value);
  bool Relay(int number);
  void SetRelay(int number, bool on);

  static bool ParseDevice(const std::string& device, char* letter, int* number);
  static double FloatAt(const std::vector<uint16_t>& d, int number);
  static void PutFloat(std::vector<uint16_t>& d, int number, double value);

 private:
  struct Axis {
    bool present = false;
    double position = 0;
    double target = 0;
    double velocity = 0;  // signed steps per second
    bool moving = false;
    bool continuous = false;
    bool calibrating = false;
    bool stopped = false;
    bool error = false;
    bool calibrated = false;
    bool reference = false;
    bool strobeHeld = false;
    int starts = 0;
    double backwardSwitch = SwitchSettings::kDefault.backward;
    double forwardSwitch = SwitchSettings::kDefault.forward;
  };

  static std::array<SwitchPlaces, kAxes> MakeDefaultSwitches();
  void Scan();  // the servo program, up to now; under mutex_
  void ScanAxis(int index, double seconds);
  void Begin(Axis& axis, int index);
  int32_t Access(bool count);

  std::mutex mutex_;
  std::vector<uint16_t> d_;
  std::vector<uint8_t> m_;
  std::array<Axis, kAxes> axes_{};
  std::array<SwitchPlaces, kAxes> powerOnSwitches_ = MakeDefaultSwitches();
  uint64_t lastScanMs_ = 0;
  bool failing_ = false;
  bool running_ = true;
  int32_t openResult_ = 0;
  int transactions_ = 0;
};

}  // namespace plcsim
