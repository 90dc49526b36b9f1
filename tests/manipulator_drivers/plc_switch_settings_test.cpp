// Where the PLC stand-in puts its axes' limit switches at power-on: its defaults, its settings file
// and the environment, and the simulated PLC taking them at a reset (a calibration drive of a servo
// axis then ends on the backward switch, its reference).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "outside/plc/simulated_plc.h"
#include "outside/plc/switch_settings.h"
#include "platform/clock.h"

namespace {

using plcsim::SwitchPlaces;
using plcsim::SwitchSettings;

class SwitchSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/plc-switches-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string File(const std::string& text) {
    const std::string path = dir_ + "/" + SwitchSettings::kFileName;
    std::ofstream(path) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(SwitchSettingsTest, DefaultsThenTheFileThenTheEnvironment) {
  const std::string file = File(
      "[Switches]\nBackward = -4000\r\nForward=20000\nBackward3=-100 ; axis 3 only\n"
      "# refused, each naming why:\nBackward=abc\nForward2=-5000\nBackward11=1\nSpeed=3\n");
  const struct {
    const char* name;
    std::string path;
    const char* environment;
    SwitchPlaces axis1, axis2, axis3;
  } cases[] = {
      {"nothing given", "", nullptr, SwitchSettings::kDefault, SwitchSettings::kDefault, SwitchSettings::kDefault},
      {"a missing file", dir_ + "/none.ini", "", SwitchSettings::kDefault, SwitchSettings::kDefault,
       SwitchSettings::kDefault},
      {"the file", file, nullptr, {-4000, 20000}, {-4000, 20000}, {-100, 20000}},
      {"the environment wins", file, "-500,700", {-500, 700}, {-500, 700}, {-500, 700}},
      {"an environment that is no pair", file, "700", {-4000, 20000}, {-4000, 20000}, {-100, 20000}},
      {"switches the wrong way round", "", "700,-500", SwitchSettings::kDefault, SwitchSettings::kDefault,
       SwitchSettings::kDefault},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto places = SwitchSettings::Read(c.path, c.environment);
    const SwitchPlaces expected[] = {c.axis1, c.axis2, c.axis3};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(places[i].backward, expected[i].backward) << "axis " << i + 1;
      EXPECT_EQ(places[i].forward, expected[i].forward) << "axis " << i + 1;
    }
    EXPECT_EQ(places[9].backward, expected[0].backward);  // axis 10 as axis 1: nothing of its own
  }
}

TEST_F(SwitchSettingsTest, AResetPutsTheSwitchesWhereTheSettingsSay) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  plcsim::SimulatedPlc plc;
  auto places = SwitchSettings::Read(File("Backward2=-300\n"), nullptr);
  plc.SetPowerOnSwitches(places);
  plc.Reset();
  // Axis 2 drives backward in calibration mode (servo on, mode 4, a drive velocity of 1000 steps/s):
  // a second takes it past -300, not yet to the default -2000.
  plc.SetRelay(141, true);
  plc.SetRegister(1561, 4);
  std::vector<uint16_t> d(10000);
  plcsim::SimulatedPlc::PutFloat(d, 122, 1000);
  plc.SetRegister(122, d[122]);
  plc.SetRegister(123, d[123]);
  plc.SetRelay(101, true);
  clock.Advance(1000);
  EXPECT_FALSE(plc.AxisMoving(2));
  EXPECT_EQ(plc.AxisPosition(2), 0);  // the reference is the new zero
  EXPECT_NE(plc.Register(1611) & plcsim::SimulatedPlc::kCalibrated, 0);
}

}  // namespace
