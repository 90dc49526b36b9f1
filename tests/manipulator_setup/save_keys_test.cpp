// A save writes every setting the loader reads, so what was shown is what loads: a table of every
// axis and manipulator setting, read back after a minimal file is loaded, saved into a new file and
// loaded again, and after every setting is changed, saved and loaded again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/axis_codes.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/motors/qsd.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "platform/dialog_service.h"
#include "ui_test_support.h"

namespace {

// Checks that settings survive a save and a reload. Two tables pair a getter, which renders a
// value as text, with a setter that gives a new value; one table works on an axis, the other on
// the manipulator. A fixture loads a file into a fresh manipulator, flattens both tables into an
// ordered list of name and text, saves, loads the result into a second manipulator and compares
// the lists by index. The test runs this round trip twice: first on what a minimal file leaves,
// then after the setters have run. Numbers are rendered with 17 significant digits, enough to tell
// any two different finite doubles apart.
std::string Text(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

// One setting: how to read it and how to give it a value no default has.
struct Setting {
  // Labels the row in failure messages. The test also compares it with "MotorDriverType" to find
  // the row whose value it leaves alone, so renaming that row means changing the test too.
  const char* name;
  std::function<std::string(Axis&)> get;
  // Must give a value different from the one the axis holds when the row's turn comes, or the
  // test's before and after check fails.
  std::function<void(Axis&)> set;
};

// Builds a row from a pointer to a getter that takes no arguments. The result goes through double,
// so int, bool and enum getters share one path: true reads back as "1". Text settings, and getters
// that need an argument or go through the driver, can't use it and are written out as plain rows.
template <typename Get>
Setting Value(const char* name, Get get, std::function<void(Axis&)> set) {
  return {name, [get](Axis& a) { return Text(static_cast<double>((a.*get)())); }, std::move(set)};
}

// The axis must already have a motor driver, since the pointer is dereferenced without a check.
// The rows for time-out, address, group and port depend on this.
MotorDriver& Driver(Axis& a) { return *a.GetMotorDriver(); }

// Rows are applied from top to bottom to the same axis, so order matters when one setting bounds
// another. The limits come first and the later values lie inside them: Velocity 0.5 is between
// 0.05 and 12, Acceleration 0.25 between 0.2 and 30. A new row should also avoid the values in the
// test's minimal file, such as Gear 1 or Velocity 10.
std::vector<Setting> AxisSettings() {
  return {
      Value("MinPosition", &Axis::GetMinPosition, [](Axis& a) { a.SetMinPosition(-7.5); }),
      Value("MaxPosition", &Axis::GetMaxPosition, [](Axis& a) { a.SetMaxPosition(42.25); }),
      Value("MinAcceleration", &Axis::GetMinAcceleration, [](Axis& a) { a.SetMinAcceleration(0.2); }),
      Value("MaxAcceleration", &Axis::GetMaxAcceleration, [](Axis& a) { a.SetMaxAcceleration(30); }),
      Value("MinDeceleration", &Axis::GetMinDeceleration, [](Axis& a) { a.SetMinDeceleration(0.3); }),
      Value("MaxDeceleration", &Axis::GetMaxDeceleration, [](Axis& a) { a.SetMaxDeceleration(31); }),
      Value("MinVelocity", &Axis::GetMinVelocity, [](Axis& a) { a.SetMinVelocity(0.05); }),
      Value("MaxVelocity", &Axis::GetMaxVelocity, [](Axis& a) { a.SetMaxVelocity(12); }),
      Value("Gear", &Axis::GetGear, [](Axis& a) { a.SetGear(2.5); }),
      Value("CalibrationVelocity", &Axis::GetCalibrationVelocity, [](Axis& a) { a.SetCalibrationVelocity(3); }),
      Value("BLSDistance", &Axis::GetBLSDistance, [](Axis& a) { a.SetBLSDistance(0.5); }),
      Value("FLSDistance", &Axis::GetFLSDistance, [](Axis& a) { a.SetFLSDistance(0.75); }),
      Value("FVelocityLS", &Axis::GetFVelocityLS, [](Axis& a) { a.SetFVelocityLS(1.5); }),
      {"Description", [](Axis& a) { return a.GetDescription(); }, [](Axis& a) { a.SetDescription("Stage"); }},
      Value("EncoderGearFactor", &Axis::GetEncoderGearFactor, [](Axis& a) { a.SetEncoderGearFactor(1.25); }),
      Value("EncoderWindowSize", &Axis::GetEncoderWindowSize, [](Axis& a) { a.SetEncoderWindowSize(0.25); }),
      Value("EncoderDenominator", &Axis::GetEncoderDenominator, [](Axis& a) { a.SetEncoderDenominator(3); }),
      Value("EncoderNumerator", &Axis::GetEncoderNumerator, [](Axis& a) { a.SetEncoderNumerator(2); }),
      Value("Velocity", &Axis::GetVelocity, [](Axis& a) { a.SetVelocity(0.5); }),
      Value("Acceleration", &Axis::GetAcceleration, [](Axis& a) { a.SetAcceleration(0.25, false); }),
      Value("Deceleration", &Axis::GetDeceleration, [](Axis& a) { a.SetDeceleration(0.5, false); }),
      Value("DistanceFromRefPoint", &Axis::GetDistanceFromRefPoint, [](Axis& a) { a.SetDistanceFromRefPointValue(1.25); }),
      Value("Calibrated", &Axis::IsCalibrated, [](Axis& a) { a.SetCalibratedFlag(true); }),
      Value("VelocityCalibDrive", &Axis::GetVelocityCalibDrive, [](Axis& a) { a.SetVelocityCalibDrive(0.7); }),
      Value("BLSCalibration", &Axis::GetBLSCalibration, [](Axis& a) { a.SetBLSCalibration(150); }),
      Value("LSEnabled", &Axis::GetLSEnabled, [](Axis& a) { a.SetLSEnabled(false); }),
      Value("CounterSize", &Axis::GetCounterSize, [](Axis& a) { a.SetCounterSize(1000000); }),
      Value("FlagStopDcc", &Axis::GetFlagStopDcc, [](Axis& a) { a.SetFlagStopDcc(false); }),
      Value("DirectionConst", &Axis::GetDirectionConst, [](Axis& a) { a.SetDirectionConst(false); }),
      Value("UserConfigCalib", &Axis::GetUserConfigCalib, [](Axis& a) { a.SetUserConfigCalib(true); }),
      Value("FactorDependency", &Axis::GetFactorDependency, [](Axis& a) { a.SetFactorDependency(0.25); }),
      Value("ClearAfterDistance", &Axis::GetClearAfterDistance, [](Axis& a) { a.SetClearAfterDistance(true); }),
      Value("BacklashControlName", &Axis::GetBacklashType, [](Axis& a) { a.SetBacklashType(kBacklashForward); }),
      Value("BacklashContinousDo", &Axis::GetBacklashContinousDo, [](Axis& a) { a.SetBacklashContinousDo(true); }),
      {"Forward backlash", [](Axis& a) { return Text(a.GetBacklashDistance(kBacklashForward)); },
       [](Axis& a) { a.SetBacklashDistance(kBacklashForward, 0.1); }},
      {"Backward backlash", [](Axis& a) { return Text(a.GetBacklashDistance(kBacklashBackward)); },
       [](Axis& a) { a.SetBacklashDistance(kBacklashBackward, 0.2); }},
      Value("FlagSufixLS", &Axis::GetFlagSufixLS, [](Axis& a) { a.SetFlagSufixLS(false); }),
      Value("FlagAllowConfigCalib", &Axis::GetFlagAllowConfigCalib, [](Axis& a) { a.SetFlagAllowConfigCalib(true); }),
      Value("FlagInformMove", &Axis::GetFlagInformMove, [](Axis& a) { a.SetFlagInformMove(true); }),
      Value("MotionCurrent", &Axis::GetMotionCurrent, [](Axis& a) { a.SetMotionCurrent(0.8); }),
      Value("NormalCurrent", &Axis::GetNormalCurrent, [](Axis& a) { a.SetNormalCurrent(0.4); }),
      Value("DirectionSettings", &Axis::GetDirectionSettings, [](Axis& a) { a.SetDirectionSettings(5); }),
      Value("UseEncoder", &Axis::GetUseEncoder, [](Axis& a) { a.SetUseEncoder(true); }),
      Value("ShorterRoad", &Axis::GetShorterRoad, [](Axis& a) { a.SetShorterRoad(true); }),
      Value("BehaviurLS", &Axis::GetBehaviurLS, [](Axis& a) { a.SetBehaviurLS(2); }),
      Value("CurrentNormalMax", &Axis::GetCurrentNormalMax, [](Axis& a) { a.SetCurrentNormalMax(1.5); }),
      Value("CurrentMotionMax", &Axis::GetCurrentMotionMax, [](Axis& a) { a.SetCurrentMotionMax(1.75); }),
      Value("DeltaRange", &Axis::GetDeltaRange, [](Axis& a) { a.SetDeltaRange(0.125); }),
      Value("EnableControlRange", &Axis::GetEnableControlRange, [](Axis& a) { a.SetEnableControlRange(true); }),
      Value("VisualAutoCalibration", &Axis::GetVisualAutoCalibration, [](Axis& a) { a.SetVisualAutoCalibration(true); }),
      Value("calibration type", &Axis::GetCalibrationType, [](Axis& a) { a.SetCalibrationType(kCalibrationBase); }),
      {"dock positions",
       [](Axis& a) {
         // The four positions become one text, so a single wrong slot makes the row differ. The
         // space keeps neighbours apart: without it 1 and 12 would read the same as 11 and 2.
         std::string all;
         for (int i = 0; i < 4; ++i) all += Text(a.GetDockPosition(i)) + " ";
         return all;
       },
       [](Axis& a) {
         // Gives 1.5, 2.5, 3.5 and 4.5, a different value per slot, so two slots swapped in the
         // file would show up.
         for (int i = 0; i < 4; ++i) a.SetDockPosition(i, 1.5 + i);
       }},
      Value("MotorStepsPerRev", &Axis::GetMotorStepsPerRev, [](Axis& a) { a.SetMotorStepsPerRev(800); }),
      Value("MotorDriverType", &Axis::GetMotorDriverType, [](Axis&) {}),
      {"ProtocolTimeOut", [](Axis& a) { return Text(Driver(a).GetSerialProtocol()->GetProtocolTimeOut()); },
       [](Axis& a) { Driver(a).GetSerialProtocol()->SetProtocolTimeOut(300); }},
      {"MotorDeviceAddress", [](Axis& a) { return Text(Driver(a).GetAddress()); }, [](Axis& a) { Driver(a).SetAddress(7); }},
      {"MotorLogicalGroup", [](Axis& a) { return Text(Driver(a).GetGroup()); }, [](Axis& a) { Driver(a).SetGroup(3); }},
      {"AxisPortNo", [](Axis& a) { return Text(Driver(a).GetCOM()); }, [](Axis& a) { Driver(a).SetCOM(9); }},
      Value("ZalarTypeAxis", &Axis::GetZalarTypeAxis, [](Axis& a) { a.SetZalarTypeAxis(4); }),
      Value("RotationCCW", &Axis::GetRotationCCW, [](Axis& a) { a.SetRotationCCW(true); }),
      Value("DiscalibratedFlag", &Axis::GetDiscalibratedFlag, [](Axis& a) { a.SetDiscalibratedFlag(true); }),
      Value("ErrorOutsideRange", &Axis::GetErrorOutsideRange, [](Axis& a) { a.SetErrorOutsideRange(true); }),
      {"MessageBeforeMove", [](Axis& a) { return a.GetMessageBeforeMove(); },
       [](Axis& a) { a.SetMessageBeforeMove("Is the sample clear?"); }},
  };
}

// The same idea as the axis row, with getters and setters that take the manipulator.
struct ManipulatorSetting {
  const char* name;
  std::function<std::string(Manipulator&)> get;
  std::function<void(Manipulator&)> set;
};

// Text settings are compared as they are, numbers and flags through Text. The two compensation
// names, X and R, are the names of the axes in the test's minimal file.
std::vector<ManipulatorSetting> ManipulatorSettings() {
  return {
      {"ApplicationName", [](Manipulator& m) { return m.GetApplicationName(); },
       [](Manipulator& m) { m.SetApplicationName("Beamline 4"); }},
      {"PortTCP", [](Manipulator& m) { return Text(m.GetPortTCP()); }, [](Manipulator& m) { m.SetPortTCP(6123); }},
      {"CenterSamplePosX", [](Manipulator& m) { return Text(m.GetCenterSamplePosX()); },
       [](Manipulator& m) { m.SetCenterSamplePosX(1.5); }},
      {"CenterSamplePosY", [](Manipulator& m) { return Text(m.GetCenterSamplePosY()); },
       [](Manipulator& m) { m.SetCenterSamplePosY(-2.5); }},
      {"IsModeCompensation", [](Manipulator& m) { return Text(m.GetModeCompensation()); },
       [](Manipulator& m) { m.SetModeCompensation(true); }},
      {"CompensationXName", [](Manipulator& m) { return m.GetCompensationXName(); },
       [](Manipulator& m) { m.SetCompensationXName("X"); }},
      {"CompensationTetaName", [](Manipulator& m) { return m.GetCompensationTetaName(); },
       [](Manipulator& m) { m.SetCompensationTetaName("R"); }},
  };
}

class SaveKeys : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the driver is registered before any
  // configuration is loaded.
  static void SetUpTestSuite() { QSD::RegisterDriver(); }
  // Loads the file into a fresh manipulator (its axes not polling: no controller answers here).
  std::unique_ptr<Manipulator> Load(const std::string& path) {
    auto m = std::make_unique<Manipulator>();
    // Has to come before the load, because it decides what happens once the load is done.
    m->SetPollingAfterLoad(false);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function returns a pointer. After a failure the manipulator is still handed back, which is
    // why callers check the axis count again.
    EXPECT_EQ(m->LoadConfiguration(path), 0) << path;
    EXPECT_EQ(m->AxisCount(), 2);
    return m;
  }
  // Every setting of every axis and of the manipulator, by name.
  static std::vector<std::pair<std::string, std::string>> Snapshot(Manipulator& m) {
    // The order is fixed: manipulator rows, then the rows of axis 0, then those of axis 1. Two
    // snapshots can therefore be compared by index, and the axis name in front, as in "X Gear",
    // tells equal rows apart.
    std::vector<std::pair<std::string, std::string>> all;
    for (const ManipulatorSetting& s : ManipulatorSettings()) all.emplace_back(s.name, s.get(m));
    for (int i = 0; i < m.AxisCount(); ++i)
      for (const Setting& s : AxisSettings())
        all.emplace_back(std::string(m.GetAxis(i)->GetName()) + " " + s.name, s.get(*m.GetAxis(i)));
    return all;
  }
  // Saved into a new file and loaded from it: the same settings, one by one.
  void ExpectSavedAsShown(Manipulator& m, const char* name) {
    // The file starts out empty, so what the second load finds there was put there by the save.
    const std::string path = dir_.Write(name, "");
    // A fatal failure here leaves this helper, not the test that called it.
    ASSERT_EQ(m.SaveConfiguration(path), 0);
    const auto before = Snapshot(m);
    const std::unique_ptr<Manipulator> again = Load(path);
    ASSERT_EQ(again->AxisCount(), 2);
    const auto after = Snapshot(*again);
    // Equal lengths are required before the loop, which uses one index for both lists.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].second, before[i].second) << before[i].first;
  }

  ui_test::ScratchDir dir_;
  platform::ScriptedDialogs dialogs_;
};

TEST_F(SaveKeys, EverySettingComesBackFromTheFileASaveWrites) {
  // Names two axes, the count Load expects, and sets few keys. The remaining settings keep what
  // the manipulator has without a key, and the first round trip shows that those values are saved
  // too.
  const std::string minimal = dir_.Write(
      "minimal.zcf",
      "[Manipulator]\r\nAxesCount=2\r\nIsRotatoric1=1\r\n[Axis0]\r\nName=X\r\nGear=1\r\nVelocity=10\r\nEnableControlRange=0\r\n"
      "[Axis1]\r\nName=R\r\nGear=1\r\nVelocity=10\r\nEnableControlRange=0\r\n");
  auto m = Load(minimal);
  // Stops the test before the axes are used if the load gave a different count.
  ASSERT_EQ(m->AxisCount(), 2);
  ExpectSavedAsShown(*m, "from-minimal.zcf");

  // Every setting away from its default (each one differs after its set: the table tests them all).
  for (const ManipulatorSetting& s : ManipulatorSettings()) {
    // Proves that the setter really changed something. If the new value equalled the default, a
    // key missing from the saved file would still load as the same value and go unnoticed.
    const std::string before = s.get(*m);
    s.set(*m);
    EXPECT_NE(s.get(*m), before) << s.name;
  }
  for (int i = 0; i < m->AxisCount(); ++i) {
    Axis& axis = *m->GetAxis(i);
    for (const Setting& s : AxisSettings()) {
      const std::string before = s.get(axis);
      s.set(axis);
      // This row's setter does nothing, so its value can't differ here; it is still compared in
      // both round trips. The name is turned into a string because comparing two char pointers
      // would compare addresses, not text.
      if (std::string(s.name) != "MotorDriverType") {
        EXPECT_NE(s.get(axis), before) << axis.GetName() << " " << s.name;
      }
    }
  }
  // The second round trip, now with the changed values and under another file name, so the first
  // result isn't reused.
  ExpectSavedAsShown(*m, "changed.zcf");
  // Looks at the raw text as well: a flag turned off must be written out as 0, not left out. One
  // match anywhere in the file is enough.
  EXPECT_TRUE(ui_test::ReadFile(dir_.PathOf("changed.zcf")).find("LSEnabled=0") != std::string::npos);
}

}  // namespace
