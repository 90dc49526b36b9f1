#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace qsdsim {

// What one simulated QSD controller holds; tests read and change it through QsdSimulator.
struct QsdControllerState {
  int32_t address = 1;
  int32_t group = 255;
  // Counters and motion.
  double position = 0;  // step counter, fractional while moving
  int32_t target = 0;
  int32_t status = 'R';
  double velocity = 0;  // steps/s, signed
  bool moving = false;
  bool continuous = false;
  bool decelerating = false;
  // After reaching a limit switch the controller backs off by that switch's stop distance.
  bool backingOff = false;
  bool backingOffForward = false;  // which switch it backs off from
  double backOffTarget = 0;
  int32_t encoderBase = 0;  // encoder counter at encoderZero
  double encoderZero = 0;   // step position where the encoder counter was last set
  // Limit switches, in step-counter coordinates.
  bool hasLimits = false;
  double backwardLimit = -1e9;
  double forwardLimit = 1e9;
  int32_t lockedLS = 'N';  // 'N', 'B', 'F' or 'O' (both)
  // Parameters as the controller stores them.
  int32_t direction = 'F';
  int32_t accelWord = 2500;
  int32_t decelWord = 2500;
  int32_t speed = 2000;       // steps/s
  int32_t normalCurrent = 2;  // units of 0.2 A
  int32_t motionCurrent = 5;
  int32_t blsDistance = 0;
  int32_t flsDistance = 0;
  int32_t lsVelocity = 100;
  int32_t encoderOn = 0;
  int32_t windowSize = 0;
  int32_t encoderRatio = 1 | (1 << 16);
  int32_t directionSettings = 0;
  int32_t stepMode = 4;  // steps per revolution / 100
  int32_t counterSize = 2147483647;
  int32_t version = 0x01020304;
  // Test hooks: commands answered with 0x81, a pending reset (next reply 0x83),
  // a command before which the controller restarts each time it arrives (a failing supply: that
  // command's reply carries 0x83), a one-shot reply code replacing the command.
  std::set<uint8_t> refused;
  // Commands that never reach the controller's logic (a fault of its firmware or its receiver):
  // neither obeyed nor answered, noted as missed.
  std::set<uint8_t> unheard;
  // Commands the controller takes this long (ms) to answer, each time: obeyed at once, the reply
  // (and with it the line) held that long.
  std::map<uint8_t, int32_t> slowReplyMs;
  bool resetPending = false;
  // After a reset the controller goes on answering every command with the reset code until its
  // error is cleared ('Q'), as a controller that latches its restart; else only the next reply does.
  bool resetLatched = false;
  int32_t powerCycleOn = -1;
  int32_t nextReplyCode = -1;
  // A motor held by its load: a drive it is told to make (to a target, or continuous) covers no
  // ground and reports moving until the hold is let go; a stop still ends it.
  bool held = false;
  uint32_t commandsHandled = 0;
  // The commands handled, oldest first (the latest kHeardKept of them): what the controller heard,
  // in the order it heard it. A silent controller hears nothing.
  static constexpr size_t kHeardKept = 4096;
  std::vector<uint8_t> heard;
  // The commands addressed to it while it was silent, which it never heard (the latest kHeardKept).
  std::vector<uint8_t> missed;
  double travelled = 0;  // steps driven in all, either way: a motion shows even where the counter hides it
  // Every positioning start heard ('G' 0), oldest first (the latest kHeardKept): where the motor
  // stood and where it was sent, whether or not it got there (steps, in the counter of that moment).
  struct Leg {
    int32_t from = 0;
    int32_t to = 0;
  };
  std::vector<Leg> legs;
};

// The controller side of the command set: takes one request, moves the simulated motor.
class QsdController {
 public:
  using Clock = std::chrono::steady_clock;

  struct Reply {
    uint8_t code = 0;
    int32_t words[3] = {0, 0, 0};
    int wordCount = 1;
  };

  explicit QsdController(int32_t address, int32_t group = 255);

  // Handles one request (words as received); the reply to send back.
  Reply Handle(uint8_t command, const int32_t* words, int wordCount, Clock::time_point now);
  // Brings the motion up to `now`.
  void Advance(Clock::time_point now);
  // The power-on state after a reset; the next reply carries 0x83.
  void PowerCycle();
  // A command addressed to it while it is silent: it never hears it.
  void Miss(uint8_t command);

  int32_t EncoderCounter() const;
  QsdControllerState& State() { return s_; }
  const QsdControllerState& State() const { return s_; }

 private:
  template <typename T>
  static void Note(std::vector<T>& log, T entry);
  bool Refuses(uint8_t command, const int32_t* words, int wordCount) const;
  void Execute(uint8_t command, int32_t value, Reply& reply);
  void Step(double dt);
  void StepMotion(double dt);
  // The motor stands on a switch it was driving toward: it stops there and, with a stop distance
  // for that switch, backs off by it.
  void HitLimit(bool forward);
  void FinishBackOff();

  QsdControllerState s_;
  Clock::time_point last_;
};

}  // namespace qsdsim
