/*
 * Advances the simulated servo program only on demand: Scan moves the axes by the clock time
 * passed since the previous scan, and nothing happens between calls. Host transactions pass
 * through Access, which counts them, refuses them while the link is failing and otherwise scans
 * first. Commands arrive as relays in m_ and parameters in d_, ScanAxis turns them into Axis
 * state, and status goes back into d_. The entry points that touch this state lock mutex_, which
 * is not recursive, so the private helpers expect it held and must not call those entry points.
 */
#include "outside/plc/simulated_plc.h"

#include <bit>
#include <charconv>
#include <cmath>

#include "platform/clock.h"

namespace plcsim {

namespace {

// Steps per second for a calibration when both the drive velocity and the servo speed are 0.
constexpr double kDefaultSpeed = 1000.0;
constexpr int kModePositioning = 1;
constexpr int kModeContinuous = 3;
constexpr int kModeCalibration = 4;

}  // namespace

// The member initializer has already filled powerOnSwitches_ when Reset reads it here.
SimulatedPlc::SimulatedPlc() { Reset(); }

std::array<SwitchPlaces, SimulatedPlc::kAxes> SimulatedPlc::MakeDefaultSwitches() {
  std::array<SwitchPlaces, kAxes> places;
  places.fill(SwitchSettings::kDefault);
  return places;
}

// Only stores the places; the axes keep their present switches until Reset copies these in.
void SimulatedPlc::SetPowerOnSwitches(const std::array<SwitchPlaces, kAxes>& places) {
  std::lock_guard<std::mutex> lock(mutex_);
  powerOnSwitches_ = places;
}

void SimulatedPlc::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  d_.assign(kDevices, 0);
  m_.assign(kDevices, 0);
  axes_ = {};
  for (int i = 0; i < kAxes; ++i) {
    axes_[i].present = true;  // the program serves all ten until told otherwise
    axes_[i].backwardSwitch = powerOnSwitches_[i].backward;
    axes_[i].forwardSwitch = powerOnSwitches_[i].forward;
  }
  // Starting the scan clock at now keeps time from before the reset out of the first movement.
  lastScanMs_ = platform::TickCount64();
  failing_ = false;
  running_ = true;
  openResult_ = 0;
  transactions_ = 0;
  // Must follow the assign above, which zeroes every register. Scan does not write this one again.
  d_[1654] = kProgramVersion;
}

// The whole text after the letter must be a number in range: "D1654" gives 'D' and 1654, while
// "D12x" and "D10000" are refused. On failure the outputs stay untouched.
bool SimulatedPlc::ParseDevice(const std::string& device, char* letter, int* number) {
  if (device.size() < 2 || (device[0] != 'D' && device[0] != 'M')) return false;
  int value = 0;
  auto [end, ec] = std::from_chars(device.data() + 1, device.data() + device.size(), value);
  if (ec != std::errc() || end != device.data() + device.size() || value < 0 || value >= kDevices)
    return false;
  *letter = device[0];
  *number = value;
  return true;
}

// The low word comes first: 1000.0 is 0x447A0000 as a float, so d[number] holds 0 and d[number +
// 1] holds 0x447A. The caller must keep number + 1 inside the vector.
double SimulatedPlc::FloatAt(const std::vector<uint16_t>& d, int number) {
  return std::bit_cast<float>(static_cast<uint32_t>(d[number + 1]) << 16 | d[number]);
}

// The value narrows to a float here, while the axis itself keeps its position as a double.
void SimulatedPlc::PutFloat(std::vector<uint16_t>& d, int number, double value) {
  const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
  d[number] = static_cast<uint16_t>(bits & 0xFFFF);
  d[number + 1] = static_cast<uint16_t>(bits >> 16);
}

int32_t SimulatedPlc::Access(bool count) {
  if (count) transactions_++;
  // A failing link returns before Scan, so lastScanMs_ stays and the next scan covers the whole
  // gap. The refused transaction has still been counted.
  if (failing_) return kErrorLink;
  Scan();
  return 0;
}

int32_t SimulatedPlc::ReadBlock(const std::string& device, int32_t count, int32_t* words) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const int32_t r = Access(true)) return r;
  char letter = 0;
  int n = 0;
  if (!ParseDevice(device, &letter, &n) || count <= 0 || words == nullptr) return kErrorDevice;
  // Relays take 16 places a word, and 64 bits keep a huge count from overflowing. M9984 with one
  // word ends exactly at 10000 and passes.
  const int64_t span = letter == 'D' ? count : int64_t{count} * 16;
  if (n + span > kDevices) return kErrorDevice;
  for (int i = 0; i < count; ++i) {
    if (letter == 'D') {
      words[i] = d_[n + i];
    } else {
      int word = 0;
      // The first relay becomes bit 0: with only M100 and M103 set, a read from M100 gives 9.
      for (int k = 0; k < 16; ++k) word |= (m_[n + 16 * i + k] ? 1 : 0) << k;
      words[i] = word;
    }
  }
  return 0;
}

int32_t SimulatedPlc::WriteBlock(const std::string& device, int32_t count, const int32_t* words) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const int32_t r = Access(true)) return r;
  char letter = 0;
  int n = 0;
  if (!ParseDevice(device, &letter, &n) || count <= 0 || words == nullptr) return kErrorDevice;
  const int64_t span = letter == 'D' ? count : int64_t{count} * 16;
  if (n + span > kDevices) return kErrorDevice;
  for (int i = 0; i < count; ++i) {
    if (letter == 'D') {
      d_[n + i] = static_cast<uint16_t>(words[i] & 0xFFFF);
    } else {
      for (int k = 0; k < 16; ++k) m_[n + 16 * i + k] = (words[i] >> k) & 1;
    }
  }
  // The scan in Access used up the time before this write, so a start stored here does not move
  // the axis for it. This second scan runs after the whole block is stored, so a start relay sees
  // all its words and is served before the call returns.
  Scan();
  return 0;
}

int32_t SimulatedPlc::SetDevice(const std::string& device, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const int32_t r = Access(true)) return r;
  char letter = 0;
  int n = 0;
  if (!ParseDevice(device, &letter, &n)) return kErrorDevice;
  if (letter == 'D') {
    d_[n] = static_cast<uint16_t>(value & 0xFFFF);
  } else {
    m_[n] = value != 0;
  }
  Scan();
  return 0;
}

int32_t SimulatedPlc::GetDevice(const std::string& device, int32_t* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const int32_t r = Access(true)) return r;
  char letter = 0;
  int n = 0;
  if (!ParseDevice(device, &letter, &n) || value == nullptr) return kErrorDevice;
  *value = letter == 'D' ? d_[n] : m_[n];
  return 0;
}

int32_t SimulatedPlc::OpenResult() {
  std::lock_guard<std::mutex> lock(mutex_);
  return openResult_;
}

// Serves one start relay using mode, target and speed as they stand in the registers now; later
// changes to them wait for the next start. A refused start leaves any movement in progress alone,
// and its error stays until the clear-error relay.
void SimulatedPlc::Begin(Axis& axis, int i) {
  if (!m_[140 + i]) {  // servo off: the program refuses to move
    axis.error = true;
    d_[1640 + i] = kServoOffCode;
    return;
  }
  const int mode = d_[1560 + i];
  const double speed = FloatAt(d_, 1590 + 2 * i);
  axis.stopped = false;
  ++axis.starts;
  if (mode == kModeCalibration) {
    const double drive = FloatAt(d_, 120 + 2 * i);
    // Calibration runs backward whatever the sign given: drive 0 and speed 500 give -500.
    axis.velocity = -std::fabs(drive != 0 ? drive : (speed != 0 ? speed : kDefaultSpeed));
    axis.calibrating = true;
    // The old reference is void until the backward switch is reached.
    axis.calibrated = axis.reference = false;
    // Continuous makes ScanAxis skip the target test, so a target left from earlier cannot end the
    // calibration.
    axis.continuous = true;
    axis.moving = true;
    return;
  }
  // Tested after calibration, which may start at speed 0 because it has its own fallbacks.
  if (speed == 0) {  // a start at speed 0 is the decelerating stop
    if (axis.moving) axis.stopped = true;
    axis.moving = false;
    return;
  }
  if (mode == kModeContinuous) {
    axis.velocity = speed;
    axis.continuous = true;
    axis.moving = true;
  } else if (mode == kModePositioning) {
    axis.target = FloatAt(d_, 1570 + 2 * i);
    axis.continuous = false;
    // Positioning takes its direction from the target and ignores the sign of the speed, unlike
    // continuous mode, where the sign is the direction.
    axis.velocity = axis.target >= axis.position ? std::fabs(speed) : -std::fabs(speed);
    axis.moving = axis.target != axis.position;
  }
}

// Commands come first, in the order start, stop, clear error, then movement and status. A start
// and a stop seen in the same scan therefore leave the axis at rest.
void SimulatedPlc::ScanAxis(int i, double seconds) {
  Axis& axis = axes_[i];
  // An absent axis leaves its command relays set and its status registers as they were.
  if (!axis.present) return;
  if (m_[100 + i]) {  // start
    // Clearing the relay makes the command one-shot; otherwise each scan would start the axis
    // again.
    m_[100 + i] = 0;
    Begin(axis, i);
  }
  if (m_[110 + i]) {  // stop
    m_[110 + i] = 0;
    if (axis.moving) axis.stopped = true;
    axis.moving = axis.calibrating = false;
  }
  if (m_[120 + i]) {  // clear error
    m_[120 + i] = 0;
    axis.error = false;
    d_[1640 + i] = 0;
  }
  // While the strobe is set, the program stops publishing the position, so the host can write its
  // own into the same registers. Setting M160, writing 500 to D1620 and clearing M160 puts axis 1
  // at 500.
  if (m_[160 + i]) {
    axis.strobeHeld = true;
  } else if (axis.strobeHeld) {  // the host wrote a new position while the strobe was set
    axis.strobeHeld = false;
    axis.position = FloatAt(d_, 1620 + 2 * i);
  }
  const bool switchesOn = m_[150 + i] != 0;
  if (axis.moving) {
    // At 1000 steps per second, 250 ms add 250 steps. Ending on the target below keeps a long gap
    // between scans from overshooting: with target 100 the axis stops at 100.
    double next = axis.position + axis.velocity * seconds;
    if (!axis.continuous &&
        ((axis.velocity >= 0 && next >= axis.target) || (axis.velocity < 0 && next <= axis.target))) {
      next = axis.target;
      axis.moving = false;
    }
    // Calibration heeds this switch even with the limit switches off. Only backward movement is
    // caught, so an axis standing on the switch can still drive forward.
    if ((switchesOn || axis.calibrating) && axis.velocity < 0 && next <= axis.backwardSwitch) {
      next = axis.backwardSwitch;
      axis.moving = false;
      if (axis.calibrating) {  // the backward switch is the reference point
        axis.calibrating = false;
        axis.calibrated = axis.reference = true;
        next = 0;
      }
    } else if (switchesOn && axis.velocity > 0 && next >= axis.forwardSwitch) {
      next = axis.forwardSwitch;
      axis.moving = false;
    }
    axis.position = next;
  }
  int word = 0;
  if (axis.moving) word |= kMoving;
  // A stopped axis shows both bits until its next accepted start, so kMoving alone does not prove
  // movement. Stopped at 0 after a calibration, with the default switches, it reads 0xA003.
  if (axis.stopped) word |= kMoving | kStopped;
  if (axis.position >= axis.forwardSwitch) word |= kForwardSwitch;
  if (axis.position <= axis.backwardSwitch) word |= kBackwardSwitch;
  if (axis.error) word |= kError;
  if (axis.reference) word |= kReference;
  if (axis.calibrated) word |= kCalibrated;
  d_[1610 + i] = static_cast<uint16_t>(word);
  if (!axis.strobeHeld) PutFloat(d_, 1620 + 2 * i, axis.position);
}

void SimulatedPlc::Scan() {
  const uint64_t now = platform::TickCount64();
  // The comparison keeps the unsigned difference from wrapping to a huge time if the clock steps
  // back.
  const double seconds = now > lastScanMs_ ? static_cast<double>(now - lastScanMs_) / 1000.0 : 0.0;
  // Updated even while the program is stopped, so that time never turns into movement on restart.
  lastScanMs_ = now;
  if (!running_) return;
  // Axis 1 is bit 0 in each word, so ten present axes give 0x03FF.
  int ready = 0, rotary = 0, servoOn = 0, switches = 0;
  for (int i = 0; i < kAxes; ++i) {
    ScanAxis(i, seconds);
    if (axes_[i].present) ready |= 1 << i;
    rotary |= (m_[130 + i] ? 1 : 0) << i;
    servoOn |= (m_[140 + i] ? 1 : 0) << i;
    switches |= (m_[150 + i] ? 1 : 0) << i;
  }
  d_[1650] = static_cast<uint16_t>(ready);
  d_[1651] = static_cast<uint16_t>(rotary);
  d_[1652] = static_cast<uint16_t>(servoOn);
  d_[1653] = static_cast<uint16_t>(switches);
}

void SimulatedPlc::RemoveAxis(int axis) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (axis < 1 || axis > kAxes) return;
  // A fresh Axis also forgets errors, the reference and the count of starts.
  axes_[axis - 1] = Axis{};
  Scan();
}

void SimulatedPlc::AddAxis(int axis, double backwardSwitch, double forwardSwitch) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (axis < 1 || axis > kAxes) return;
  Axis& a = axes_[axis - 1];
  a = Axis{};
  a.present = true;
  a.backwardSwitch = backwardSwitch;
  a.forwardSwitch = forwardSwitch;
  Scan();
}

double SimulatedPlc::AxisPosition(int axis) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (axis < 1 || axis > kAxes) return 0;
  Scan();
  return axes_[axis - 1].position;
}

bool SimulatedPlc::AxisMoving(int axis) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (axis < 1 || axis > kAxes) return false;
  Scan();
  return axes_[axis - 1].moving;
}

int SimulatedPlc::AxisStarts(int axis) {
  std::lock_guard<std::mutex> lock(mutex_);
  return axis < 1 || axis > kAxes ? 0 : axes_[axis - 1].starts;
}

void SimulatedPlc::SetAxisPosition(int axis, double steps) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (axis < 1 || axis > kAxes) return;
  axes_[axis - 1].position = steps;
  Scan();
}

void SimulatedPlc::SetFailing(bool failing) {
  std::lock_guard<std::mutex> lock(mutex_);
  failing_ = failing;
}

void SimulatedPlc::SetProgramRunning(bool running) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Scanning before the change settles movement up to a stop; on a restart it only moves the scan
  // clock to now.
  Scan();
  running_ = running;
}

void SimulatedPlc::SetOpenResult(int32_t result) {
  std::lock_guard<std::mutex> lock(mutex_);
  openResult_ = result;
}

int SimulatedPlc::Transactions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return transactions_;
}

int32_t SimulatedPlc::Register(int number) {
  std::lock_guard<std::mutex> lock(mutex_);
  Scan();
  return number >= 0 && number < kDevices ? d_[number] : 0;
}

// No scan follows, so a running program overwrites a status register set here at its next scan.
void SimulatedPlc::SetRegister(int number, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (number >= 0 && number < kDevices) d_[number] = static_cast<uint16_t>(value & 0xFFFF);
}

bool SimulatedPlc::Relay(int number) {
  std::lock_guard<std::mutex> lock(mutex_);
  Scan();
  return number >= 0 && number < kDevices && m_[number];
}

void SimulatedPlc::SetRelay(int number, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (number >= 0 && number < kDevices) m_[number] = on;
  // Serves a command relay at once: with axis 1 present and the program running, relay 100 is
  // already clear again on return.
  Scan();
}

}  // namespace plcsim
