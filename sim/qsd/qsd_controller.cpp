/*
 * Simulates the logic of a stepper controller: it takes one command at a time and drives an
 * idealised motor by the clock. Handle first advances the motion to the given time, then applies
 * the fault hooks, checks the request and executes it. Commands mostly set targets, flags and
 * settings, which Advance acts on later as it cuts the elapsed time into short slices. The methods
 * share the one state s_ and take no lock, so callers on several threads must serialise their
 * calls.
 */
#include "sim/qsd/qsd_controller.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qsdsim {
namespace {

constexpr uint8_t kRefused = 0x81;
constexpr uint8_t kReset = 0x83;
constexpr int32_t kMovingStatus = 0;
constexpr int32_t kReady = 'R';

// The word 2500 gives 4000 steps/s², which reaches 2000 steps/s in half a second. The huge rate
// for 0 reaches full speed within one slice.
double RampRate(int32_t word) {
  // The ramp word is 1e7 / (steps per s²); 0 means an instant ramp.
  return word > 0 ? 1e7 / word : 1e12;
}

bool IsLetter(int32_t v) { return v == 'B' || v == 'F' || v == 'O'; }

}  // namespace

QsdController::QsdController(int32_t address, int32_t group) {
  s_.address = address;
  s_.group = group;
  last_ = Clock::now();
}

template <typename T>
void QsdController::Note(std::vector<T>& log, T entry) {
  // A full log loses its oldest quarter at once, 1024 of 4096 entries, so the rest is not shifted
  // on each further addition.
  if (log.size() >= QsdControllerState::kHeardKept)
    log.erase(log.begin(), log.begin() + QsdControllerState::kHeardKept / 4);
  log.push_back(entry);
}

void QsdController::Miss(uint8_t command) { Note(s_.missed, command); }

void QsdController::PowerCycle() {
  // Whatever is not copied below falls back to its default: motion flags, target, ramps, speed,
  // switch locks and encoder settings, and also held, travelled and commandsHandled. A field added
  // to the state must be copied here if it is to outlive a restart.
  QsdControllerState fresh;
  fresh.address = s_.address;
  fresh.group = s_.group;
  fresh.hasLimits = s_.hasLimits;
  fresh.backwardLimit = s_.backwardLimit;
  fresh.forwardLimit = s_.forwardLimit;
  fresh.position = s_.position;
  fresh.refused = s_.refused;
  fresh.unheard = s_.unheard;
  fresh.slowReplyMs = s_.slowReplyMs;
  fresh.powerCycleOn = s_.powerCycleOn;
  fresh.resetLatched = s_.resetLatched;
  fresh.heard = std::move(s_.heard);
  fresh.missed = std::move(s_.missed);
  fresh.legs = std::move(s_.legs);
  fresh.resetPending = true;
  s_ = fresh;
}

// The ratio word holds the numerator in its low byte and the denominator in bits 16 to 23:
// 0x00040001 means 1/4, so 400 steps past encoderZero add 100 counts. If either byte is zero the
// ratio is 1:1.
int32_t QsdController::EncoderCounter() const {
  const int32_t num = s_.encoderRatio & 0xFF;
  const int32_t den = (s_.encoderRatio >> 16) & 0xFF;
  const double ratio = (num > 0 && den > 0) ? double(num) / den : 1.0;
  return s_.encoderBase + static_cast<int32_t>(std::lround((s_.position - s_.encoderZero) * ratio));
}

// Puts the motor exactly on the switch, undoing a slice's overshoot. A positive stop distance
// continues the move as a back-off: a forward limit of 1000 and a distance of 50 give the target
// 950, and moving stays true with status 102 until the motor gets there.
void QsdController::HitLimit(bool forward) {
  s_.position = forward ? s_.forwardLimit : s_.backwardLimit;
  s_.velocity = 0;
  s_.continuous = false;
  s_.decelerating = false;
  s_.status = forward ? 102 : 98;  // on the switch
  const int32_t distance = forward ? s_.flsDistance : s_.blsDistance;
  s_.backingOff = distance > 0;
  s_.moving = s_.backingOff;
  if (s_.backingOff) {
    s_.backingOffForward = forward;
    s_.backOffTarget = forward ? s_.forwardLimit - distance : s_.backwardLimit + distance;
  }
}

void QsdController::FinishBackOff() {
  s_.travelled += std::fabs(s_.backOffTarget - s_.position);
  s_.position = s_.backOffTarget;
  s_.velocity = 0;
  s_.moving = false;
  s_.backingOff = false;
  s_.status = s_.backingOffForward ? 70 : 66;  // the switch was reached; the motor stands off it
}

void QsdController::Step(double dt) {
  const double before = s_.position;
  StepMotion(dt);
  s_.travelled += std::fabs(s_.position - before);
}

void QsdController::StepMotion(double dt) {
  if (s_.backingOff) {
    const double speed = s_.lsVelocity > 0 ? s_.lsVelocity : std::max(1, s_.speed);
    const double left = s_.backOffTarget - s_.position;
    if (speed * dt >= std::fabs(left)) {
      FinishBackOff();
    } else {
      s_.velocity = left < 0 ? -speed : speed;
      s_.position += s_.velocity * dt;
    }
    return;
  }
  // A held motor keeps its moving flag and status but gains no ground. A back-off is handled
  // above, so it runs even while held.
  if (s_.held && !s_.decelerating) return;
  const double accel = RampRate(s_.accelWord);
  const double decel = RampRate(s_.decelWord);
  const double vmax = std::max(1, s_.speed);
  double speed = std::fabs(s_.velocity);
  double sign = 1;
  if (s_.decelerating) {
    sign = s_.velocity < 0 ? -1 : 1;
    speed = std::max(0.0, speed - decel * dt);
    s_.position += sign * speed * dt;
    if (speed == 0) {
      s_.moving = false;
      s_.decelerating = false;
      s_.status = 75;
    }
  } else if (s_.continuous) {
    sign = s_.direction == 'B' ? -1 : 1;
    speed = std::min(vmax, speed + accel * dt);
    s_.position += sign * speed * dt;
  } else {
    const double left = s_.target - s_.position;
    sign = left < 0 ? -1 : 1;
    // The square root is the highest speed from which the motor can still brake to rest on the
    // target: at 4000 steps/s² it is 2000 steps/s with 500 steps left and 1000 with 125 left. The
    // added accel * dt keeps the speed above zero near the target, so the last slice arrives.
    speed = std::min({vmax, speed + accel * dt, std::sqrt(2 * decel * std::fabs(left)) + accel * dt});
    const double stepLen = speed * dt;
    if (stepLen >= std::fabs(left)) {
      s_.position = s_.target;
      speed = 0;
      s_.moving = false;
      s_.status = kReady;
    } else {
      s_.position += sign * stepLen;
    }
  }
  s_.velocity = sign * speed;
  // Checked after the move, so a switch overrides the ready status of a target that lies on it.
  // The test of sign lets a motor standing on a switch drive away from it.
  if (s_.hasLimits) {
    const bool backLocked = s_.lockedLS == 'B' || s_.lockedLS == 'O';
    const bool foreLocked = s_.lockedLS == 'F' || s_.lockedLS == 'O';
    if (s_.position <= s_.backwardLimit && sign < 0 && !backLocked)
      HitLimit(false);
    else if (s_.position >= s_.forwardLimit && sign > 0 && !foreLocked)
      HitLimit(true);
  }
}

void QsdController::Advance(Clock::time_point now) {
  double dt = std::chrono::duration<double>(now - last_).count();
  // Taken even while the motor rests, so idle time is not added to the next drive.
  last_ = now;
  if (dt <= 0) return;
  while (s_.moving && dt > 0) {
    // Slices of at most 1 ms keep ramps and switch hits fine-grained however long ago the last
    // call was. Once the motor stops, the remaining time is dropped.
    const double slice = std::min(dt, 0.001);
    Step(slice);
    dt -= slice;
  }
}

// The number of data words each request carries; a request of another length is refused.
static int RequestWords(uint8_t command) {
  switch (command) {
    case 'Q': case 'a': case 'o': case 'v': case 'n': case 'm': case 'b': case 'f': case 'c': case 'w':
    case 'j': case '&':
      return 0;
    // This covers several reads too, such as 'S', 'p' and 'z', which must carry one word although
    // its value is not used.
    default:
      return 1;
  }
}

bool QsdController::Refuses(uint8_t command, const int32_t* words, int wordCount) const {
  if (s_.refused.count(command)) return true;
  if (wordCount != RequestWords(command)) return true;
  const int32_t v = wordCount > 0 ? words[0] : 0;
  switch (command) {
    case 'G':
      return v != 0 && v != 1;
    case 'D':
      return v != 'F' && v != 'B';
    case 'L':
    case 'E':
      return !IsLetter(v);
    case 'N':
    case 'M':
      return v < 0 || v > 50;  // 10 A at most
    case 'V':
      return v <= 0;  // a motor cannot run at no speed
    case 'C':
      return v < 0;
    case 'A':
    case 'O':
      return v <= 0;  // ramp words are positive
    case 0x14:
      return v <= 0;
    case 'X':
      return v < 1 || v > 254;
    case 'Y':
      return v < 0 || v > 255;
    case 'J':
      return (v & 0xFF) == 0 || ((v >> 16) & 0xFF) == 0;
    default:
      return false;
  }
}

void QsdController::Execute(uint8_t command, int32_t v, Reply& r) {
  r.words[0] = v;  // setters echo their value; the host ignores it
  switch (command) {
    case 'Z':
      s_.target = v;
      break;
    case 'z':
      r.words[0] = s_.target;
      break;
    case 'G': {
      s_.continuous = v == 1;
      if (!s_.continuous)
        Note(s_.legs, QsdControllerState::Leg{static_cast<int32_t>(std::lround(s_.position)), s_.target});
      s_.decelerating = false;
      s_.backingOff = false;
      const bool forward = s_.continuous ? s_.direction != 'B' : s_.target > s_.position;
      const bool onSwitch =
          s_.hasLimits && (forward ? s_.position >= s_.forwardLimit : s_.position <= s_.backwardLimit);
      const bool locked = s_.lockedLS == 'O' || s_.lockedLS == (forward ? 'F' : 'B');
      if (onSwitch && !locked) {
        HitLimit(forward);
      } else if (!s_.continuous && std::lround(s_.position) == s_.target) {
        s_.status = kReady;
      } else {
        s_.moving = true;
        s_.status = kMovingStatus;
      }
      break;
    }
    case 'H':
      if (s_.moving) s_.status = 72;
      s_.moving = s_.continuous = s_.decelerating = s_.backingOff = false;
      s_.velocity = 0;
      break;
    case 'K':
      if (s_.moving) s_.decelerating = true;
      // Cleared so that StepMotion gets past its back-off branch to the deceleration.
      s_.backingOff = false;
      break;
    case 'S':
      r.wordCount = 3;
      r.words[0] = s_.status;
      r.words[1] = static_cast<int32_t>(std::lround(s_.position));
      r.words[2] = EncoderCounter();
      break;
    case 'Q':
    case 'U':
      // Only a motor at rest gets a new status. This turns the code left by a stop or a back-off
      // into ready, or into the switch code while the motor stands on a switch.
      if (!s_.moving) {
        if (s_.hasLimits && s_.position <= s_.backwardLimit)
          s_.status = 98;
        else if (s_.hasLimits && s_.position >= s_.forwardLimit)
          s_.status = 102;
        else
          s_.status = kReady;
      }
      break;
    case 'D':
      s_.direction = v;
      break;
    case 'd':
      r.words[0] = s_.direction;
      break;
    case 0xFF:
      r.words[0] = s_.version;
      break;
    case 'L':
      // Locks add up: 'B' followed by 'F' gives 'O'. Unlocking 'F' from 'O' below leaves 'B'.
      if (v == 'O' || (s_.lockedLS != 'N' && s_.lockedLS != v))
        s_.lockedLS = 'O';
      else
        s_.lockedLS = v;
      break;
    case 'E':
      if (v == 'O' || s_.lockedLS == v)
        s_.lockedLS = 'N';
      else if (s_.lockedLS == 'O')
        s_.lockedLS = v == 'B' ? 'F' : 'B';
      break;
    case 'l':
      r.words[0] = s_.lockedLS;
      break;
    case 'A':
      s_.accelWord = v;
      break;
    case 'a':
      r.words[0] = s_.accelWord;
      break;
    case 'O':
      s_.decelWord = v;
      break;
    case 'o':
      r.words[0] = s_.decelWord;
      break;
    case 'V':
      s_.speed = v;
      break;
    case 'v':
      r.words[0] = s_.speed;
      break;
    case 'N':
      s_.normalCurrent = v;
      break;
    case 'n':
      r.words[0] = s_.normalCurrent;
      break;
    case 'M':
      s_.motionCurrent = v;
      break;
    case 'm':
      r.words[0] = s_.motionCurrent;
      break;
    case 'B':
      s_.blsDistance = v;
      break;
    case 'b':
      r.words[0] = s_.blsDistance;
      break;
    case 'F':
      s_.flsDistance = v;
      break;
    case 'f':
      r.words[0] = s_.flsDistance;
      break;
    case 'C':
      s_.lsVelocity = v;
      break;
    case 'c':
      r.words[0] = s_.lsVelocity;
      break;
    case 'P': {
      // Redefining the counter moves the switches' coordinates with it.
      const double shift = v - s_.position;
      s_.position = v;
      s_.target = v;
      // Shifting encoderZero by the same amount leaves the encoder counter as it was. Redefining
      // position 100 as 0 shifts by -100, so a forward limit of 1000 becomes 900.
      s_.encoderZero += shift;
      s_.backwardLimit += shift;
      s_.forwardLimit += shift;
      break;
    }
    case 0x12:
      s_.encoderBase = v;
      s_.encoderZero = s_.position;
      break;
    case 'p':
      r.words[0] = static_cast<int32_t>(std::lround(s_.position));
      break;
    case 0x15:
      s_.encoderOn = v ? 1 : 0;
      break;
    case 0x16:
      r.words[0] = s_.encoderOn;
      break;
    case 'W':
      s_.windowSize = v;
      break;
    case 'w':
      r.words[0] = s_.windowSize;
      break;
    case 'J':
      s_.encoderRatio = v & 0x00FF00FF;
      break;
    case 'j':
      r.words[0] = s_.encoderRatio;
      break;
    case '!':
      s_.directionSettings = v;
      break;
    case '"':
      r.words[0] = s_.directionSettings;
      break;
    case 'X':
      s_.address = v;
      break;
    case 'Y':
      s_.group = v;
      break;
    case 0x14:
      s_.stepMode = v;
      break;
    case 0x17:
      r.words[0] = s_.stepMode;
      break;
    case '%':
      s_.counterSize = v;
      break;
    case '&':
      r.words[0] = s_.counterSize;
      break;
    default:
      r.code = kRefused;
      break;
  }
}

QsdController::Reply QsdController::Handle(uint8_t command, const int32_t* words, int wordCount,
                                           Clock::time_point now) {
  Advance(now);
  // Advance has already run, so the position kept over the restart is the one reached by now. The
  // command itself is then handled with the power-on settings.
  if (s_.powerCycleOn == command) PowerCycle();
  ++s_.commandsHandled;
  Note(s_.heard, command);
  Reply r;
  r.code = command;
  r.wordCount = command == 'S' ? 3 : 1;
  // A one-shot code replaces the whole handling: the command is not executed, the reply words stay
  // zero and a pending reset waits for a later reply.
  if (s_.nextReplyCode >= 0) {
    r.code = static_cast<uint8_t>(s_.nextReplyCode);
    s_.nextReplyCode = -1;
    return r;
  }
  if (Refuses(command, words, wordCount)) {
    r.code = kRefused;
    return r;
  }
  Execute(command, wordCount > 0 ? words[0] : 0, r);
  // A refused request keeps its 0x81 and leaves the reset pending. Otherwise the command has been
  // carried out and just its code is replaced; an unlatched reset is then used up.
  if (s_.resetPending && r.code == command) {
    if (s_.resetLatched && command == 'Q') {
      s_.resetPending = false;  // a latched reset is cleared by 'Q' alone, whose reply is its own
    } else {
      s_.resetPending = s_.resetLatched;
      r.code = kReset;
    }
  }
  return r;
}

}  // namespace qsdsim
