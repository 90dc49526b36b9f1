// The Nanotec motor driver against our build of the stepper-controller library, loaded with
// dlopen from the run directory: command and status mapping, moves, limit switches, parameters.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/motors/nanotec.h"
#include "drivers/manipulator/core/motors/nanotec_library.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "tests/support/nanotec_sim.h"

namespace {

const std::string kLibraryPath = NanotecSimExports::LibraryPath();
constexpr int kPort = 4;
// SetUp wires one simulated motor at this port and address; a driver set to another address finds
// a controller only while the simulator creates them by itself.
constexpr int kAddress = 2;

// Sets what a configuration file would: the key LSEnabled is present.
class ConfiguredNanotec : public Nanotec {
 public:
  // StoreLSEnabled alone does not make WriteParameters touch the limit switch lock; this flag has
  // to be set as well.
  void MarkLSKeyPresent() { lsKeyPresent_ = true; }
};

// Drives the real driver class against a simulated controller behind the library's functions. The
// library is loaded once for the suite, while motor, driver and clock are new for each test. Tests
// look at three things: the driver's answers, the log of library calls, and the motor's state read
// past the driver.
class NanotecTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loading comes before SetUp builds a driver. The path is the simulator's own, so driver and
    // simulator controls have to meet in the same library.
    ASSERT_TRUE(NanotecLibrary::Instance().Load(kLibraryPath)) << NanotecLibrary::Instance().Error();
    sim_ = NanotecSimExports::Get();
    ASSERT_TRUE(sim_.Loaded());
  }

  void SetUp() override {
    // sim_ is shared by the whole suite, so silence, positions or limit switches left by one test
    // would otherwise reach the next.
    sim_.reset();
    sim_.addMotor(kPort, kAddress);
    driver_ = std::make_unique<ConfiguredNanotec>();
    driver_->SetCOM(kPort);
    driver_->SetAddress(kAddress);
    driver_->SetGroup(1);
    // Cleared last, so the calls made while the driver was created and addressed do not show up in
    // a test's first Calls().
    sim_.clearCallLog();
  }

  // Returns the library calls logged since the last clearing and clears the log again, so each use
  // opens a new window. A bare Calls() in a test discards what its preparation logged.
  std::vector<std::string> Calls() {
    // The null buffer only asks for the length. The extra byte leaves room for the terminator, at
    // which c_str() below ends the text.
    std::string text(static_cast<size_t>(sim_.callLog(nullptr, 0)) + 1, '\0');
    sim_.callLog(text.data(), static_cast<int32_t>(text.size()));
    std::vector<std::string> lines;
    std::istringstream in(text.c_str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    sim_.clearCallLog();
    return lines;
  }

  // "name h args..." for this driver's handle.
  std::string H(const std::string& name, const std::string& args = "") {
    // For handle 1, H("_SetSteps", "-600") gives "_SetSteps 1 -600". Without arguments no trailing
    // blank is added, as log lines are compared whole.
    return name + " " + std::to_string(driver_->Handle()) + (args.empty() ? "" : " " + args);
  }

  // Asks the simulator instead of the driver, so a test sees what the controller really holds,
  // without the driver's conversions.
  NanotecSimMotor Motor() {
    NanotecSimMotor m{};
    EXPECT_EQ(sim_.getMotor(kPort, kAddress, &m), 0);
    return m;
  }

  // Polls until the status is not 0 (moving), advancing the clock 100 ms a poll.
  int WaitForEndOfMove(int* position) {
    int status = 0, encoder = 0;
    // Time stands still unless a test advances it, so each poll moves the clock first. After 1000
    // polls, 100 s of fake time, the loop gives up and returns 0, which then fails the caller's
    // comparison with an end status.
    for (int i = 0; i < 1000; ++i) {
      clock_.Advance(100);
      EXPECT_EQ(driver_->ReadStatus(&status, position, &encoder), 0);
      if (status != 0) return status;
    }
    return status;
  }

  static NanotecSimExports sim_;
  // Members are destroyed in reverse order: the driver first, then the scope that installs the
  // clock, then the clock. Keep the driver last, so that its destructor still runs under the fake
  // clock.
  platform::FakeClock clock_;
  platform::ScopedClock scopedClock_{clock_};
  std::unique_ptr<ConfiguredNanotec> driver_;
};

NanotecSimExports NanotecTest::sim_;

TEST_F(NanotecTest, CommandMapping) {
  // One row is one driver call with the exact library calls it must cause, in order. An empty list
  // demands that the driver answers 0 without calling the library at all.
  struct Case {
    const char* name;
    std::function<int(Nanotec&)> call;
    std::vector<std::string> expected;  // with {h} for the handle
  };
  const std::string h = std::to_string(driver_->Handle());
  // The rows fix the conversions. Step mode 1000 goes out as 5, 300 as 1, and both 100 and 1200 as
  // 10. A window of 400 is cut to 250, and acceleration 1.0 becomes 55800. Letters travel as
  // character codes: 'B' is 66, and the 79 sent on enabling the switches is 'O', the letter read
  // back while they are disabled.
  const Case cases[] = {
      {"start", [](Nanotec& d) { return d.Start(); }, {"_Start " + h}},
      {"continuous start", [](Nanotec& d) { return d.StartContinuous(); }, {"_Start " + h}},
      {"plain stop", [](Nanotec& d) { return d.Stop(true); }, {"_Stop " + h + " 0"}},
      {"decelerating stop", [](Nanotec& d) { return d.Stop(false); }, {"_Stop " + h + " 0"}},
      {"step mode 1000", [](Nanotec& d) { return d.SetStepMode(1000); }, {"_SetStepMode " + h + " 5"}},
      {"step mode 300", [](Nanotec& d) { return d.SetStepMode(300); }, {"_SetStepMode " + h + " 1"}},
      {"step mode 100", [](Nanotec& d) { return d.SetStepMode(100); }, {"_SetStepMode " + h + " 10"}},
      {"step mode 1200", [](Nanotec& d) { return d.SetStepMode(1200); }, {"_SetStepMode " + h + " 10"}},
      {"window capped", [](Nanotec& d) { return d.SetWindowSize(400); }, {"_SetWindowSize " + h + " 250"}},
      {"direction 0 does nothing", [](Nanotec& d) { return d.SetDirection(0); }, {}},
      {"direction backward", [](Nanotec& d) { return d.SetDirection(-1); }, {"_SetDirection " + h + " 0"}},
      {"direction forward", [](Nanotec& d) { return d.SetDirection(1); }, {"_SetDirection " + h + " 1"}},
      {"acceleration 1.0",
       [](Nanotec& d) { return d.SetAcceleration(1.0); },
       {"_SetAcceleration " + h + " 55800"}},
      {"deceleration -11.7",
       [](Nanotec& d) { return d.SetDeceleration(-11.7); },
       {"_SetDeceleration " + h + " 0"}},
      {"speed", [](Nanotec& d) { return d.SetSpeed(1234); }, {"_SetSpeed " + h + " 1234"}},
      {"normal current",
       [](Nanotec& d) { return d.SetNormalCurrent(1.5); },
       {"_SetNormalCurrent " + h + " 1.5"}},
      {"motion current",
       [](Nanotec& d) { return d.SetMotionCurrent(2.5); },
       {"_SetMotionCurrent " + h + " 2.5"}},
      {"encoder position",
       [](Nanotec& d) { return d.SetEncoderPosition(77); },
       {"_SetMotorPosition " + h + " 77"}},
      {"disable switches",
       [](Nanotec& d) { return d.DisableLimitSwitches(); },
       {"_SetLimitSwitchBehavior " + h + " 2 32 1024 16384"}},
      {"enable switches",
       [](Nanotec& d) { return d.EnableLimitSwitches(); },
       {"_SetLimitSwitchBehavior " + h + " 2 32 1024 8192", "_UnLockLS " + h + " 79"}},
      {"behaviour stop",
       [](Nanotec& d) { return d.SetLimitSwitchBehavior(1); },
       {"_SetLimitSwitchBehavior " + h + " 2 32 1024 8192"}},
      {"behaviour slowly",
       [](Nanotec& d) { return d.SetLimitSwitchBehavior(2); },
       {"_SetLimitSwitchBehavior " + h + " 2 32 1024 4096"}},
      {"behaviour other",
       [](Nanotec& d) { return d.SetLimitSwitchBehavior(7); },
       {"_SetLimitSwitchBehavior " + h + " 2 32 1024 0"}},
      {"lock backward", [](Nanotec& d) { return d.LockLS('B'); }, {"_LockLS " + h + " 66"}},
      {"clear error", [](Nanotec& d) { return d.ClearError(); }, {"_ClearError " + h}},
      {"direction settings",
       [](Nanotec& d) { return d.SetDirectionSettings(5); },
       {"_SetDirectionSettings " + h + " 5", "_GetDirection " + h}},
  };
  // All rows use the same driver, so settings carry over from row to row, but Calls() empties the
  // log each time and a row is held only to its own calls.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(*driver_), 0);
    EXPECT_EQ(Calls(), c.expected);
  }
  EXPECT_EQ(driver_->TypeName(), "Nantoec");
  EXPECT_EQ(driver_->SpeedUnitText(), "Hz");
  int packed = 0;
  EXPECT_EQ(driver_->GetVersion(&packed), 0);
  // One byte for each part, from the top: 01, 00, 01, 07.
  EXPECT_EQ(packed, 0x01000107);  // 1, 0, major 1, minor 7
}

TEST_F(NanotecTest, ReadBacksMapped) {
  ASSERT_EQ(driver_->SetStepMode(1000), 0);
  int steps = 0;
  EXPECT_EQ(driver_->GetStepMode(&steps), 0);
  EXPECT_EQ(steps, 1000);
  ASSERT_EQ(driver_->SetAcceleration(1.0), 0);
  double a = 0;
  EXPECT_EQ(driver_->GetAcceleration(&a), 0);
  // The controller keeps a whole number, 55800 for 1.0, so the value converted back is only near
  // the one written.
  EXPECT_NEAR(a, 1.0, 1e-3);
  // Each value goes out through one conversion and comes back through its inverse: 1 is sent as
  // 8192 and 2 as 4096, and both must return as written.
  for (auto [behaviour, expected] : {std::pair{1, 1}, {2, 2}, {0, 0}}) {
    ASSERT_EQ(driver_->SetLimitSwitchBehavior(behaviour), 0);
    int read = -1;
    EXPECT_EQ(driver_->GetLimitSwitchBehavior(&read), 0);
    EXPECT_EQ(read, expected);
  }
  // Failed reads give the fixed values and answer 2.
  sim_.setSilent(kPort, kAddress, 1);
  // The variables start with values other than those expected after a failure, so an output the
  // driver left untouched would be noticed. Callers have to check the result: a step mode of 0 or
  // an encoder reported off may just mean that the read failed.
  double current = 0;
  int distance = 0;
  bool on = true;
  EXPECT_EQ(driver_->GetNormalCurrent(&current), 2);
  EXPECT_EQ(current, -1.0);
  EXPECT_EQ(driver_->GetAcceleration(&a), 2);
  EXPECT_EQ(a, -1.0);
  EXPECT_EQ(driver_->GetDistanceBLS(&distance), 2);
  EXPECT_EQ(distance, -1);
  EXPECT_EQ(driver_->GetEncoderState(&on), 2);
  EXPECT_FALSE(on);
  EXPECT_EQ(driver_->GetStepMode(&steps), 2);
  EXPECT_EQ(steps, 0);
}

TEST_F(NanotecTest, StatusMapping) {
  int status = -1, position = -1, encoder = -1;
  EXPECT_EQ(driver_->ReadStatus(&status, &position, &encoder), 0);
  EXPECT_EQ(status, NANOTEC_SIM_STATUS_READY);
  const std::string h = std::to_string(driver_->Handle());
  // A single ReadStatus costs four library calls, made in this order.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"_GetStatus " + h, "_GetPosition " + h, "_GetEncoder " + h,
                                               "_GetError 1"}));
  // A controller that does not answer: no communication, counters 0, result 2.
  ASSERT_EQ(driver_->SetMotorPosition(40), 0);
  // The position was set to 40 just before, so the 0 read now can only come from the failure. Once
  // the controller answers again, 40 is back.
  sim_.setSilent(kPort, kAddress, 1);
  EXPECT_EQ(driver_->ReadStatus(&status, &position, &encoder), 2);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(encoder, 0);
  // The failed read also replaces the stored status, so later callers of both getters see 4 as
  // well.
  EXPECT_EQ(driver_->GetLastStatus(), 4);
  EXPECT_EQ(driver_->GetRawStatus(), 4);
  sim_.setSilent(kPort, kAddress, 0);
  EXPECT_EQ(driver_->ReadStatus(&status, &position, &encoder), 0);
  EXPECT_EQ(position, 40);
  // An address where no controller is wired answers nothing; by default one appears there.
  sim_.setAutoCreate(0);
  // With automatic creation off, nothing is wired at address 9, and the driver reports this
  // exactly like a silent controller: result 2, status 4.
  driver_->SetAddress(9);
  EXPECT_EQ(driver_->ReadStatus(&status, &position, &encoder), 2);
  EXPECT_EQ(status, 4);
  sim_.setAutoCreate(1);
  EXPECT_EQ(driver_->ReadStatus(&status, &position, &encoder), 0);
  EXPECT_EQ(status, NANOTEC_SIM_STATUS_READY);
}

TEST_F(NanotecTest, MovesArriveAsRelativeMoves) {
  ASSERT_EQ(driver_->SetSpeed(2000), 0);
  // From position 0 a target and a relative count are the same number; only the second move,
  // started at 1000, tells them apart.
  ASSERT_EQ(driver_->SetSteps(1000), 0);
  ASSERT_EQ(driver_->Start(), 0);
  int position = 0;
  EXPECT_EQ(WaitForEndOfMove(&position), NANOTEC_SIM_STATUS_READY);
  EXPECT_EQ(position, 1000);
  // The next target is reached by the difference to where the motor is.
  Calls();
  ASSERT_EQ(driver_->SetSteps(400), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{H("_GetPosition"), H("_SetSteps", "-600")}));
  int target = 0;
  EXPECT_EQ(driver_->GetSteps(&target), 0);
  // GetSteps gives the relative count the controller holds, 400 - 1000 = -600, and not the target
  // passed to SetSteps.
  EXPECT_EQ(target, -600);
  ASSERT_EQ(driver_->Start(), 0);
  EXPECT_EQ(WaitForEndOfMove(&position), NANOTEC_SIM_STATUS_READY);
  EXPECT_EQ(position, 400);
  // A stop during a move reports the stop.
  ASSERT_EQ(driver_->SetSteps(100000), 0);
  ASSERT_EQ(driver_->Start(), 0);
  // 100 ms is far too short for 99600 steps at speed 2000, so the stop is sure to come on the way.
  clock_.Advance(100);
  ASSERT_EQ(driver_->Stop(true), 0);
  int status = 0, encoder = 0;
  EXPECT_EQ(driver_->ReadStatus(&status, &position, &encoder), 0);
  EXPECT_EQ(status, NANOTEC_SIM_STATUS_STOPPED);
  // Started again without a new target, the move goes on to where it was going, not the whole
  // relative count again from where it stopped.
  const int stoppedAt = position;
  Calls();
  ASSERT_EQ(driver_->Start(), 0);
  // An ordinary Start sends _Start alone. After a stop the driver first reads the position and
  // sends the rest: stopped at 500, say, it would send 99500.
  EXPECT_EQ(Calls(), (std::vector<std::string>{H("_GetPosition"), H("_SetSteps", std::to_string(100000 - stoppedAt)),
                                               H("_Start")}));
  EXPECT_EQ(WaitForEndOfMove(&position), NANOTEC_SIM_STATUS_READY);
  EXPECT_EQ(position, 100000);
}

// A resume that could not reach the controller keeps what was left of the stopped move for the
// next start: a 5000-step move stopped on its way still ends at 5000, not 5000 further on.
TEST_F(NanotecTest, AResumeThatFailedGoesOnWithWhatIsLeftNextTime) {
  ASSERT_EQ(driver_->SetSpeed(2000), 0);
  ASSERT_EQ(driver_->SetSteps(5000), 0);
  ASSERT_EQ(driver_->Start(), 0);
  // Half a second at speed 2000 cannot cover 5000 steps. The two assertions on the position below
  // make sure the motor stopped on its way, without which the test would prove nothing.
  clock_.Advance(500);
  ASSERT_EQ(driver_->Stop(true), 0);
  int position = 0, status = 0, encoder = 0;
  ASSERT_EQ(driver_->ReadStatus(&status, &position, &encoder), 0);
  ASSERT_GT(position, 0);
  ASSERT_LT(position, 5000);
  sim_.setSilent(kPort, kAddress, 1);
  EXPECT_EQ(driver_->Start(), 2);  // the position cannot be read: nothing is sent
  sim_.setSilent(kPort, kAddress, 0);
  Calls();
  // The failed start must not use up the memory of the stop. Had the motor stopped at 900, the
  // right count is 4100; a bare _Start would repeat the 5000 and end at 5900.
  ASSERT_EQ(driver_->Start(), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{H("_GetPosition"), H("_SetSteps", std::to_string(5000 - position)),
                                               H("_Start")}));
  EXPECT_EQ(WaitForEndOfMove(&position), NANOTEC_SIM_STATUS_READY);
  EXPECT_EQ(position, 5000);
}

TEST_F(NanotecTest, WithoutThePositionNoRelativeCountIsSent) {
  sim_.setSilent(kPort, kAddress, 1);
  Calls();
  // The count is target minus position, so without a position any count could send the motor to
  // the wrong place. The driver gives up after the read, and no _SetSteps may follow.
  EXPECT_EQ(driver_->SetSteps(500), 2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{H("_GetPosition")}));
}

TEST_F(NanotecTest, LimitSwitchesStopMoves) {
  // The switches sit at -300 and 500, so the target -1000 lies beyond the backward one and the
  // move has to end early.
  sim_.setLimitSwitches(kPort, kAddress, -300, 500);
  ASSERT_EQ(driver_->SetSpeed(1000), 0);
  ASSERT_EQ(driver_->SetSteps(-1000), 0);
  ASSERT_EQ(driver_->Start(), 0);
  int position = 0;
  EXPECT_EQ(WaitForEndOfMove(&position), NANOTEC_SIM_STATUS_BACKWARD_LS);
  EXPECT_EQ(position, -300);

  // A continuous move forward runs into the forward switch; leaving continuous mode turns the
  // direction the driver remembered on entering it.
  ASSERT_EQ(driver_->SetDirection(1), 0);
  Calls();
  // The first call sends mode 6 and reads the direction to remember it. The second sends the mode
  // again but does not read, so the direction remembered on entering is not replaced.
  driver_->SetMoveMode(true);
  driver_->SetMoveMode(true);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{H("_SetMoveMode", "6"), H("_GetDirection"), H("_SetMoveMode", "6")}));
  ASSERT_EQ(driver_->StartContinuous(), 0);
  EXPECT_EQ(WaitForEndOfMove(&position), NANOTEC_SIM_STATUS_FORWARD_LS);
  EXPECT_EQ(position, 500);
  Calls();
  // Mode 1 is sent first, then the opposite of the remembered direction: continuous mode was
  // entered with 1, so 0 goes out.
  driver_->SetMoveMode(false);
  EXPECT_EQ(Calls(), (std::vector<std::string>{H("_SetMoveMode", "1"), H("_SetDirection", "0")}));

  // With the switches locked the move goes past them.
  ASSERT_EQ(driver_->DisableLimitSwitches(), 0);
  int letter = 0;
  EXPECT_EQ(driver_->ReadLockedLS(&letter, true), 0);
  EXPECT_EQ(letter, 'O');
  // The way from 500 to -1000 leads over the backward switch at -300, which ended the first move.
  ASSERT_EQ(driver_->SetSteps(-1000), 0);
  ASSERT_EQ(driver_->Start(), 0);
  EXPECT_EQ(WaitForEndOfMove(&position), NANOTEC_SIM_STATUS_READY);
  EXPECT_EQ(position, -1000);
  ASSERT_EQ(driver_->EnableLimitSwitches(), 0);
  EXPECT_EQ(driver_->ReadLockedLS(&letter, true), 0);
  EXPECT_EQ(letter, 'N');
}

TEST_F(NanotecTest, BroadcastAddressKeepsTheHandleAside) {
  const int handle = driver_->Handle();
  // The value is wider than a byte: 0x1A3 is 419, and its low byte 0xA3 is the 163 that arrives in
  // the broadcast set-up below.
  driver_->SetMaskingFlag(0x1A3);
  Calls();
  // Group and masking flag are read through the old handle before 255 takes its place, then both
  // are written to 255, so the broadcast reaches the same group as the driver's own controller.
  driver_->SetAddress(255);
  EXPECT_EQ(driver_->Handle(), 255);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "_GetGroup " + std::to_string(handle), "_GetMaskingFlag " + std::to_string(handle),
                         "_SetAddress 255 255 0", "_SetGroup 255 1", "_SetMaskingFlag 255 163"}));
  EXPECT_EQ(driver_->GetAddress(), 255);
  // A broadcast start reaches the group.
  ASSERT_EQ(driver_->SetSpeed(1000), 2);  // reads and single writes have no one to answer
  EXPECT_EQ(driver_->Start(), 0);
  // Any single address ends the broadcast and brings back the handle kept aside, with the same
  // number as before.
  driver_->SetAddress(3);
  EXPECT_EQ(driver_->Handle(), handle);
  Calls();
  // Between two single addresses a change costs one library call; group and flag are not copied
  // again.
  driver_->SetAddress(kAddress);
  EXPECT_EQ(Calls(), (std::vector<std::string>{H("_SetAddress", "2 0")}));
}

TEST_F(NanotecTest, ParametersWrittenOnceAndCompared) {
  // Needed for the "Limit switch" entry below; without the key that parameter is left out.
  driver_->MarkLSKeyPresent();
  driver_->StoreDirectionSettings(3);
  driver_->StoreUseEncoder(true);
  driver_->StoreEncoderWindowSize(400);  // more than the controller holds
  driver_->StoreMotorStepsPerRev(300);   // held as 200
  driver_->StoreNormalCurrent(0.8);
  driver_->StoreMotionCurrent(1.6);
  driver_->StoreLSEnabled(false);
  driver_->StoreAcceleration(1.0);
  driver_->StoreDeceleration(2.5);
  driver_->StoreBehaviurLS(2);
  // Storing only sets what is wanted. The ten stored values all differ from the controller's, so
  // the text holds ten names, each followed by a blank.
  EXPECT_EQ(driver_->CompareParameters(),
            "DirectionSettings Encoder WindowSize Steps NormalCurrent MotionCurrent Limit switch "
            "Acceleration Deceleration "
            "Behaviour limit switch ");
  EXPECT_EQ(driver_->WriteParameters(), 0);
  const NanotecSimMotor m = Motor();
  EXPECT_EQ(m.directionSettings, 3);
  EXPECT_EQ(m.encoderOn, 1);
  // The controller cannot hold two of the wanted values as given: 400 arrives as 250 and 300 steps
  // as mode 1.
  EXPECT_EQ(m.windowSize, 250);
  EXPECT_EQ(m.stepMode, 1);
  EXPECT_EQ(m.normalCurrent, 0.8);
  EXPECT_EQ(m.motionCurrent, 1.6);
  EXPECT_EQ(m.lockedLS, 'O');
  EXPECT_EQ(m.acceleration, 55800);
  EXPECT_EQ(m.lsBehaviour, 0x1000);
  // The comparison has to use the values as the controller can hold them. Set against the wanted
  // 400, the 250 would differ for good and every write would send it again.
  EXPECT_EQ(driver_->CompareParameters(), "");
  // Nothing differs any more: a second write only reads.
  Calls();
  EXPECT_EQ(driver_->WriteParameters(), 0);
  // rfind from position 0 can match only at the very start, so npos means that the call is not one
  // of the _Set functions.
  for (const std::string& call : Calls()) EXPECT_EQ(call.rfind("_Set", 0), std::string::npos) << call;
  // A controller that stops answering fails no write: its reads fail first.
  sim_.setSilent(kPort, kAddress, 1);
  // A parameter that cannot be read counts as not different. An empty text therefore means either
  // that all is equal or that nothing answered.
  EXPECT_EQ(driver_->CompareParameters(), "");
}

TEST_F(NanotecTest, WithoutTheKeyTheLimitSwitchesStayAlone) {
  driver_->StoreLSEnabled(true);
  // Lock 'B' contradicts the stored wish for enabled switches, so a driver that ignored the
  // missing key would have a reason to change it.
  ASSERT_EQ(driver_->LockLS('B'), 0);
  Calls();
  driver_->WriteParameters();
  for (const std::string& call : Calls()) {
    // "LockLS" catches both _LockLS and _UnLockLS. The reading function _ReadLockedLS does not
    // contain it and needs the second search.
    EXPECT_EQ(call.find("LockLS"), std::string::npos) << call;
    EXPECT_EQ(call.find("LockedLS"), std::string::npos) << call;
  }
  EXPECT_EQ(Motor().lockedLS, 'B');
}

TEST_F(NanotecTest, ConcurrentCallersAreServed) {
  ASSERT_EQ(driver_->SetSpeed(5000), 0);
  // One thread only reads while the other sets targets, starts moves and advances the clock.
  // Positions then depend on thread timing, so only the results are checked, each of which must be
  // 0.
  std::thread poller([&] {
    int status = 0, position = 0, encoder = 0;
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(driver_->ReadStatus(&status, &position, &encoder), 0);
  });
  std::thread mover([&] {
    for (int i = 0; i < 200; ++i) {
      EXPECT_EQ(driver_->SetSteps(i % 2 ? 100 : -100), 0);
      EXPECT_EQ(driver_->Start(), 0);
      clock_.Advance(10);
    }
  });
  poller.join();
  mover.join();
  // With both threads joined the outcome is fixed again. The new target 0 replaces whatever was
  // left of the stopped move.
  ASSERT_EQ(driver_->Stop(true), 0);
  ASSERT_EQ(driver_->SetSteps(0), 0);
  ASSERT_EQ(driver_->Start(), 0);
  // Starts at 1, so the 0 expected at the end must come from a read.
  int position = 1;
  EXPECT_EQ(WaitForEndOfMove(&position), NANOTEC_SIM_STATUS_READY);
  EXPECT_EQ(position, 0);
}

TEST(NanotecWithoutLibrary, EveryCallFailsAsNoCommunication) {
  // Null is also what Bound() gives after a failed load, so this is the state of a driver whose
  // library could not be loaded.
  Nanotec driver(nullptr);
  int status = 0, position = 1, encoder = 1, packed = 0;
  EXPECT_EQ(driver.ReadStatus(&status, &position, &encoder), 2);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(driver.Start(), 2);
  EXPECT_EQ(driver.SetSteps(10), 2);
  EXPECT_EQ(driver.GetVersion(&packed), 0);
  // Only the leading 1 in the top byte remains; the version bytes are 0. The call still answers 0,
  // so its result does not tell that the library is absent.
  EXPECT_EQ(packed, 1 << 24);
  EXPECT_EQ(driver.WriteParameters(), 0);  // nothing could be read, so nothing was written

  // A separate object instead of the shared Instance(), so the failed load does not disturb the
  // library the other tests use.
  NanotecLibrary missing;
  EXPECT_FALSE(missing.Load("/nonexistent/NANOTEC.so"));
  EXPECT_FALSE(missing.Error().empty());
  EXPECT_EQ(missing.Bound(), nullptr);
}

// The library is bound by its functions alone: a vendor's build with every one of them loads
// without any interface version of ours; one that lacks some is refused, naming each.
TEST(NanotecLibraryContract, TakesEveryFunctionAndNamesTheMissingOnes) {
  const std::string vendor = ORVEX_BINARY_DIR "/tests/vendor_nanotec/";
  const std::string unrelated = ORVEX_BINARY_DIR "/tests/other_abi/OtherAbiPlugin.so";
  // One missing function is reported in the singular, several in the plural with commas between
  // the names. For the unrelated library only the beginning of the long message is given.
  const struct {
    std::string path;
    std::string error;  // "" when it loads
  } cases[] = {
      {vendor + "whole/NANOTEC.so", ""},
      {vendor + "lacking/NANOTEC.so",
       "Error loading: " + vendor + "lacking/NANOTEC.so (it lacks the function _ReadLockedLS)"},
      {unrelated, "Error loading: " + unrelated + " (it lacks the functions _CreateDriverNanotec, "
                                                  "_DeleteDriverNanotec, _SetCOM, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    NanotecLibrary library;
    EXPECT_EQ(library.Load(c.path), c.error.empty());
    // Compares no more characters than the expected text has. For "" this holds whatever the
    // message is, so the result of Load and the binding decide that row.
    EXPECT_EQ(library.Error().substr(0, c.error.size()), c.error);
    // A refused library leaves no binding at all, not one with some functions filled in.
    EXPECT_EQ(library.Bound() != nullptr, c.error.empty());
  }
  NanotecLibrary unrelatedLibrary;
  unrelatedLibrary.Load(unrelated);
  const std::string error = unrelatedLibrary.Error();
  // With the beginning checked above, this end of the list shows that the search goes on past the
  // first missing name up to the last.
  EXPECT_NE(error.find(", _SetMoveMode, _GetVersionDLL)"), std::string::npos) << error;
}

TEST_F(NanotecTest, FactoryMakesType1) {
  // CreateMotor can make only kinds that were registered before.
  Nanotec::RegisterDriver();
  FactorMotors factory;
  AnsiString error;
  std::unique_ptr<MotorDriver> driver(factory.CreateMotor(MotorDriver::kNanotec, &error));
  ASSERT_NE(driver, nullptr) << error;
  EXPECT_NE(dynamic_cast<Nanotec*>(driver.get()), nullptr);
  EXPECT_EQ(driver->TypeName(), "Nantoec");
  // Noted before the reset, which destroys the driver. The last logged call must then release this
  // very handle.
  const int handle = static_cast<Nanotec*>(driver.get())->Handle();
  driver.reset();
  EXPECT_EQ(Calls().back(), "_DeleteDriverNanotec " + std::to_string(handle));
  // Undoes the registration, which is kept outside the factory object and would otherwise outlast
  // this test.
  FactorMotors::RegisterDriver(MotorDriver::kNanotec, nullptr);
}

}  // namespace
