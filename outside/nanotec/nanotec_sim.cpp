// Our build of the stepper-controller library: controllers simulated in-process. Motors move at
// their speed on the platform clock (so tests drive them with a fake clock), stop at limit
// switches, and keep every parameter they are given. One mutex guards the whole simulation.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "outside/nanotec/nanotec_api.h"
#include "platform/clock.h"

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = 1;
constexpr int32_t kVersionMajor = 1;
constexpr int32_t kVersionMinor = 7;
// When the log is full, the oldest line is dropped for each new one, so a long run keeps its
// latest calls.
constexpr size_t kCallLogLines = 4096;
// Marks a limit switch that has not been placed; _SetMotorPosition leaves a switch at this
// distance unshifted. It fits in int32_t, so a position clamped to it still converts to the
// reported whole steps.
constexpr double kFarAway = 2.0e9;

// state is the part NanotecSim_GetMotor copies out; the other fields drive the motion. A motor has
// no timer of its own: Update works out where it is from the time that has passed whenever
// somebody asks.
struct Motor {
  NanotecSimMotor state{};
  // Keeps the fraction between updates. At 1 step per second polled every 100 ms, each update adds
  // 0.1; rounding here would leave the motor standing still.
  double exactPosition = 0;  // steps, between whole-step reports
  // Absolute, in the same counter as exactPosition; not consulted in speed mode.
  double target = 0;
  int32_t velocity = 0;  // signed steps per second while moving
  bool moving = false;
  // Addressed calls and broadcasts skip a silent controller, but it stays in the map and its
  // motion goes on.
  bool silent = false;
  double backwardSwitch = -kFarAway;
  double forwardSwitch = kFarAway;
  // The time up to which exactPosition already accounts for motion.
  uint64_t lastUpdateMs = 0;
  // A test's hold: a motion that ends with this status (-1: none) holds the controller there.
  int32_t holdOnReaching = -1;
};

// What a call addressed to one controller does to it: a read or a stop is served even while the
// controller holds; any other command waits for the hold to be released.
enum class Kind { kRead, kCommand, kStop };

// What one driver handle was told. The motor itself is found by port and address, so two handles
// with the same pair work on the same motor.
struct Handle {
  int32_t port = 0;  // 0: no port set
  int32_t address = 1;
  int32_t group = 0;
  int32_t maskingFlag = 0;
};

// The methods take no lock themselves: callers hold mutex, which is not recursive, from before the
// first access until they are done with any Motor pointer. Pointers stay valid while other motors
// are added, since map nodes do not move, but not across a reset.
class Simulation {
 public:
  std::mutex mutex;
  std::map<std::pair<int32_t, int32_t>, Motor> motors;
  std::map<int32_t, Handle> handles;
  // A reset does not restart the count, so a handle from before it stays unknown instead of
  // reaching a new driver.
  int32_t nextHandle = 1;
  // Settings made through NANOTEC_BROADCAST_HANDLE, which has no entry in handles.
  Handle broadcast;
  std::deque<std::string> calls;
  // While true, the first addressed call to a port and address creates the motor there.
  bool autoCreate = true;
  std::condition_variable released;  // a hold ended, or the simulation was reset
  // Lets a waiting call tell a reset, after which its Motor pointer is dead, from an ordinary
  // release.
  uint64_t resets = 0;

  // Writes the name and arguments separated by spaces, each number in its shortest form: setting
  // speed 1000 on handle 1 gives "_SetSpeed 1 1000", while 100000 comes out as "1e+05".
  void Log(const char* name, std::initializer_list<double> args) {
    std::string line = name;
    for (double a : args) {
      char buffer[32];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, a);
      line += ' ';
      line.append(buffer, ec == std::errc() ? end : buffer);
    }
    calls.push_back(std::move(line));
    if (calls.size() > kCallLogLines) calls.pop_front();
  }

  // The controller a handle addresses, brought up to the present; null when none answers.
  Motor* Addressed(int32_t handle) {
    auto h = handles.find(handle);
    // A handle without a port addresses nobody. The broadcast handle ends here too, so calls that
    // do not treat it specially fail.
    if (h == handles.end() || h->second.port == 0) return nullptr;
    auto m = motors.find({h->second.port, h->second.address});
    if (m == motors.end() && autoCreate)
      m = motors.emplace(std::pair{h->second.port, h->second.address}, NewMotor()).first;
    if (m == motors.end() || m->second.silent) return nullptr;
    // Callers get a motor whose position and status are current, which Start and Stop rely on.
    Update(m->second);
    return &m->second;
  }

  static Motor NewMotor() {
    Motor m;
    m.state.status = NANOTEC_SIM_STATUS_READY;
    m.state.stepMode = 2;
    m.state.speed = 1000;
    m.state.lockedLS = 'N';
    m.state.lsBehaviour = NANOTEC_LS_STOP;
    m.state.direction = 1;
    m.state.moveMode = NANOTEC_MOVE_POSITIONING;
    m.lastUpdateMs = platform::TickCount64();
    return m;
  }

  // lockedLS is 'N' for no switch locked, 'B' or 'F' for that one, 'O' for both. A locked switch
  // does not stop the motor.
  static bool SwitchEffective(const Motor& m, char letter) {
    if (m.state.lsBehaviour == NANOTEC_LS_DISABLED) return false;
    return m.state.lockedLS != 'O' && m.state.lockedLS != letter;
  }

  // Moves the motor from lastUpdateMs to now and settles how the motion ended, if it did. With
  // position 0, speed 1000, 5000 steps and a forward switch at 3000, an update after 6 s first
  // cuts 6000 to the target 5000, then to the switch at 3000, and reports the forward switch.
  static void Update(Motor& m) {
    const uint64_t now = platform::TickCount64();
    // A clock that stands still or goes back counts as no time; the unsigned difference would
    // otherwise wrap to a huge value.
    const uint64_t elapsed = now > m.lastUpdateMs ? now - m.lastUpdateMs : 0;
    m.lastUpdateMs = now;
    if (!m.moving) return;
    // Speed is per second and time in milliseconds: 1000 steps per second for 250 ms gives 250
    // steps.
    double next = m.exactPosition + static_cast<double>(m.velocity) * static_cast<double>(elapsed) / 1000.0;
    bool arrived = false;
    // The target is applied before the switches, so a late update that overshoots it does not trip
    // a switch lying beyond it. Speed mode has no target and runs until a switch or a stop.
    if (m.state.moveMode != NANOTEC_MOVE_SPEED &&
        ((m.velocity >= 0 && next >= m.target) || (m.velocity < 0 && next <= m.target))) {
      next = m.target;
      arrived = true;
    }
    int32_t status = arrived ? NANOTEC_SIM_STATUS_READY : NANOTEC_SIM_STATUS_MOVING;
    // Only the switch in the direction of travel counts, so a motor standing on one switch can
    // drive away from it.
    if (m.velocity < 0 && next <= m.backwardSwitch && SwitchEffective(m, 'B')) {
      next = m.backwardSwitch;
      status = NANOTEC_SIM_STATUS_BACKWARD_LS;
    } else if (m.velocity > 0 && next >= m.forwardSwitch && SwitchEffective(m, 'F')) {
      next = m.forwardSwitch;
      status = NANOTEC_SIM_STATUS_FORWARD_LS;
    }
    m.exactPosition = next;
    // Truncates toward zero: 10.7 reports 10 and -10.7 reports -10. The encoder follows the
    // position exactly.
    m.state.position = m.state.encoder = static_cast<int32_t>(std::trunc(next));
    m.state.status = status;
    m.moving = status == NANOTEC_SIM_STATUS_MOVING;
    // The hold is used up as it takes effect, so after a release later motions run freely until a
    // test asks again.
    if (!m.moving && status == m.holdOnReaching) {
      m.state.held = 1;
      m.holdOnReaching = -1;
    }
  }

  // Begins a motion from the current position, so the motor must have been updated first.
  // Positioning takes its direction from the sign of steps, speed mode from direction. The
  // velocity is fixed here, so a later speed setting applies from the next start.
  static void Start(Motor& m) {
    // The sign of the speed is dropped, and speed 0 becomes 1 step per second so that a
    // positioning move still ends.
    const int32_t speed = std::max<int32_t>(1, std::abs(m.state.speed));
    m.state.starts++;
    if (m.state.moveMode == NANOTEC_MOVE_SPEED) {
      m.velocity = m.state.direction ? speed : -speed;
    } else {
      // A move of no steps is ready at once. It has been counted as a start, but as holds are set
      // in Update, it does not trigger one.
      if (m.state.steps == 0) {
        m.state.status = NANOTEC_SIM_STATUS_READY;
        return;
      }
      // Steps are relative: from position 100, steps of -250 at speed 1000 give target -150 and
      // velocity -1000, reached after 250 ms.
      m.target = m.exactPosition + m.state.steps;
      m.velocity = m.state.steps > 0 ? speed : -speed;
    }
    m.moving = true;
    m.state.status = NANOTEC_SIM_STATUS_MOVING;
    m.lastUpdateMs = platform::TickCount64();
  }

  // A motor already at rest keeps its status, so a stop does not hide that a limit switch ended
  // the motion. A hold waiting for a status is not triggered from here.
  static void Stop(Motor& m) {
    if (m.moving) m.state.status = NANOTEC_SIM_STATUS_STOPPED;
    m.moving = false;
  }

  // The controllers of the broadcast group that answer.
  template <typename F>
  bool ForBroadcast(F action) {
    // Ports are not compared, so one broadcast spans them all, and it neither creates motors nor
    // waits for holds. New motors and the broadcast settings both start in group 0. The result is
    // false when no controller took part.
    bool any = false;
    for (auto& [key, m] : motors) {
      if (m.silent || m.state.group != broadcast.group) continue;
      Update(m);
      action(m);
      any = true;
    }
    return any;
  }
};

Simulation& Sim() {
  static Simulation* sim = new Simulation;  // lives as long as the library
  return *sim;
}

// One addressed call: runs action on the controller, or fails when none answers. A command to a
// controller that holds waits (the lock released) until the hold ends.
template <typename F>
int32_t WithMotor(const char* name, int32_t handle, std::initializer_list<double> args, F action,
                  Kind kind = Kind::kCommand) {
  Simulation& sim = Sim();
  std::unique_lock<std::mutex> lock(sim.mutex);
  // Logged before the lookup and the wait, so a call that fails or is held still appears, and
  // appears once.
  sim.Log(name, args);
  Motor* m = sim.Addressed(handle);
  // Taken under the lock before the first wait, so no reset can slip in unnoticed.
  const uint64_t resets = sim.resets;
  // A loop, because one condition variable serves all controllers: a release elsewhere, or a
  // spurious wakeup, sends this call back to waiting.
  while (m != nullptr && kind == Kind::kCommand && m->state.held != 0) {
    // Readable through NanotecSim_GetMotor, so a test can see that a call has arrived and is
    // waiting.
    ++m->state.heldCalls;
    sim.released.wait(lock);
    // Must come before the counter is touched: the reset destroyed the motor m points to.
    if (sim.resets != resets) return kFailed;  // the controller is gone
    --m->state.heldCalls;
    // Looked up again because the handle may have been deleted or readdressed, or the controller
    // silenced, during the wait.
    m = sim.Addressed(handle);
  }
  if (m == nullptr) return kFailed;
  // Runs with the lock held, so an action must not call an exported function, which would lock the
  // mutex again.
  action(*m);
  return kOk;
}

// Reads one value even while the controller holds. A null out fails without a log line; when no
// controller answers, *out is left as it was.
template <typename T>
int32_t Read(const char* name, int32_t handle, T* out, T value(const Motor&)) {
  if (out == nullptr) return kFailed;
  return WithMotor(name, handle, {double(handle)}, [&](Motor& m) { *out = value(m); }, Kind::kRead);
}

}  // namespace

extern "C" {

int32_t _CreateDriverNanotec(void) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  sim.Log("_CreateDriverNanotec", {});
  // Keeps the broadcast number from being handed out as an ordinary handle.
  if (sim.nextHandle == NANOTEC_BROADCAST_HANDLE) sim.nextHandle++;
  const int32_t handle = sim.nextHandle++;
  sim.handles[handle] = Handle{};
  return handle;
}

// Forgets the handle only; the motor stays, with its position and settings, for other handles.
void _DeleteDriverNanotec(int32_t handle) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  sim.Log("_DeleteDriverNanotec", {double(handle)});
  sim.handles.erase(handle);
}

int32_t _SetCOM(int32_t handle, int32_t port, int32_t baudRate) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  sim.Log("_SetCOM", {double(handle), double(port), double(baudRate)});
  auto h = sim.handles.find(handle);
  // Port 0 is the mark for no port, so it cannot be set. The baud rate is logged and otherwise
  // ignored, and the motor is created not here but by the first call that addresses it.
  if (h == sim.handles.end() || port <= 0) return kFailed;
  h->second.port = port;
  return kOk;
}

// Redirects later calls on this handle; no controller is changed. For the broadcast handle it
// succeeds without storing anything.
int32_t _SetAddress(int32_t handle, int32_t address, int32_t reserved) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  sim.Log("_SetAddress", {double(handle), double(address), double(reserved)});
  if (handle == NANOTEC_BROADCAST_HANDLE) return kOk;
  auto h = sim.handles.find(handle);
  if (h == sim.handles.end()) return kFailed;
  h->second.address = address;
  return kOk;
}

int32_t _SetGroup(int32_t handle, int32_t group) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  sim.Log("_SetGroup", {double(handle), double(group)});
  if (handle == NANOTEC_BROADCAST_HANDLE) {
    sim.broadcast.group = group;
    return kOk;
  }
  auto h = sim.handles.find(handle);
  if (h == sim.handles.end()) return kFailed;
  h->second.group = group;
  // The controller gets its own copy, the one ForBroadcast compares, while _GetGroup answers from
  // the handle. The call succeeds even when no controller answers.
  if (Motor* m = sim.Addressed(handle)) m->state.group = group;
  return kOk;
}

int32_t _GetGroup(int32_t handle) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  sim.Log("_GetGroup", {double(handle)});
  auto h = sim.handles.find(handle);
  return h == sim.handles.end() ? 0 : h->second.group;
}

int32_t _SetMaskingFlag(int32_t handle, int32_t flag) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  sim.Log("_SetMaskingFlag", {double(handle), double(flag)});
  if (handle == NANOTEC_BROADCAST_HANDLE) {
    sim.broadcast.maskingFlag = flag;
    return kOk;
  }
  auto h = sim.handles.find(handle);
  if (h == sim.handles.end()) return kFailed;
  h->second.maskingFlag = flag;
  return kOk;
}

int32_t _GetMaskingFlag(int32_t handle) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  sim.Log("_GetMaskingFlag", {double(handle)});
  auto h = sim.handles.find(handle);
  // Returns the low byte of what was set: 300 reads back as 44, and -1 as 255.
  return h == sim.handles.end() ? 0 : (h->second.maskingFlag & 0xFF);
}

// A broadcast start goes straight to the motors and does not wait for holds; a start addressed to
// one controller does.
int32_t _Start(int32_t handle) {
  if (handle == NANOTEC_BROADCAST_HANDLE) {
    Simulation& sim = Sim();
    std::lock_guard<std::mutex> lock(sim.mutex);
    sim.Log("_Start", {double(handle)});
    return sim.ForBroadcast(Simulation::Start) ? kOk : kFailed;
  }
  return WithMotor("_Start", handle, {double(handle)}, Simulation::Start);
}

// The mode is only logged. The addressed stop passes kStop so that it works during a hold, and the
// hold stays in force afterwards.
int32_t _Stop(int32_t handle, int32_t mode) {
  if (handle == NANOTEC_BROADCAST_HANDLE) {
    Simulation& sim = Sim();
    std::lock_guard<std::mutex> lock(sim.mutex);
    sim.Log("_Stop", {double(handle), double(mode)});
    return sim.ForBroadcast(Simulation::Stop) ? kOk : kFailed;
  }
  return WithMotor("_Stop", handle, {double(handle), double(mode)}, Simulation::Stop, Kind::kStop);
}

// Stores the value without a range check, after waiting out any hold. The name is logged as
// exported.
#define NANOTEC_SETTER(name, type, field)                            \
  int32_t name(int32_t handle, type value) {                         \
    return WithMotor(#name, handle, {double(handle), double(value)}, \
                     [&](Motor& m) { m.state.field = value; });      \
  }
// The type is given to Read explicitly because a lambda cannot be deduced as its function-pointer
// parameter.
#define NANOTEC_GETTER(name, type, field)                                                        \
  int32_t name(int32_t handle, type* value) {                                                    \
    return Read<type>(#name, handle, value, [](const Motor& m) { return type(m.state.field); }); \
  }

// Position, status, encoder and locked switches have only getters in this table, since the
// simulation works them out; direction is set below, where its value is checked.
NANOTEC_SETTER(_SetSteps, int32_t, steps)
NANOTEC_GETTER(_GetSteps, int32_t, steps)
NANOTEC_GETTER(_GetPosition, int32_t, position)
NANOTEC_GETTER(_GetStatus, int32_t, status)
NANOTEC_GETTER(_GetEncoder, int32_t, encoder)
NANOTEC_SETTER(_SetStepMode, int32_t, stepMode)
NANOTEC_GETTER(_GetStepMode, int32_t, stepMode)
NANOTEC_SETTER(_SetSpeed, int32_t, speed)
NANOTEC_GETTER(_GetSpeed, int32_t, speed)
NANOTEC_SETTER(_SetAcceleration, int32_t, acceleration)
NANOTEC_GETTER(_GetAcceleration, int32_t, acceleration)
NANOTEC_SETTER(_SetDeceleration, int32_t, deceleration)
NANOTEC_GETTER(_GetDeceleration, int32_t, deceleration)
NANOTEC_SETTER(_SetNormalCurrent, double, normalCurrent)
NANOTEC_GETTER(_GetNormalCurrent, double, normalCurrent)
NANOTEC_SETTER(_SetMotionCurrent, double, motionCurrent)
NANOTEC_GETTER(_GetMotionCurrent, double, motionCurrent)
NANOTEC_SETTER(_SetDistanceBLS, int32_t, distanceBLS)
NANOTEC_GETTER(_GetDistanceBLS, int32_t, distanceBLS)
NANOTEC_SETTER(_SetDistanceFLS, int32_t, distanceFLS)
NANOTEC_GETTER(_GetDistanceFLS, int32_t, distanceFLS)
NANOTEC_SETTER(_SetVelocityLS, int32_t, velocityLS)
NANOTEC_GETTER(_GetVelocityLS, int32_t, velocityLS)
NANOTEC_SETTER(_SetEncoderState, bool, encoderOn)
NANOTEC_GETTER(_GetEncoderState, bool, encoderOn)
NANOTEC_SETTER(_SetWindowSize, int32_t, windowSize)
NANOTEC_GETTER(_GetWindowSize, int32_t, windowSize)
NANOTEC_GETTER(_GetDirection, uint8_t, direction)
NANOTEC_SETTER(_SetDirectionSettings, int32_t, directionSettings)
NANOTEC_GETTER(_GetDirectionSettings, int32_t, directionSettings)
NANOTEC_GETTER(_ReadLockedLS, int32_t, lockedLS)

int32_t _SetDirection(int32_t handle, int32_t forward) {
  // Checked before the call is logged, so a refused value leaves no line. In speed mode a new
  // direction applies from the next start.
  if (forward != 0 && forward != 1) return kFailed;
  return WithMotor("_SetDirection", handle, {double(handle), double(forward)},
                   [&](Motor& m) { m.state.direction = forward; });
}

int32_t _SetMoveMode(int32_t handle, int32_t mode) {
  // Update reads the mode during motion: changing to speed mode in the middle of a move lifts the
  // stop at the target.
  if (mode != NANOTEC_MOVE_POSITIONING && mode != NANOTEC_MOVE_SPEED) return kFailed;
  return WithMotor("_SetMoveMode", handle, {double(handle), double(mode)},
                   [&](Motor& m) { m.state.moveMode = mode; });
}

int32_t _GetError(int32_t which, int32_t* code, char* text) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  sim.Log("_GetError", {double(which)});
  // No errors are simulated, so the answer is the same for any argument. Either pointer may be
  // null; text needs room for NANOTEC_ERROR_TEXT_SIZE characters.
  if (code != nullptr) *code = 0;
  if (text != nullptr) std::snprintf(text, NANOTEC_ERROR_TEXT_SIZE, "%s", "No error");
  return kOk;
}

int32_t _ClearError(int32_t handle) {
  return WithMotor("_ClearError", handle, {double(handle)}, [](Motor& m) {
    // Turns a stopped or limit-switch status back to ready; a running motor keeps reporting that
    // it moves.
    if (!m.moving) m.state.status = NANOTEC_SIM_STATUS_READY;
  });
}

int32_t _SetLimitSwitchBehavior(int32_t handle, int32_t internal, int32_t internalFree, int32_t external,
                                int32_t behaviour) {
  return WithMotor(
      "_SetLimitSwitchBehavior", handle,
      {double(handle), double(internal), double(internalFree), double(external), double(behaviour)},
      [&](Motor& m) {
        m.state.lsBehaviour = behaviour;
        // Disabling shows as both switches locked. Choosing another behaviour later leaves them
        // locked until _UnLockLS.
        if (behaviour == NANOTEC_LS_DISABLED) m.state.lockedLS = 'O';
      });
}

int32_t _GetLimitSwitchBehavior(int32_t handle, int32_t* internal, int32_t* internalFree, int32_t* external,
                                int32_t* behaviour) {
  if (!internal || !internalFree || !external || !behaviour) return kFailed;
  return WithMotor(
      "_GetLimitSwitchBehavior", handle, {double(handle)},
      [&](Motor& m) {
        *internal = 2;
        *internalFree = 32;
        *external = 1024;
        *behaviour = m.state.lsBehaviour;
      },
      Kind::kRead);
}

int32_t _LockLS(int32_t handle, int32_t letter) {
  if (letter != 'B' && letter != 'F' && letter != 'O') return kFailed;
  return WithMotor("_LockLS", handle, {double(handle), double(letter)}, [&](Motor& m) {
    const int32_t now = m.state.lockedLS;
    // Locks add up: 'B' on top of 'F' gives 'O', repeating the same letter changes nothing, and
    // 'O' stays 'O'.
    m.state.lockedLS = (now == 'N' || now == letter) ? letter : 'O';
  });
}

int32_t _UnLockLS(int32_t handle, int32_t letter) {
  if (letter != 'B' && letter != 'F' && letter != 'O') return kFailed;
  return WithMotor("_UnLockLS", handle, {double(handle), double(letter)}, [&](Motor& m) {
    const int32_t now = m.state.lockedLS;
    // Takes one lock away: 'O' less 'B' leaves 'F'. Unlocking 'O' clears both, and unlocking a
    // switch that is not locked changes nothing.
    if (letter == 'O' || now == letter) {
      m.state.lockedLS = 'N';
    } else if (now == 'O') {
      m.state.lockedLS = letter == 'B' ? 'F' : 'B';
    }
  });
}

int32_t _SetMotorPosition(int32_t handle, int32_t steps) {
  return WithMotor("_SetMotorPosition", handle, {double(handle), double(steps)}, [&](Motor& m) {
    // The switches stand where they are: in the redefined counter they move with it.
    const double shift = steps - m.exactPosition;
    // With the motor at 500 and the forward switch at 3000, setting the position to 0 shifts the
    // switch to 2500, still 2500 steps away. An unplaced switch keeps its mark.
    if (m.backwardSwitch > -kFarAway) m.backwardSwitch += shift;
    if (m.forwardSwitch < kFarAway) m.forwardSwitch += shift;
    m.exactPosition = steps;
    m.state.position = m.state.encoder = steps;
  });
}

int32_t _GetVersionDLL(int32_t* major, int32_t* minor) {
  if (major == nullptr || minor == nullptr) return kFailed;
  *major = kVersionMajor;
  *minor = kVersionMinor;
  return kOk;
}

void NanotecSim_Reset(void) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  sim.motors.clear();
  sim.handles.clear();
  sim.broadcast = Handle{};
  sim.calls.clear();
  sim.autoCreate = true;
  // Counted before the waiting calls can run again, so each sees that its controller is gone and
  // fails.
  ++sim.resets;
  sim.released.notify_all();
}

void NanotecSim_SetAutoCreate(int32_t on) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  sim.autoCreate = on != 0;
}

void NanotecSim_AddMotor(int32_t port, int32_t address) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  // Replaces a motor already at this place with a fresh one.
  sim.motors[{port, address}] = Simulation::NewMotor();
}

int32_t NanotecSim_SetLimitSwitches(int32_t port, int32_t address, int32_t backward, int32_t forward) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  auto m = sim.motors.find({port, address});
  if (m == sim.motors.end()) return kFailed;
  // Motion up to now is judged by the old switches, the rest by the new ones.
  Simulation::Update(m->second);
  m->second.backwardSwitch = backward;
  m->second.forwardSwitch = forward;
  return kOk;
}

int32_t NanotecSim_SetSilent(int32_t port, int32_t address, int32_t silent) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  auto m = sim.motors.find({port, address});
  if (m == sim.motors.end()) return kFailed;
  // No update is needed: once the controller answers again, its next update covers the whole
  // silent time.
  m->second.silent = silent != 0;
  return kOk;
}

int32_t NanotecSim_HoldOnReaching(int32_t port, int32_t address, int32_t status) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  auto m = sim.motors.find({port, address});
  if (m == sim.motors.end()) return kFailed;
  Simulation::Update(m->second);  // a motion that ended before does not count
  m->second.holdOnReaching = status;
  return kOk;
}

int32_t NanotecSim_Release(int32_t port, int32_t address) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  auto m = sim.motors.find({port, address});
  if (m == sim.motors.end()) return kFailed;
  // Also cancels a hold that has been asked for but not yet reached.
  m->second.holdOnReaching = -1;
  m->second.state.held = 0;
  // Wakes the waiting calls of all controllers; those whose controller still holds go back to
  // waiting.
  sim.released.notify_all();
  return kOk;
}

int32_t NanotecSim_GetMotor(int32_t port, int32_t address, NanotecSimMotor* motor) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  auto m = sim.motors.find({port, address});
  if (m == sim.motors.end() || motor == nullptr) return kFailed;
  // The update may itself end a motion and set the hold, so polling here is enough to bring it
  // about. Silent controllers are reported too.
  Simulation::Update(m->second);
  *motor = m->second.state;
  return kOk;
}

// Returns the full length without the terminator, however much was copied, so a call with null
// text tells the size: a buffer of that length plus one takes everything. With size 8, at most 7
// characters and the terminator are written.
int32_t NanotecSim_CallLog(char* text, int32_t size) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  std::string all;
  for (const std::string& line : sim.calls) all += line + "\n";
  if (text != nullptr && size > 0) {
    const size_t n = std::min(all.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, all.data(), n);
    text[n] = '\0';
  }
  return static_cast<int32_t>(all.size());
}

void NanotecSim_ClearCallLog(void) {
  Simulation& sim = Sim();
  std::lock_guard<std::mutex> lock(sim.mutex);
  sim.calls.clear();
}

}  // extern "C"
