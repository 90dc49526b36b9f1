// The QSD motor driver against the simulator: status mapping, conversions, and writing and
// comparing the configured parameters.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "drivers/manipulator/core/motors/factor_motors.h"
#include "tests/manipulator_qsd/qsd_line_fixture.h"

namespace {

// Sets what a configuration file would: the key LSEnabled is present.
class ConfiguredQSD : public QSD {
 public:
  void MarkLSKeyPresent() { lsKeyPresent_ = true; }
};

class QsdDriverTest : public QsdLineTest {
 protected:
  std::unique_ptr<ConfiguredQSD> MakeConfiguredAxis() {
    auto axis = std::make_unique<ConfiguredQSD>();
    axis->GetSerialProtocol()->ConnectObject(&frame_);
    axis->SetCOM(kCom);
    axis->SetAddress(5);
    axis->SetGroup(1);
    axis->GetSerialProtocol()->SetProtocolTimeOut(kTimeOutMs);
    axis->SetUnitsPerRevolution(1);
    axis->StoreDirectionSettings(3);
    axis->StoreUseEncoder(true);
    axis->StoreEncoderNumerator(3);
    axis->StoreEncoderDenominator(5);
    axis->StoreEncoderWindowSize(100);
    axis->StoreMotorStepsPerRev(400);
    axis->StoreNormalCurrent(1.0);
    axis->StoreMotionCurrent(2.0);
    axis->StoreBLSDistance(10);
    axis->StoreFLSDistance(20);
    axis->StoreFVelocityLS(50);
    axis->StoreCounterSize(100000);
    axis->StoreLSEnabled(true);
    axis->StoreAcceleration(10);
    axis->StoreDeceleration(20);
    return axis;
  }
};

TEST_F(QsdDriverTest, StatusMapping) {
  auto axis = MakeAxis(5);
  struct Case {
    const char* name;
    std::function<void(qsdsim::QsdController&)> prepare;
    int result, status, raw;
  };
  const Case cases[] = {
      {"ready", [](auto& c) { c.State().status = 'R'; }, 0, 1, 'R'},
      {"moving", [](auto& c) { c.State().status = 0; }, 0, 0, 0},
      {"limit", [](auto& c) { c.State().status = 98; }, 0, 98, 98},
      {"reset", [](auto& c) { c.PowerCycle(); }, 0, 3, 'R'},
      {"refused", [](auto& c) { c.State().refused = {'S'}; }, 1, 2, 0},
      {"other code", [](auto& c) { c.State().nextReplyCode = 0x99; }, 2, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_->With(5, [](qsdsim::QsdController& ctl) {
      ctl.State() = qsdsim::QsdControllerState{};
      ctl.State().address = 5;
      ctl.State().group = 1;
    });
    sim_->With(5, c.prepare);
    int status = -7, position = 0, encoder = 0;
    EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(axis->GetLastStatus(), c.status);
    EXPECT_EQ(axis->GetRawStatus(), c.raw);
  }

  // Address 255 reaches every controller and none answers: the status stays -1.
  axis->SetAddress(255);
  axis->GetSerialProtocol()->SetProtocolTimeOut(20);
  int status = 0, position = 0, encoder = 0;
  EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 3);
  EXPECT_EQ(status, -1);
}

// A restarted controller answers 0x83 once, to whatever command comes first. The driver keeps it
// until a status read reports it as status 3, whichever command, record or thread received it.
TEST_F(QsdDriverTest, AResetAnsweredToAnyCommandReachesTheStatusRead) {
  auto axis = MakeAxis(5);
  struct Case {
    const char* name;
    std::function<int(QSD&)> command;
  };
  const Case cases[] = {
      {"limit-switch read", [](QSD& d) { int letter = 0; return d.ReadLockedLS(&letter, true); }},
      {"clear error (no error word)", [](QSD& d) { return d.ClearError(); }},
      {"stop (a frame record of its own)", [](QSD& d) { return d.Stop(true); }},
      {"setter", [](QSD& d) { return d.SetNormalCurrent(1.0); }},
      {"status read itself", [](QSD& d) { int s = 0, p = 0, e = 0; d.ReadStatus(&s, &p, &e); return s == 3 ? 0 : -9; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_->With(5, [](qsdsim::QsdController& ctl) { ctl.PowerCycle(); });
    ASSERT_EQ(c.command(*axis), 0);  // the command itself counts as done
    EXPECT_FALSE(sim_->State(5).resetPending);
    int status = -7, position = 0, encoder = 0;
    EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 0);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(axis->GetLastStatus(), 3);
    EXPECT_EQ(axis->GetRawStatus(), 'R');
    // Reported until the axis has taken it in, then no more.
    EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 0);
    EXPECT_EQ(status, 3);
    axis->AcknowledgeReset();
    EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 0);
    EXPECT_EQ(status, 1);
  }
}

// A reset followed by a silent spell: the silence is reported as such, the reset once the
// controller answers again.
TEST_F(QsdDriverTest, AResetOutlivesALostAnswer) {
  auto axis = MakeAxis(5);
  sim_->With(5, [](qsdsim::QsdController& ctl) { ctl.PowerCycle(); });
  int letter = 0;
  ASSERT_EQ(axis->ReadLockedLS(&letter, true), 0);
  sim_->SetSilent(5, true);
  axis->GetSerialProtocol()->SetProtocolTimeOut(20);
  int status = -7, position = 0, encoder = 0;
  EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 3);
  EXPECT_EQ(status, 4);
  sim_->SetSilent(5, false);
  axis->GetSerialProtocol()->SetProtocolTimeOut(kTimeOutMs);
  EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 0);
  EXPECT_EQ(status, 3);
}

// A silent controller's command is re-sent while the program runs; at the program's end
// (EndRetries) it is asked once: its re-tries would hold the shared line from the others' stops and
// confirmations, and the end for each silent one in turn.
TEST_F(QsdDriverTest, AtTheEndASilentControllerIsAskedEachThingOnce) {
  auto axis = MakeAxis(5);
  auto other = MakeAxis(6);
  axis->GetSerialProtocol()->SetProtocolTimeOut(20);
  sim_->SetSilent(5, true);
  // The frames the silent controller missed during one status read. The other controller's answer
  // to a read after it comes when the line's earlier frames have all been taken.
  auto missedByARead = [&] {
    const size_t before = sim_->State(5).missed.size();
    int status = 0, position = 0, encoder = 0;
    EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 3);
    EXPECT_EQ(other->ReadStatus(&status, &position, &encoder), 0);
    return sim_->State(5).missed.size() - before;
  };
  EXPECT_GT(missedByARead(), 1u);
  axis->EndRetries();
  EXPECT_EQ(missedByARead(), 1u);
}

// A command that began before a stop was owed to its controller and still waits, for the
// controller's command lock behind another command or for its turn on the line behind another
// controller's frame, is not sent once the stop is owed: nothing goes to the controller before its
// stop. (The command was checked against the owed stop only before it waited, and went out.)
TEST_F(QsdDriverTest, ACommandStillWaitingWhenAStopBecomesOwedIsNotSent) {
  using namespace std::chrono_literals;
  for (const bool sameController : {true, false}) {
    SCOPED_TRACE(sameController ? "waiting for the command lock" : "waiting for its turn on the line");
    auto axis = MakeAxis(5);
    auto other = MakeAxis(6);
    QSD* first = sameController ? axis.get() : other.get();
    // The first command's reply is held: it keeps its lock and the line meanwhile.
    const uint64_t frames = sim_->FramesReceived();
    sim_->HoldRepliesFrom(frames + 1);
    auto held = std::async(std::launch::async, [first] {
      int speed = 0;
      return first->GetSpeed(&speed);
    });
    ASSERT_TRUE(sim_->WaitForFrames(frames + 1, 30s));
    const size_t heard = sim_->State(5).heard.size();
    auto waiting = std::async(std::launch::async, [&axis] {
      int status = 0, position = 0, encoder = 0;
      return axis->ReadStatus(&status, &position, &encoder);
    });
    // Past the check for an owed stop: it waits for the lock, or holds it and waits for the line.
    ASSERT_TRUE(WaitUntil([&] { return axis->GetSerialProtocol()->CommandsWaiting() == (sameController ? 2u : 1u); }));
    axis->OweStop(true);
    sim_->ReleaseReplies();
    EXPECT_EQ(held.get(), QSDSerialProtocol::Done);
    EXPECT_EQ(waiting.get(), QSDSerialProtocol::NoAnswer);
    const std::vector<uint8_t> after = sim_->State(5).heard;
    EXPECT_EQ(after.size(), heard) << "the controller owed a stop heard " << after.back();
    EXPECT_EQ(sim_->FramesReceived(), frames + 1);
  }
}

// A command to a controller whose stop is on the line and goes unanswered is not sent after it:
// the stop is owed from that try on, before the line serves the next frame. (The command went out
// in the moment between the unanswered try and the stop's being owed.)
TEST_F(QsdDriverTest, ACommandQueuedBehindAStopsUnansweredTryIsNotSent) {
  using namespace std::chrono_literals;
  auto axis = MakeAxis(5);
  axis->GetSerialProtocol()->SetProtocolTimeOut(300);
  sim_->SetSilent(5, true);
  auto stop = std::async(std::launch::async, [&axis] { return axis->StopAhead(true); });
  ASSERT_TRUE(WaitUntil([&] { return !sim_->State(5).missed.empty(); }, 30s));  // the stop's try is on the line
  int status = 0, position = 0, encoder = 0;
  EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), QSDSerialProtocol::NoAnswer);
  EXPECT_EQ(stop.get(), QSDSerialProtocol::NoAnswer);
  const std::vector<uint8_t> missed = sim_->State(5).missed;
  EXPECT_EQ(std::string(missed.begin(), missed.end()), "H") << "a command followed the unanswered stop";
}

TEST_F(QsdDriverTest, ConversionsOnTheWire) {
  auto axis = MakeAxis(5);
  axis->SetUnitsPerRevolution(1);
  axis->StoreMotorStepsPerRev(400);

  ASSERT_EQ(axis->SetStepMode(12800), 0);
  EXPECT_EQ(sim_->State(5).stepMode, 128);
  int steps = 0;
  ASSERT_EQ(axis->GetStepMode(&steps), 0);
  EXPECT_EQ(steps, 12800);
  ASSERT_EQ(axis->SetStepMode(1050), 0);
  EXPECT_EQ(sim_->State(5).stepMode, 10);
  EXPECT_EQ(axis->StoredMotorStepsPerRev(), 1050);
  axis->StoreMotorStepsPerRev(400);

  double value = -1;
  ASSERT_EQ(axis->SetAcceleration(10), 0);  // 1e7 / 10 / 400
  EXPECT_EQ(sim_->State(5).accelWord, 2500);
  ASSERT_EQ(axis->GetAcceleration(&value), 0);
  EXPECT_DOUBLE_EQ(value, 10);
  ASSERT_EQ(axis->SetDeceleration(0), 0);  // trunc(1 x 1e7 / 400)
  EXPECT_EQ(sim_->State(5).decelWord, 25000);
  sim_->With(5, [](qsdsim::QsdController& c) { c.State().decelWord = 0; });
  ASSERT_EQ(axis->GetDeceleration(&value), 0);
  EXPECT_EQ(value, 0);

  ASSERT_EQ(axis->SetNormalCurrent(2.0), 0);
  EXPECT_EQ(sim_->State(5).normalCurrent, 10);
  ASSERT_EQ(axis->SetMotionCurrent(0.19), 0);
  EXPECT_EQ(sim_->State(5).motionCurrent, 1);
  sim_->With(5, [](qsdsim::QsdController& c) { c.State().normalCurrent = 7; });
  ASSERT_EQ(axis->GetNormalCurrent(&value), 0);
  EXPECT_NEAR(value, 1.4, 1e-12);

  // Values with no controller word are refused before anything is sent.
  const uint32_t before = sim_->State(5).commandsHandled;
  EXPECT_EQ(axis->SetAcceleration(std::numeric_limits<double>::quiet_NaN()), 1);
  EXPECT_EQ(axis->SetAcceleration(1e-9), 1);
  EXPECT_EQ(axis->SetNormalCurrent(std::numeric_limits<double>::infinity()), 1);
  EXPECT_EQ(sim_->State(5).commandsHandled, before);
}

TEST_F(QsdDriverTest, WriteParametersThenCompareFindsNothing) {
  auto axis = MakeConfiguredAxis();
  EXPECT_NE(axis->CompareParameters(), "");
  EXPECT_EQ(axis->WriteParameters(), 0);
  const qsdsim::QsdControllerState s = sim_->State(5);
  EXPECT_EQ(s.directionSettings, 3);
  EXPECT_EQ(s.encoderOn, 1);
  EXPECT_EQ(s.encoderRatio, 3 | (5 << 16));
  EXPECT_EQ(s.windowSize, 100);
  EXPECT_EQ(s.stepMode, 4);
  EXPECT_EQ(s.normalCurrent, 5);
  EXPECT_EQ(s.motionCurrent, 10);
  EXPECT_EQ(s.blsDistance, 10);
  EXPECT_EQ(s.flsDistance, 20);
  EXPECT_EQ(s.lsVelocity, 50);
  EXPECT_EQ(s.counterSize, 100000);
  EXPECT_EQ(s.lockedLS, 'N');  // no LSEnabled key: the switches are left alone
  EXPECT_EQ(s.accelWord, 2500);
  EXPECT_EQ(s.decelWord, 1250);
  EXPECT_EQ(axis->CompareParameters(), "");

  // The second write finds everything in place and writes nothing.
  const uint32_t before = sim_->State(5).commandsHandled;
  EXPECT_EQ(axis->WriteParameters(), 0);
  EXPECT_EQ(sim_->State(5).commandsHandled - before, 13u);  // reads only
}

TEST_F(QsdDriverTest, CompareListsWhatDiffersBeyondItsTolerance) {
  auto axis = MakeConfiguredAxis();
  axis->MarkLSKeyPresent();
  ASSERT_EQ(axis->WriteParameters(), 0);
  ASSERT_EQ(axis->CompareParameters(), "");

  sim_->With(5, [](qsdsim::QsdController& c) { c.State().windowSize = 101; });
  EXPECT_EQ(axis->CompareParameters(), "");
  sim_->With(5, [](qsdsim::QsdController& c) {
    c.State().windowSize = 102;
    c.State().directionSettings = 1;
    c.State().counterSize = 5;
    c.State().lockedLS = 'O';
    c.State().decelWord = 1000;
    c.State().flsDistance = 21;
  });
  EXPECT_EQ(axis->CompareParameters(), "DirectionSettings WindowSize CounterSize Limit switch Deceleration ");

  // A refused write counts as a failure but does not stop the others.
  sim_->With(5, [](qsdsim::QsdController& c) {
    c.State().refused = {'!'};
    c.State().normalCurrent = 1;
  });
  EXPECT_EQ(axis->WriteParameters(), -1);
  const qsdsim::QsdControllerState s = sim_->State(5);
  EXPECT_EQ(s.directionSettings, 1);
  EXPECT_EQ(s.normalCurrent, 5);
  EXPECT_EQ(s.windowSize, 100);
  EXPECT_EQ(s.lockedLS, 'N');
  EXPECT_EQ(axis->CompareParameters(), "DirectionSettings ");
}

TEST_F(QsdDriverTest, SettingsFromAConfigurationFileReachTheController) {
  const std::string path = dir_.Path() + "/axis.zcf";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "[Axis1]\nGear=1\nMotorStepsPerRev=400\nDirectionSettings=2\nBLSDistance=0.5\nFLSDistance=0.25\n"
        "FVelocityLS=0.1\nUseEncoder=1\nEncoderWindowSize=0.05\nEncoderNumerator=4\nEncoderDenominator=7\n"
        "Acceleration=10\nDeceleration=5\nLSEnabled=0\nCounterSize=5000\nMotionCurrent=1.2\n"
        "NormalCurrent=0.4\n",
        f);
    std::fclose(f);
  }
  auto axis = MakeAxis(5);
  axis->SetUnitsPerRevolution(1);
  ASSERT_EQ(axis->LoadSettings(path, "Axis1"), 0);
  ASSERT_EQ(axis->WriteParameters(), 0);
  const qsdsim::QsdControllerState s = sim_->State(5);
  EXPECT_EQ(s.directionSettings, 2);
  EXPECT_EQ(s.blsDistance, 200);
  EXPECT_EQ(s.flsDistance, 100);
  EXPECT_EQ(s.lsVelocity, 40);
  EXPECT_EQ(s.windowSize, 20);
  EXPECT_EQ(s.encoderRatio, 4 | (7 << 16));
  EXPECT_EQ(s.accelWord, 2500);
  EXPECT_EQ(s.decelWord, 5000);
  EXPECT_EQ(s.lockedLS, 'O');  // LSEnabled=0 present: both switches locked
  EXPECT_EQ(s.counterSize, 5000);
  EXPECT_EQ(s.motionCurrent, 6);
  EXPECT_EQ(s.normalCurrent, 2);
  EXPECT_EQ(axis->CompareParameters(), "");
}

TEST_F(QsdDriverTest, FactoryJoinsTheSharedFrame) {
  Zelmar::Frame::SetShared(&frame_);
  QSD::RegisterDriver();
  FactorMotors factory;
  std::unique_ptr<MotorDriver> driver(factory.CreateMotor(MotorDriver::kQSD));
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->TypeName(), "QSD");
  driver->SetCOM(kCom);
  driver->SetAddress(6);
  driver->SetGroup(1);
  EXPECT_EQ(driver->GetCOM(), kCom);
  EXPECT_EQ(driver->GetAddress(), 6);
  EXPECT_EQ(driver->GetGroup(), 1);
  int status = 0, position = 0, encoder = 0;
  EXPECT_EQ(driver->ReadStatus(&status, &position, &encoder), 0);
  EXPECT_EQ(status, 1);
  driver.reset();
  FactorMotors::RegisterDriver(MotorDriver::kQSD, nullptr);
  Zelmar::Frame::SetShared(nullptr);
}

}  // namespace
