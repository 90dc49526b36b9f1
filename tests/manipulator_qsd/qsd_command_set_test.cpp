// The QSD command set, one command per row, against the simulated controllers over a real
// pseudo-terminal.
#include <chrono>
#include <functional>
#include <string>

#include "tests/manipulator_qsd/qsd_line_fixture.h"

namespace {

using qsdsim::QsdControllerState;
using P = QSDSerialProtocol;

TEST_F(QsdLineTest, EveryCommandReachesTheControllerAndReadsBack) {
  auto axis = MakeAxis(5);
  P& p = *axis->GetSerialProtocol();
  struct Row {
    const char* name;
    std::function<int(P&)> set;        // the command under test
    std::function<int(P&, int*)> get;  // reads the value back through the protocol
    int expected;                      // what the read-back and the controller hold
    std::function<int(const QsdControllerState&)> held;
  };
  auto word = [](int QsdControllerState::*field) {
    return [field](const QsdControllerState& s) { return s.*field; };
  };
  const Row rows[] = {
      {"SetSteps", [](P& p) { return p.SetSteps(-1234); }, [](P& p, int* v) { return p.GetSteps(v); }, -1234,
       word(&QsdControllerState::target)},
      {"SetDirection+", [](P& p) { return p.SetDirection(1); },
       [](P& p, int* v) { return p.GetDirection(v); }, 'F', word(&QsdControllerState::direction)},
      {"SetDirection-", [](P& p) { return p.SetDirection(-1); },
       [](P& p, int* v) { return p.GetDirection(v); }, 'B', word(&QsdControllerState::direction)},
      {"LockLS", [](P& p) { return p.LockLS('F'); }, [](P& p, int* v) { return p.ReadLockedLS(v); }, 'F',
       word(&QsdControllerState::lockedLS)},
      {"UnLockLS", [](P& p) { return p.UnLockLS('F'); }, [](P& p, int* v) { return p.ReadLockedLS(v); }, 'N',
       word(&QsdControllerState::lockedLS)},
      {"DisableLimitSwitches", [](P& p) { return p.DisableLimitSwitches(); },
       [](P& p, int* v) { return p.ReadLockedLS(v); }, 'O', word(&QsdControllerState::lockedLS)},
      {"EnableLimitSwitches", [](P& p) { return p.EnableLimitSwitches(); },
       [](P& p, int* v) { return p.ReadLockedLS(v); }, 'N', word(&QsdControllerState::lockedLS)},
      {"SetAcceleration", [](P& p) { return p.SetAcceleration(2500); },
       [](P& p, int* v) { return p.GetAcceleration(v); }, 2500, word(&QsdControllerState::accelWord)},
      {"SetDeceleration", [](P& p) { return p.SetDeceleration(3100); },
       [](P& p, int* v) { return p.GetDeceleration(v); }, 3100, word(&QsdControllerState::decelWord)},
      {"SetSpeed", [](P& p) { return p.SetSpeed(40000); }, [](P& p, int* v) { return p.GetSpeed(v); }, 40000,
       word(&QsdControllerState::speed)},
      {"SetNormalCurrent", [](P& p) { return p.SetNormalCurrent(7); },
       [](P& p, int* v) { return p.GetNormalCurrent(v); }, 7, word(&QsdControllerState::normalCurrent)},
      {"SetMotionCurrent", [](P& p) { return p.SetMotionCurrent(9); },
       [](P& p, int* v) { return p.GetMotionCurrent(v); }, 9, word(&QsdControllerState::motionCurrent)},
      {"SetDistanceBLS", [](P& p) { return p.SetDistanceBLS(120); },
       [](P& p, int* v) { return p.GetDistanceBLS(v); }, 120, word(&QsdControllerState::blsDistance)},
      {"SetDistanceFLS", [](P& p) { return p.SetDistanceFLS(130); },
       [](P& p, int* v) { return p.GetDistanceFLS(v); }, 130, word(&QsdControllerState::flsDistance)},
      {"SetVelocityLS", [](P& p) { return p.SetVelocityLS(55); },
       [](P& p, int* v) { return p.GetVelocityLS(v); }, 55, word(&QsdControllerState::lsVelocity)},
      {"SetWindowSize", [](P& p) { return p.SetWindowSize(17); },
       [](P& p, int* v) { return p.GetWindowSize(v); }, 17, word(&QsdControllerState::windowSize)},
      {"SetDirectionSettings", [](P& p) { return p.SetDirectionSettings(5); },
       [](P& p, int* v) { return p.GetDirectionSettings(v); }, 5,
       word(&QsdControllerState::directionSettings)},
      {"SetStepMode", [](P& p) { return p.SetStepMode(128); }, [](P& p, int* v) { return p.GetStepMode(v); },
       128, word(&QsdControllerState::stepMode)},
      {"SetCounterSize", [](P& p) { return p.SetCounterSize(1000000); },
       [](P& p, int* v) { return p.GetCounterSize(v); }, 1000000, word(&QsdControllerState::counterSize)},
      {"SetMotorPosition", [](P& p) { return p.SetMotorPosition(400); },
       [](P& p, int* v) { return p.GetMotorPosition(v); }, 400,
       [](const QsdControllerState& s) { return static_cast<int>(s.position); }},
      {"SetEncoderState", [](P& p) { return p.SetEncoderState(true); },
       [](P& p, int* v) {
         bool on = false;
         const int r = p.GetEncoderState(&on);
         *v = on;
         return r;
       },
       1, word(&QsdControllerState::encoderOn)},
      {"SetEncoderRatio", [](P& p) { return p.SetEncoderRatio(3, 5); },
       [](P& p, int* v) {
         int n = 0, d = 0;
         const int r = p.GetEncoderRatio(&n, &d);
         *v = n * 100 + d;
         return r;
       },
       305,
       [](const QsdControllerState& s) { return (s.encoderRatio & 0xFF) * 100 + (s.encoderRatio >> 16); }},
      {"SetEncoderPosition", [](P& p) { return p.SetEncoderPosition(77); },
       [](P& p, int* v) {
         int error = 0, status = 0, position = 0;
         return p.ReadStatus(&error, &status, &position, v);
       },
       77, word(&QsdControllerState::encoderBase)},
      {"GetVersion", [](P&) { return 0; }, [](P& p, int* v) { return p.GetVersion(v); }, 0x01020304,
       word(&QsdControllerState::version)},
      {"WriteDeviceGroup", [](P& p) { return p.WriteDeviceGroup(1); }, [](P&, int* v) { return *v = 1, 0; },
       1, word(&QsdControllerState::group)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.set(p), 0);
    int value = -999;
    ASSERT_EQ(row.get(p, &value), 0);
    EXPECT_EQ(value, row.expected);
    EXPECT_EQ(row.held(sim_->State(5)), row.expected);
  }
  EXPECT_EQ(sim_->State(6).commandsHandled, 0u);  // the other address stayed out of it

  // Refusals and resets as the controller sends them.
  int error = 0;
  EXPECT_EQ(p.SetNormalCurrent(99), 1);
  EXPECT_EQ(p.LockLS('Q'), 1);
  EXPECT_EQ(p.SetSpeed(0), 1);          // no speed is no move
  EXPECT_EQ(p.SetAcceleration(0), 1);   // ramp words are positive
  EXPECT_EQ(p.SetDeceleration(-5), 1);
  int unused = 0;
  const int32_t target = sim_->State(5).target;
  EXPECT_EQ(p.Transaction('Z', 1, 0, &error, &unused, nullptr, nullptr), 1);  // a target without its word
  EXPECT_EQ(p.Transaction('v', 1, 1, &error, &unused, nullptr, nullptr), 1);  // a read with a word too many
  EXPECT_EQ(sim_->State(5).target, target);
  EXPECT_EQ(p.ClearError(), 0);
  EXPECT_EQ(p.UnlockController(), 0);
  sim_->With(5, [](qsdsim::QsdController& c) { c.PowerCycle(); });
  int status = 0, position = 0, encoder = 0;
  EXPECT_EQ(p.ReadStatus(&error, &status, &position, &encoder), 0);
  EXPECT_EQ(error, 3);
  EXPECT_EQ(status, 'R');

  // A new address is stored in the controller; the axis follows it.
  ASSERT_EQ(p.WriteDeviceAddress(9), 0);
  int speed = 0;
  p.SetProtocolTimeOut(20);
  EXPECT_EQ(p.GetSpeed(&speed), 3);
  p.SetDeviceAddress(9);
  EXPECT_EQ(p.GetSpeed(&speed), 0);
}

TEST_F(QsdLineTest, MovesStopsAndLimitSwitches) {
  auto axis = MakeAxis(5);
  P& p = *axis->GetSerialProtocol();
  ASSERT_EQ(p.SetSpeed(200000), 0);
  ASSERT_EQ(p.SetAcceleration(10), 0);  // 1e6 steps/s²
  ASSERT_EQ(p.SetDeceleration(10), 0);
  int error = 0, status = -1, position = 0, encoder = 0;
  auto poll = [&] { return p.ReadStatus(&error, &status, &position, &encoder) == 0; };

  ASSERT_EQ(p.SetSteps(5000), 0);
  ASSERT_EQ(p.Start(), 0);
  EXPECT_TRUE(WaitUntil([&] { return poll() && status == 'R'; }));
  EXPECT_EQ(position, 5000);
  EXPECT_EQ(encoder, 5000);

  sim_->With(5, [](qsdsim::QsdController& c) {
    c.State().hasLimits = true;
    c.State().backwardLimit = -100000;
    c.State().forwardLimit = 8000;
  });
  ASSERT_EQ(p.SetSteps(20000), 0);
  ASSERT_EQ(p.Start(), 0);
  EXPECT_TRUE(WaitUntil([&] { return poll() && status != 0; }));
  EXPECT_EQ(status, 102);  // on the switch: without a stop distance it stays there
  EXPECT_EQ(position, 8000);
  ASSERT_EQ(p.ClearError(), 0);
  ASSERT_TRUE(poll());
  EXPECT_EQ(status, 102);

  // With a stop distance the controller backs off the switch and then reports it reached.
  ASSERT_EQ(p.SetDistanceFLS(500), 0);
  ASSERT_EQ(p.SetSteps(20000), 0);
  ASSERT_EQ(p.Start(), 0);
  EXPECT_TRUE(WaitUntil([&] { return poll() && status == 70; }));
  EXPECT_EQ(position, 7500);

  ASSERT_EQ(p.SetSpeed(1000), 0);
  ASSERT_EQ(p.SetDirection(-1), 0);
  ASSERT_EQ(p.StartContinuous(), 0);
  EXPECT_TRUE(WaitUntil([&] { return poll() && status == 0 && position < 7990; }));
  ASSERT_EQ(p.Stop(), 0);
  ASSERT_TRUE(poll());
  EXPECT_EQ(status, 72);
  EXPECT_LT(position, 8000);
}

// The controller obeys a start whose reply is lost, and the driver sends it again after its
// time-out: the start goes to the target set before it, so however often it arrives the axis
// moves there once.
TEST_F(QsdLineTest, AStartSentAgainAfterLostRepliesMovesTheAxisOnce) {
  auto axis = MakeAxis(5);
  P& p = *axis->GetSerialProtocol();
  ASSERT_EQ(p.SetSpeed(2000), 0);
  ASSERT_EQ(p.SetSteps(3000), 0);
  p.SetProtocolTimeOut(30);
  sim_->SetSilent(true);
  const uint64_t before = sim_->FramesReceived();
  EXPECT_NE(p.Start(), 0);  // no reply to any of the sends
  sim_->SetSilent(false);
  ASSERT_TRUE(sim_->WaitForFrames(before + 11, std::chrono::seconds(10)));  // the start and its ten re-sends
  p.SetProtocolTimeOut(kTimeOutMs);
  int error = 0, status = -1, position = 0, encoder = 0;
  EXPECT_TRUE(WaitUntil([&] { return p.ReadStatus(&error, &status, &position, &encoder) == 0 && status == 'R'; }));
  EXPECT_EQ(position, 3000);
  EXPECT_EQ(sim_->State(5).position, 3000.0);
}

// A controller that never answers, at the documented time-outs: 50 ms (a file's default) and 250 ms
// (the hardware notes' and the demo's). Each of the eleven sends (the first and ten re-sends) waits
// its whole time-out before the exchange fails; on a loaded machine it may take longer, never less.
TEST_F(QsdLineTest, ASilentControllerFailsOnlyAfterEverySendWaitedTheTimeOut) {
  auto axis = MakeAxis(5);
  P& p = *axis->GetSerialProtocol();
  sim_->SetSilent(true);
  for (const int timeOut : {50, 250}) {
    SCOPED_TRACE(timeOut);
    p.SetProtocolTimeOut(timeOut);
    const uint64_t before = sim_->FramesReceived();
    int error = 0, status = 0, position = 0, encoder = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(p.ReadStatus(&error, &status, &position, &encoder), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 11 * std::chrono::milliseconds(timeOut));
    EXPECT_LT(elapsed, 11 * std::chrono::milliseconds(timeOut) + std::chrono::seconds(30));
    EXPECT_TRUE(sim_->WaitForFrames(before + 11, std::chrono::seconds(10)));
  }
  sim_->SetSilent(false);
  p.SetProtocolTimeOut(kTimeOutMs);
  int error = 0, status = 0, position = 0, encoder = 0;
  EXPECT_EQ(p.ReadStatus(&error, &status, &position, &encoder), 0);
}

}  // namespace
