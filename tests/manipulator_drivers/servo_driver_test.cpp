// The Servo motor driver on the simulated PLC and its servo program: device map, status
// mapping, moves, limit switches, start spacing and parameters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/plc/plc_protocol.h"
#include "drivers/manipulator/core/motors/servo.h"
#include "framework/tzminifile.h"
#include "outside/plc/simulated_control.h"
#include "platform/clock.h"

namespace {

// Runs the Servo driver over a PLCProtocol into a simulated PLC, then checks either the devices on
// the PLC or what the driver reads back. Time is a fake clock, so spacing and moves cost no real
// waiting. Driver reads come from register blocks kept for 400 ms, so a test must advance the
// clock past that before a read shows an earlier write. Tests about single devices stop the PLC's
// servo program first; the move tests leave it running so that axis 3 really travels between its
// switches at -500 and 5000.
constexpr int kAxis = 3;

// Sets what a configuration file would: the key LSEnabled is present.
class ConfiguredServo : public Servo {
 public:
  using Servo::Servo;
  void MarkLSKeyPresent() { lsKeyPresent_ = true; }
};

class ServoTest : public ::testing::Test {
 protected:
  // The simulated PLC is installed before the protocol opens, so that the control behind the link
  // is the simulated one. Install returns the factory it replaces, which TearDown needs.
  void SetUp() override {
    previous_ = plcsim::Install(plc_);
    protocol_ = std::make_unique<PLCProtocol>();
    protocol_->SelectDriver(PLCProtocol::kQ03UDE);
    ASSERT_EQ(protocol_->Open(), 0);
    plc_->AddAxis(kAxis, -500, 5000);
    driver_ = std::make_unique<ConfiguredServo>(protocol_.get());
    driver_->SetAddress(kAxis);
  }
  // The driver holds a plain pointer to the protocol, so it goes first. The factory is put back
  // last, once nothing from this test uses the link.
  void TearDown() override {
    driver_.reset();
    protocol_.reset();
    PLCControl::SetFactory(previous_);
  }

  // A float fills two neighbouring 16-bit registers: FloatAt(1574) joins D1574 and D1575.
  double FloatAt(int n) { return PLCInterface::WordsToFloat(plc_->Register(n), plc_->Register(n + 1)); }

  // Polls until the status is not 0 (moving), 100 ms of the clock a poll.
  int WaitForEndOfMove(int* position) {
    int status = 0, encoder = 0;
    // At most 1000 polls, 100 s of fake time. A move that never ends returns 0, which fails the
    // caller's check instead of hanging the test.
    for (int i = 0; i < 1000; ++i) {
      clock_.Advance(100);
      EXPECT_EQ(driver_->ReadStatus(&status, position, &encoder), 0);
      if (status != 0) return status;
    }
    return status;
  }

  // Mode, speed and target are all written before the start. A failed ASSERT here leaves only this
  // helper; the calling test carries on.
  void MoveTo(int target, int speed) {
    ASSERT_EQ(driver_->SetServoMode(1), 0);
    ASSERT_EQ(driver_->SetSpeed(speed), 0);
    ASSERT_EQ(driver_->SetSteps(target), 0);
    ASSERT_EQ(driver_->Start(), 0);
    // Without this the first poll could still see the block from before the start, whose status is
    // not 0, and WaitForEndOfMove would take the move as finished at once.
    clock_.Advance(401);  // reads see the start after the next block refresh
  }

  // Declaration order matters: the scoped clock refers to clock_, and the driver to the protocol,
  // so each is declared after what it uses and destroyed before it.
  platform::FakeClock clock_;
  platform::ScopedClock scopedClock_{clock_};
  std::shared_ptr<plcsim::SimulatedPlc> plc_ = std::make_shared<plcsim::SimulatedPlc>();
  PLCControl::Factory previous_;
  std::unique_ptr<PLCProtocol> protocol_;
  std::unique_ptr<ConfiguredServo> driver_;
};

TEST(ServoDeviceMap, AxisThree) {
  struct Case {
    Servo::DeviceKind kind;
    int command;
    const char* device;
  };
  // Single relays and registers step by one per axis, floats by two. Axis 3 therefore has its
  // start relay at 100 + 2 = M102 and its mode at 1560 + 2 = D1562, but its target at 1570 + 2 * 2
  // = D1574.
  const Case cases[] = {
      {Servo::kRelay, Servo::kStartRelay, "M102"},
      {Servo::kRelay, Servo::kStopRelay, "M112"},
      {Servo::kRelay, Servo::kLimitSwitchRelay, "M152"},
      {Servo::kStatusArea, Servo::kServoMode, "D1562"},
      {Servo::kStatusArea, Servo::kTarget, "D1574"},
      {Servo::kStatusArea, Servo::kSpeed, "D1594"},
      {Servo::kStatusArea, Servo::kStatusWord, "D1612"},
      {Servo::kStatusArea, Servo::kPosition, "D1624"},
      {Servo::kStatusArea, Servo::kServoStatus, "D1642"},
      {Servo::kParameter, Servo::kAcceleration, "D102"},
      {Servo::kParameter, Servo::kDeceleration, "D112"},
      {Servo::kParameter, Servo::kServoParameter2, "D124"},
      {Servo::kParameter, Servo::kServoParameter4, "D144"},
      {Servo::kParameter, Servo::kGear, "D164"},
      {Servo::kParameter, Servo::kPulsesPerRevolution, "D184"},
  };
  for (const Case& c : cases) EXPECT_EQ(Servo::DeviceName(c.kind, c.command, kAxis), c.device);
}

TEST(ServoStatusMap, Words) {
  struct Case {
    int word;
    bool ready;
    int status;
  };
  // Several words check precedence. A PLC that is not ready gives 4 even with the moving bit set
  // (0x0001, false); 0x0003 gives the stop's 72 over moving; 0x0900 gives 162, although 0x0800
  // alone gives 2.
  const Case cases[] = {
      {0x0001, true, 0},   {0x0003, true, 72},  {0x0081, true, 0},   {0x0480, true, 174}, {0x0000, false, 4},
      {0x0000, true, 1},   {0x0004, true, 102}, {0x0008, true, 98},  {0x0800, true, 2},   {0x0900, true, 162},
      {0x0200, true, 161}, {0x4000, true, 163}, {0x0040, true, 175}, {0x0001, false, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(Servo::MapStatus(c.word, c.ready), c.status) << std::hex << c.word;
}

TEST_F(ServoTest, CommandsReachTheirDevices) {
  // With the servo program stopped, the checks see what the driver wrote, not what the program
  // made of it.
  plc_->SetProgramRunning(false);
  struct Case {
    const char* name;
    std::function<int(Servo&)> call;
    std::function<bool()> check;
  };
  // The cases run in order on one driver and one PLC. "servo off" and "switches off" mean
  // something only because the case before each has set the relay. Acceleration and deceleration
  // drop their fraction towards zero: 12.7 is stored as 12, and -3.9 as -3, which is 0xFFFD in a
  // 16-bit register.
  const Case cases[] = {
      {"plain stop", [](Servo& d) { return d.Stop(true); }, [&] { return plc_->Relay(112); }},
      {"clear error", [](Servo& d) { return d.ClearError(); }, [&] { return plc_->Relay(122); }},
      {"rotary", [](Servo& d) { return d.SetServoBit3(true); }, [&] { return plc_->Relay(132); }},
      {"servo on", [](Servo& d) { return d.SetNormalCurrent(0.5); }, [&] { return plc_->Relay(142); }},
      {"servo off", [](Servo& d) { return d.SetNormalCurrent(0); }, [&] { return !plc_->Relay(142); }},
      {"switches on", [](Servo& d) { return d.EnableLimitSwitches(); }, [&] { return plc_->Relay(152); }},
      {"switches off", [](Servo& d) { return d.DisableLimitSwitches(); }, [&] { return !plc_->Relay(152); }},
      {"servo mode", [](Servo& d) { return d.SetServoMode(4); }, [&] { return plc_->Register(1562) == 4; }},
      {"target", [](Servo& d) { return d.SetSteps(-1234); }, [&] { return FloatAt(1574) == -1234.0; }},
      {"speed", [](Servo& d) { return d.SetSpeed(250000); }, [&] { return FloatAt(1594) == 250000.0; }},
      {"acceleration", [](Servo& d) { return d.SetAcceleration(12.7); },
       [&] { return plc_->Register(102) == 12; }},
      {"deceleration", [](Servo& d) { return d.SetDeceleration(-3.9); },
       [&] { return plc_->Register(112) == 0xFFFD; }},
      {"parameter 2", [](Servo& d) { return d.SetServoParameter2(300); },
       [&] { return FloatAt(124) == 300.0; }},
      {"parameter 4", [](Servo& d) { return d.SetServoParameter4(400); },
       [&] { return FloatAt(144) == 400.0; }},
      {"gear", [](Servo& d) { return d.SetGear(2.5); }, [&] { return FloatAt(164) == 2.5; }},
      {"pulses", [](Servo& d) { return d.SetStepMode(8000); }, [&] { return FloatAt(184) == 8000.0; }},
      {"position", [](Servo& d) { return d.SetMotorPosition(777); },
       [&] { return FloatAt(1624) == 777.0 && !plc_->Relay(162); }},
      {"start", [](Servo& d) { return d.Start(); }, [&] { return plc_->Relay(102); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(*driver_), 0);
    EXPECT_TRUE(c.check());
  }
  EXPECT_EQ(driver_->StoredGear(), 2.5);
  EXPECT_EQ(driver_->SetEncoderPosition(5), 0);
  EXPECT_EQ(driver_->TypeName(), "Servo");
  EXPECT_EQ(driver_->SpeedUnitText(), "ms");

  // Without an axis number in 1..10 nothing is sent.
  driver_->SetAddress(11);
  // An unchanged count at the end shows that the calls were refused before reaching the link, not
  // failed by the PLC.
  const int before = plc_->Transactions();
  EXPECT_EQ(driver_->Stop(true), 1);
  EXPECT_EQ(driver_->SetSteps(5), 1);
  EXPECT_EQ(driver_->Start(), 1);
  int status = 0, position = 0, encoder = 0;
  EXPECT_EQ(driver_->ReadStatus(&status, &position, &encoder), 1);
  // The status is filled in even though the call fails, so a caller that looks only at it sees 4
  // as well.
  EXPECT_EQ(status, 4);
  EXPECT_EQ(plc_->Transactions(), before);
}

TEST_F(ServoTest, FX3USpeedLimitAndModeRelay) {
  protocol_->SelectDriver(PLCProtocol::kFX3U);
  ASSERT_EQ(protocol_->Open(), 0);
  plc_->SetProgramRunning(false);
  // The FX3U takes speeds below 200000 only, and a refused one leaves the register as it was. The
  // Q03UDE accepts 250000 in the commands test.
  EXPECT_EQ(driver_->SetSpeed(200000), 1);
  EXPECT_EQ(FloatAt(1594), 0.0);
  EXPECT_EQ(driver_->SetSpeed(199999), 0);
  EXPECT_EQ(FloatAt(1594), 199999.0);
  // Set beforehand, so that Start has to clear it; StartContinuous then has to set it again and
  // put mode 3 in D1562.
  plc_->SetRelay(8338, true);
  EXPECT_EQ(driver_->Start(), 0);
  EXPECT_FALSE(plc_->Relay(8338));
  EXPECT_EQ(driver_->StartContinuous(), 0);
  EXPECT_TRUE(plc_->Relay(8338));
  EXPECT_EQ(plc_->Register(1562), 3);
  // Calibration requests depend on the PLC kind.
  EXPECT_EQ(driver_->CalibrationRequest(1), 2);
  EXPECT_EQ(driver_->CalibrationRequest(2), 6);
  EXPECT_EQ(driver_->CalibrationRequest(3), 7);
  EXPECT_EQ(driver_->CalibrationRequest(4), 0);
  // The same driver object answers by the kind now selected: request 1 turns from 2 into 3, and
  // request 2 from 6 into 5.
  protocol_->SelectDriver(PLCProtocol::kQ03UDE);
  EXPECT_EQ(driver_->CalibrationRequest(1), 3);
  EXPECT_EQ(driver_->CalibrationRequest(2), 5);
  EXPECT_TRUE(driver_->IsEthernetPLC());
}

TEST_F(ServoTest, StartsAreSpacedBy1500Ms) {
  plc_->SetProgramRunning(false);
  ASSERT_EQ(driver_->Start(), 0);
  const uint64_t first = platform::TickCount64();
  clock_.Advance(200);
  // Cleared so that the relay seen below can only come from the second start.
  plc_->SetRelay(102, false);
  ASSERT_EQ(driver_->Start(), 0);
  EXPECT_TRUE(plc_->Relay(102));
  // The spacing counts from the first start. With 200 ms already gone, the second waits about 1300
  // ms more; a full wait of 1500 ms from the second call would end at 1700 and fail the upper
  // bound.
  EXPECT_GE(platform::TickCount64() - first, 1500u);
  EXPECT_LT(platform::TickCount64() - first, 1700u);
}

TEST_F(ServoTest, ReadBacksFromTheCachedBlocks) {
  plc_->SetProgramRunning(false);
  plc_->SetRegister(1654, 0x0203);
  plc_->SetRegister(1612, 0xB800);
  plc_->SetRegister(1642, 0);
  // The low word comes first: 0x5678 in D1655 and 0x1234 in D1656 read back as 0x12345678.
  plc_->SetRegister(1655, 0x5678);
  plc_->SetRegister(1656, 0x1234);
  plc_->SetRegister(1650, 1 << (kAxis - 1));
  int packed = 0, flags = 0, status = 0, position = 0, encoder = 0;
  EXPECT_EQ(driver_->GetVersion(&packed), 0);
  // The version word goes below a fixed 1 << 24: 16777216 + 0x0203 (515) = 16777731. Without a PLC
  // only the 1 << 24 remains, as checked further down.
  EXPECT_EQ(packed, 16777731);
  EXPECT_EQ(driver_->ReadLimitSwitchState(&flags), 0);
  EXPECT_EQ(flags, 5);
  EXPECT_EQ(driver_->ReadStatus(&status, &position, &encoder), 0);
  // The 0x0800 bit within 0xB800 gives status 2, as in the status map.
  EXPECT_EQ(status, 2);
  EXPECT_EQ(driver_->GetRawStatus(), 0xB800);
  EXPECT_EQ(driver_->ReadServoStatus(), 2);
  EXPECT_EQ(driver_->ReadServoValue32(), 0x12345678);
  Servo noPlc(nullptr);
  EXPECT_EQ(noPlc.GetVersion(&packed), 1);
  EXPECT_EQ(packed, 1 << 24);
  EXPECT_EQ(noPlc.ReadServoValue32(), -1);
  EXPECT_EQ(noPlc.GetPLCDriverType(), -1);
}

TEST_F(ServoTest, MovesArriveAndStopAtLimitSwitches) {
  ASSERT_EQ(driver_->SetNormalCurrent(1.0), 0);
  MoveTo(2000, 1000);
  int position = 0;
  EXPECT_EQ(WaitForEndOfMove(&position), 1);
  EXPECT_EQ(position, 2000);
  double normal = 0;
  EXPECT_EQ(driver_->GetNormalCurrent(&normal), 0);
  EXPECT_EQ(normal, 1.0);

  // With the limit switches on, a move past the forward switch stops on it.
  ASSERT_EQ(driver_->EnableLimitSwitches(), 0);
  MoveTo(8000, 2000);
  EXPECT_EQ(WaitForEndOfMove(&position), 102);
  EXPECT_EQ(position, 5000);
  int letter = 0;
  EXPECT_EQ(driver_->ReadLockedLS(&letter, true), 0);
  EXPECT_EQ(letter, 'N');

  // A continuous move backward (direction -1) ends on the backward switch.
  ASSERT_EQ(driver_->SetSpeed(-3000), 0);
  // SetDirection works from the speed it reads, so the block must be refreshed after SetSpeed, and
  // once more before GetSpeed can show the result.
  clock_.Advance(500);
  EXPECT_EQ(driver_->SetDirection(-1), 0);
  clock_.Advance(500);
  int speed = 0;
  EXPECT_EQ(driver_->GetSpeed(&speed), 0);
  EXPECT_EQ(speed, -3000);  // the direction gives the sign, whatever the sign before
  ASSERT_EQ(driver_->StartContinuous(), 0);
  clock_.Advance(401);
  EXPECT_EQ(WaitForEndOfMove(&position), 98);
  EXPECT_EQ(position, -500);

  // A plain stop during a move reports the stop; a redefined position is taken over.
  MoveTo(3000, 1000);
  clock_.Advance(200);
  ASSERT_EQ(driver_->Stop(true), 0);
  EXPECT_EQ(WaitForEndOfMove(&position), 72);
  ASSERT_EQ(driver_->SetMotorPosition(100), 0);
  EXPECT_EQ(plc_->AxisPosition(kAxis), 100.0);

  // Lost PLC: no communication.
  plc_->SetFailing(true);
  // Lets the kept blocks expire; a poll within their 400 ms could be answered without touching the
  // failing PLC.
  clock_.Advance(500);
  int status = 0, encoder = 0;
  EXPECT_EQ(driver_->ReadStatus(&status, &position, &encoder), 3);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(driver_->DisableLimitSwitches(), 3);
}

TEST_F(ServoTest, PollsOfManyAxesShareTheBlockReads) {
  plc_->AddAxis(4, -500, 5000);
  ConfiguredServo other(protocol_.get());
  other.SetAddress(4);
  int status = 0, position = 0, encoder = 0;
  // A first poll after construction waits for the position to settle (last status 0).
  ASSERT_EQ(driver_->ReadStatus(&status, &position, &encoder), 0);
  ASSERT_EQ(other.ReadStatus(&status, &position, &encoder), 0);
  // Both axes must stand idle before the count is taken, since the threads below expect status 1
  // on each poll.
  ASSERT_EQ(status, 1);
  const int before = plc_->Transactions();
  auto poll = [](Servo* servo) {
    int s = 0, p = 0, e = 0, flags = 0, letter = 0;
    // Two threads make 500 rounds of three reads each, 3000 reads in all. The fake clock stands
    // still meanwhile, so the blocks cannot expire however slowly the threads run.
    for (int i = 0; i < 500; ++i) {
      EXPECT_EQ(servo->ReadStatus(&s, &p, &e), 0);
      EXPECT_EQ(s, 1);
      EXPECT_EQ(servo->ReadLimitSwitchState(&flags), 0);
      EXPECT_EQ(servo->ReadLockedLS(&letter, true), 0);
    }
  };
  std::thread first(poll, driver_.get());
  std::thread second(poll, &other);
  first.join();
  second.join();
  EXPECT_EQ(plc_->Transactions(), before);  // all within the 400 ms of the last refresh
  clock_.Advance(401);
  ASSERT_EQ(other.ReadStatus(&status, &position, &encoder), 0);
  // Once the blocks are too old, one status read costs exactly one transaction.
  EXPECT_EQ(plc_->Transactions(), before + 1);
}

TEST_F(ServoTest, ParametersWrittenAndCompared) {
  driver_->MarkLSKeyPresent();
  // The Store calls change only the driver's own values. The PLC still differs, which is why the
  // comparison below names five parameters.
  driver_->StoreLSEnabled(true);
  driver_->StoreMotorStepsPerRev(8000);
  driver_->StoreNormalCurrent(2.0);
  driver_->StoreAcceleration(25.5);
  driver_->StoreDeceleration(12.0);
  clock_.Advance(500);
  EXPECT_EQ(driver_->CompareParameters(), "Pulses SON Limit switch Acceleration Deceleration ");
  EXPECT_EQ(driver_->WriteParameters(), 0);
  EXPECT_EQ(FloatAt(184), 8000.0);
  EXPECT_TRUE(plc_->Relay(142));
  EXPECT_TRUE(plc_->Relay(152));
  EXPECT_EQ(plc_->Register(102), 25);
  EXPECT_EQ(plc_->Register(112), 12);
  clock_.Advance(500);  // the blocks show the writes after their next refresh
  // The stored 25.5 now counts as equal to the 25 in D102, so the comparison must allow for the
  // fraction lost in writing.
  EXPECT_EQ(driver_->CompareParameters(), "");
  EXPECT_EQ(driver_->WriteParameters(), 0);
}

TEST_F(ServoTest, SettingsSelectTheActivePlc) {
  // The process id keeps test processes running side by side out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("orvex-servo-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "manip.zcf").string();
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // LoadSettings opens it.
  std::ofstream(path) << "[Axis0]\nPLCDriverType=2\nGear=2\nMotorStepsPerRev=1000\n";
  EXPECT_EQ(driver_->LoadSettings(path, "Axis0"), 0);
  EXPECT_EQ(protocol_->GetDriverType(), 2);
  EXPECT_TRUE(protocol_->IsFX3UActive());
  EXPECT_EQ(driver_->StoredGear(), 2.0);
  EXPECT_EQ(driver_->StoredMotorStepsPerRev(), 1000);
  // Switched on the protocol, behind the driver's back: SaveSettings must store the type now
  // active, 0, not the 2 it loaded.
  protocol_->SelectDriver(PLCProtocol::kQnCPU);
  {
    TZMIniFile ini(path);
    driver_->SaveSettings(ini, "Axis1");
  }
  {
    TZMIniFile ini(path);
    // The default of -7 tells a missing key from a stored 0.
    EXPECT_EQ(ini.ReadInteger("Axis1", "PLCDriverType", -7), 0);
  }
  EXPECT_EQ(driver_->LoadSettings((dir / "missing.zcf").string(), "Axis0"), 1);
  std::filesystem::remove_all(dir);

  // Port changes reopen a serial PLC; the Ethernet one has no port.
  EXPECT_EQ(driver_->ChangePort(7), 0);
  EXPECT_EQ(driver_->GetCOM(), 7);
  protocol_->SelectDriver(PLCProtocol::kQ03UDE);
  EXPECT_EQ(driver_->ChangePort(7), -1);
  driver_->SetIPAddress("10.9.8.7");
  EXPECT_EQ(driver_->GetIPAddress(), "10.9.8.7");
}

TEST_F(ServoTest, FactoryMakesType2OnTheSharedProtocol) {
  Servo::RegisterDriver();
  FactorMotors factory;
  AnsiString error;
  std::unique_ptr<MotorDriver> driver(factory.CreateMotor(MotorDriver::kServo, &error));
  ASSERT_NE(driver, nullptr) << error;
  EXPECT_EQ(driver->TypeName(), "Servo");
  // The factory's driver works on the process-wide protocol, not on the fixture's protocol_, so
  // the type is compared with GetInstance().
  EXPECT_EQ(static_cast<Servo*>(driver.get())->GetPLCDriverType(),
            PLCProtocol::GetInstance()->GetDriverType());
  driver->SetPLCDriverType(1);
  EXPECT_EQ(PLCProtocol::GetInstance()->GetDriverType(), 1);
  // The registration is shared by the whole process, so the entry is replaced with null before
  // other tests run.
  FactorMotors::RegisterDriver(MotorDriver::kServo, nullptr);
}

}  // namespace
