// The manipulator configuration file on disk: reading with its defaults and rules, a save that
// reads back the same, the named mutex of a file, the saved compensation configurations.
#include <gtest/gtest.h>

#include <cstdlib>

#include "drivers/manipulator/core/axis/axis_config_file.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/qsd.h"
#include "framework/tzminifile.h"
#include "host_fixture.h"
#include "platform/dialog_service.h"
#include "tests/support/save_files.h"

namespace {

const char* const kSample =
    "[Manipulator]\n"
    "AxesCount=2\n"
    "ApplicationName=Lab\n"
    "PortTCP=6001\n"
    "IsRotatoric1=1\n"
    "[Compensation]\n"
    "CompensationXName=X\n"
    "[Axis0]\n"
    "Name=X\n"
    "Gear=1\n"
    "EncoderDenominator=0\n"
    "Acceleration=0.123456\n"
    "VisualAutoCalibration=1\n"
    "StandardAutoCalibration=0\n"
    "DockCalibration=1\n"
    "ErrorOutsideRange=1\n"
    "EnableControlRange=0\n"
    "MinPosition=-5\n"
    "MaxPosition=25,5\n"
    "BLSDistance=2\n"
    "CountAxisDependence=2\n"
    "AxisDependence0=R\n"
    "AxisDependence1=Missing\n"
    "[Axis1]\n"
    "Name=R\n"
    "Gear=100\n"
    "MaxPosition=360\n"
    "VisualAutoCalibration=0\n"
    "DockCalibration=1\n"
    "[XForward backlash elimination]\n"
    "Backlash=0.25\n";

class ConfigFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QSD::RegisterDriver(); }
  void SetUp() override { Manipulator::SetConfigIniFolder(dir_.Path()); }
  void TearDown() override { Manipulator::SetConfigIniFolder(""); }

  HostTempDir dir_;
  platform::ScriptedDialogs dialogs_;
};

TEST_F(ConfigFileTest, ReadsTheAxesWithTheirRules) {
  const std::string path = dir_.File("a.zcf", kSample);
  Manipulator m;
  ASSERT_EQ(m.LoadConfiguration(path), 0);
  ASSERT_EQ(m.AxisCount(), 2);
  Axis* x = m.GetAxis(0);
  Axis* r = m.GetAxis(1);
  EXPECT_STREQ(x->GetName(), "X");
  EXPECT_EQ(dynamic_cast<RotatoricAxis*>(r) != nullptr, true);
  EXPECT_EQ(dynamic_cast<RotatoricAxis*>(x), nullptr);
  EXPECT_EQ(x->GetEncoderDenominator(), 1.0);
  EXPECT_DOUBLE_EQ(x->GetAcceleration(), 0.1235);
  EXPECT_EQ(x->GetCalibrationType(), 3);
  EXPECT_EQ(r->GetCalibrationType(), 0);
  EXPECT_FALSE(x->GetErrorOutsideRange());
  EXPECT_DOUBLE_EQ(x->GetMaxPosition(), 25.5);
  EXPECT_DOUBLE_EQ(x->GetBacklashDistance(Axis::kBacklashForward), 0.25);
  // The dependence links X to R (the missing name is skipped) and clears both stop distances.
  EXPECT_TRUE(x->GetConnectedObjectList()->Contains(r));
  EXPECT_EQ(x->GetConnectedObjectList()->Count(), 1);
  EXPECT_EQ(x->GetBLSDistance(), 0.0);
  EXPECT_EQ(m.GetPortTCP(), 6001);
  EXPECT_EQ(m.GetApplicationName(), "Lab");
  EXPECT_EQ(m.GetCompensationXName(), "X");
  EXPECT_EQ(m.GetConfigPath(), path);
  EXPECT_NE(ReadAll(dir_.Path() + "/config.ini").find("Path=" + path), std::string::npos);
}

// A file without a section Axis0 but with AxesCount=1 gives one linear axis named "None" with the
// table's defaults; its gear, 0, leaves it unable to move, which the load's one message says.
TEST_F(ConfigFileTest, KeysMissingFromAnAxisSectionGiveTheDefaults) {
  const std::string path = dir_.File("d.zcf", "[Manipulator]\nAxesCount=1\n");
  Manipulator m;
  ASSERT_EQ(m.LoadConfiguration(path), 0);
  ASSERT_EQ(m.AxisCount(), 1);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].text,
            "Axis None: key Gear is missing: the axis cannot move (every move would run at 0 steps per second)");
  Axis* a = m.GetAxis(0);
  EXPECT_STREQ(a->GetName(), "None");
  EXPECT_NE(dynamic_cast<LinearAxis*>(a), nullptr);
  EXPECT_DOUBLE_EQ(a->GetVelocity(), 0.1);
  EXPECT_DOUBLE_EQ(a->GetAcceleration(), 0.1);
  EXPECT_DOUBLE_EQ(a->GetDeceleration(), 0.1);
  EXPECT_DOUBLE_EQ(a->GetFactorDependency(), 0.5);
  EXPECT_EQ(a->GetCounterSize(), 2147483647);
  EXPECT_EQ(a->GetMotorStepsPerRev(), 400);
  ASSERT_NE(a->GetMotorDriver(), nullptr);
  EXPECT_EQ(a->GetMotorDriver()->TypeName(), "QSD");
  EXPECT_EQ(a->GetMotorDriver()->GetAddress(), 255);
  EXPECT_EQ(a->GetMotorDriver()->GetGroup(), 255);
  EXPECT_EQ(a->GetMotorDriver()->GetCOM(), -1);
  EXPECT_EQ(a->GetMessageBeforeMove(), "Are you sure that move of axis None is safe ?");
}

TEST_F(ConfigFileTest, AMissingFileKeepsTheAxesAndStillNamesThePath) {
  Manipulator m;
  EXPECT_EQ(m.LoadConfiguration(dir_.Path() + "/none.zcf"), -1);
  EXPECT_EQ(m.AxisCount(), 0);
  EXPECT_EQ(m.GetConfigPath(), dir_.Path() + "/none.zcf");
  EXPECT_EQ(m.SaveConfiguration(""), 0);
  EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(ConfigFileTest, SaveReadsBackTheSameAndMatchesTheGoldenFile) {
  const std::string path = dir_.File("a.zcf", kSample);
  const std::string saved = dir_.File("saved.zcf", "");
  const std::string again = dir_.File("again.zcf", "");
  {
    Manipulator m;
    ASSERT_EQ(m.LoadConfiguration(path), 0);
    ASSERT_EQ(m.SaveConfiguration(saved), 0);
    ASSERT_FALSE(dialogs_.Shown().empty());
    // The file written, not the one loaded.
    EXPECT_EQ(dialogs_.Shown().back().text, "Settings are correctly saved in file: " + saved);
  }
  {
    Manipulator m;
    ASSERT_EQ(m.LoadConfiguration(saved), 0);
    EXPECT_EQ(m.GetAxis(0)->GetCalibrationType(), 3);
    ASSERT_EQ(m.SaveConfiguration(again), 0);
  }
  EXPECT_EQ(ReadAll(saved), ReadAll(again));
  EXPECT_EQ(ReadAll(saved), ReadAll(std::string(ORVEX_SOURCE_DIR "/tests/manipulator_host/fixtures/saved.zcf")));

  // An independent reader sees the keys where they belong.
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.RawConfigParser(strict=False)\nc.optionxform=str\nc.read(sys.argv[1])\n"
      "assert c['Manipulator']['AxesCount']=='2'\n"
      "assert c['Manipulator']['IsRotatoric1']=='1'\n"
      "assert c['Axis0']['Name']=='X' and c['Axis0']['DockCalibration']=='1'\n"
      "assert c['Axis0']['Acceleration']=='0.1235'\n"
      // Range control off loads the range error cleared; the key stays as the file held it.
      "assert c['Axis0']['ErrorOutsideRange']=='1' and c['Axis0']['EnableControlRange']=='0'\n"
      "assert c['Axis0']['CountAxisDependence']=='1' and c['Axis0']['AxisDependence0']=='R'\n"
      "assert c['XForward backlash elimination']['Backlash']=='0.25'\n"
      "assert c['CompensationConfig']['CountCompensationConfig']=='0'\n";
  const std::string scriptPath = dir_.File("check.py", script);
  EXPECT_EQ(std::system(("/usr/bin/python3 " + scriptPath + " " + saved).c_str()), 0);
}

TEST_F(ConfigFileTest, SavingToAMissingFileFailsWithAMessage) {
  const std::string path = dir_.File("a.zcf", kSample);
  Manipulator m;
  ASSERT_EQ(m.LoadConfiguration(path), 0);
  dialogs_.Clear();
  EXPECT_EQ(m.SaveConfiguration(dir_.Path() + "/gone.zcf"), -1);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].text,
            "Occurred problem with saved settings: the file '" + dir_.Path() + "/gone.zcf' does not exist");
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "/gone.zcf"));
}

// A save that cannot be written leaves the file as it was and says so once, with the file and the
// reason; the axes keep the file they were loaded from.
TEST_F(ConfigFileTest, AFailedSaveLeavesTheFileAndSaysWhyOnce) {
  const std::string path = dir_.File("a.zcf", kSample);
  Manipulator m;
  ASSERT_EQ(m.LoadConfiguration(path), 0);
  const std::string target = dir_.File("target.zcf", "[Manipulator]\nAxesCount=0\n");
  m.GetAxis(0)->SetVelocity(3.5);
  dialogs_.Clear();
  {
    save_files::FileSizeLimit full(64);  // the new text does not fit, even for root
    EXPECT_EQ(m.SaveConfiguration(target), -1);
  }
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].text, "Occurred problem with saved settings: the file '" + target +
                                          "' could not be written: File too large");
  EXPECT_EQ(dialogs_.Shown()[0].caption, "Error");
  EXPECT_EQ(ReadAll(target), "[Manipulator]\nAxesCount=0\n");
  EXPECT_EQ(m.GetAxis(0)->GetConfigPath(), path);

  EXPECT_EQ(save_files::LeftBeside(target), std::vector<std::string>{});

  // Once there is room the same save writes the whole file, the manipulator's keys first.
  dialogs_.Clear();
  EXPECT_EQ(m.SaveConfiguration(target), 0);
  EXPECT_EQ(dialogs_.Shown().size(), 1u);
  const std::string saved = ReadAll(target);
  EXPECT_EQ(saved.rfind("[Manipulator]\r\nAxesCount=2\r\nFirmwareVersion=0\r\n", 0), 0u) << saved.substr(0, 200);
  EXPECT_NE(saved.find("[Axis1]\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Velocity=3.5\r\n"), std::string::npos);
  EXPECT_EQ(m.GetAxis(1)->GetConfigPath(), target);
}

// The loader refuses a file only where it cannot load safely, naming the key and the range in one
// message, and the load reports the failure. Every other value of a key's type loads as the file
// gives it; an axis it leaves unable to move, or without its driver, is named in one message.
TEST_F(ConfigFileTest, OnlyValuesThatCannotLoadSafelyAreRefusedByName) {
  struct Case {
    std::string keys;     // in section Axis0, with Name=X unless they name it
    std::string refusal;  // empty: loads
    std::string told;     // the load's one message, empty when none
  };
  const Case cases[] = {
      {"Gear=1\nAxisPortNo=-1\n", "", ""},
      {"Gear=1\nAxisPortNo=255\nMotorDeviceAddress=255\nMotorLogicalGroup=0\nMotorDriverType=-1\n", "", ""},
      {"Gear=1\nAxisPortNo=2147483647\nProtocolTimeOut=-5\n", "", ""},
      {"Gear=1\nVelocity=-5\nMotorStepsPerRev=200000000\nCountAxisDependence=100000\n", "", ""},
      {"Gear=1\nMotorDriverType=99\n", "", "Axis X: Unknown motor driver type 99"},
      {"Gear=1\nMotorDeviceAddress=999\n", "key MotorDeviceAddress in section Axis0 is 999; a value from 0 to 255 is needed", ""},
      {"Gear=1\nMotorLogicalGroup=-3\n", "key MotorLogicalGroup in section Axis0 is -3; a value from 0 to 255 is needed", ""},
      {"Gear=1\nProtocolTimeOut=60001\n",
       "key ProtocolTimeOut in section Axis0 is 60001; at most 60000 ms are supported (a stop waits that long for a "
       "controller that does not answer)",
       ""},
      {"Gear=1\nMotorStepsPerRev=1e308\n",
       "key MotorStepsPerRev in section Axis0 (1e+308) does not fit a 32-bit count; a value from -2147483648 to "
       "2147483647 is needed",
       ""},
      {"Gear=1\nBLSCalibration=-3e9\n",
       "key BLSCalibration in section Axis0 (-3e+09) does not fit a 32-bit count; a value from -2147483648 to "
       "2147483647 is needed",
       ""},
      {"Gear=1\nName=X\xff\xfe\n", "key Name in section Axis0 is not UTF-8 text", ""},
      {"Gear=1\nName=\xc3\xa9t\xc3\xa9 \xe2\x86\x92\n", "", ""},
      {"Velocity=1\n", "", "Axis X: key Gear is missing: the axis cannot move (every move would run at 0 steps per second)"},
      {"Gear=0\n", "", "Axis X: key Gear is 0: the axis cannot move (every move would run at 0 steps per second)"},
      {"Gear=2\nMotorStepsPerRev=0\n", "",
       "Axis X: key MotorStepsPerRev is 0: the axis cannot move (every move would run at 0 steps per second)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string name = c.keys.find("Name=") == std::string::npos ? "Name=X\n" : "";
    const std::string path = dir_.File("b.zcf", "[Manipulator]\nAxesCount=1\n[Axis0]\n" + name + c.keys);
    dialogs_.Clear();
    Manipulator m;
    const int result = m.LoadConfiguration(path);
    m.ReleaseInstanceMutex();
    if (c.refusal.empty()) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(m.AxisCount(), 1);
      if (c.told.empty()) {
        EXPECT_TRUE(dialogs_.Shown().empty()) << dialogs_.Shown()[0].text;
      } else {
        ASSERT_EQ(dialogs_.Shown().size(), 1u);
        EXPECT_EQ(dialogs_.Shown()[0].text, c.told);
      }
      continue;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(m.AxisCount(), 0);
    ASSERT_EQ(dialogs_.Shown().size(), 1u);
    EXPECT_EQ(dialogs_.Shown()[0].text, "The configuration file " + path + " is not loaded: " + c.refusal);
  }
}

// Values beyond every setup page's range load as the file gives them, and a save writes them back:
// nothing of the file is lost on its way through the manipulator.
TEST_F(ConfigFileTest, ValuesBeyondThePagesRangesLoadAndSaveAsTheyAre) {
  const std::string keys =
      "[Manipulator]\nAxesCount=1\nPortTCP=1024\n[Axis0]\nName=X\nGear=0\nMotorDriverType=-1\nFactorDependency=200\n"
      "EncoderNumerator=2000\nEncoderDenominator=-3\nBLSCalibration=-5.5\nCounterSize=-5\nCurrentNormalMax=1000\n"
      "MinPosition=10\nMaxPosition=-10\nMinVelocity=0\nVelocity=-2\nProtocolTimeOut=0\n"
      "[XForward backlash elimination]\nBacklash=150\n";
  const std::string path = dir_.File("beyond.zcf", keys);
  Manipulator m;
  ASSERT_EQ(m.LoadConfiguration(path), 0);
  ASSERT_EQ(m.AxisCount(), 1);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].text,
            "Axis X: key Gear is 0: the axis cannot move (every move would run at 0 steps per second)");
  Axis* x = m.GetAxis(0);
  EXPECT_EQ(m.GetPortTCP(), 1024);
  EXPECT_EQ(x->GetGear(), 0.0);
  EXPECT_EQ(x->GetFactorDependency(), 200.0);
  EXPECT_EQ(x->GetEncoderNumerator(), 2000.0);
  EXPECT_EQ(x->GetEncoderDenominator(), -3.0);
  EXPECT_EQ(x->GetBLSCalibration(), -5);
  EXPECT_EQ(x->GetCounterSize(), -5);
  EXPECT_EQ(x->GetCurrentNormalMax(), 1000.0);
  EXPECT_EQ(x->GetMinPosition(), 10.0);
  EXPECT_EQ(x->GetMaxPosition(), -10.0);
  EXPECT_EQ(x->GetVelocity(), -2.0);
  EXPECT_EQ(x->GetBacklashDistance(Axis::kBacklashForward), 150.0);
  const std::string saved = dir_.File("beyond-saved.zcf", "");
  ASSERT_EQ(m.SaveConfiguration(saved), 0);
  const std::string text = ReadAll(saved);
  for (const char* line : {"PortTCP=1024\r\n", "Gear=0\r\n", "FactorDependency=200\r\n", "EncoderNumerator=2000\r\n",
                           "EncoderDenominator=-3\r\n", "BLSCalibration=-5\r\n", "CounterSize=-5\r\n",
                           "CurrentNormalMax=1000\r\n", "MinPosition=10\r\n", "MaxPosition=-10\r\n", "Velocity=-2\r\n",
                           "Backlash=150\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// A distance or speed the controller gets in steps must fit its 32-bit count at the section's own
// gear and steps per revolution (a turn is 1 unit, 360 on a rotary axis): one step beyond is refused
// by key with the widest value that fits, and that value loads.
TEST_F(ConfigFileTest, StepCountsBeyond32BitsAreRefusedWithTheWidestThatFits) {
  struct Case {
    std::string keys;     // in section Axis0
    bool rotary;
    std::string refusal;  // empty: loads
  };
  const Case cases[] = {
      {"Gear=20\nMotorStepsPerRev=400\nBLSDistance=268435.455875\n", false, ""},
      {"Gear=20\nMotorStepsPerRev=400\nBLSDistance=268435.456\n", false,
       "key BLSDistance in section Axis0 is 268435.456: more steps than a 32-bit count holds at Gear 20 and "
       "MotorStepsPerRev 400; a value from -268435.455875 to 268435.455875 is needed"},
      {"Gear=1000\nMotorStepsPerRev=12800\nFLSDistance=167.77215\n", false, ""},
      {"Gear=1000\nMotorStepsPerRev=12800\nFLSDistance=167.77216\n", false,
       "key FLSDistance in section Axis0 is 167.77216: more steps than a 32-bit count holds at Gear 1000 and "
       "MotorStepsPerRev 12800; a value from -167.772159 to 167.772159 is needed"},
      {"Gear=90\nMotorStepsPerRev=100000\nEncoderWindowSize=85899.3458\n", true, ""},
      {"Gear=90\nMotorStepsPerRev=100000\nEncoderWindowSize=85899.34592\n", true,
       "key EncoderWindowSize in section Axis0 is 85899.34592: more steps than a 32-bit count holds at Gear 90 and "
       "MotorStepsPerRev 100000; a value from -85899.34588 to 85899.34588 is needed"},
      {"Gear=100\nMotorStepsPerRev=51200\nFVelocityLS=419.4303\n", false, ""},
      {"Gear=100\nMotorStepsPerRev=51200\nFVelocityLS=419.4304\n", false,
       "key FVelocityLS in section Axis0 is 419.4304: more steps than a 32-bit count holds at Gear 100 and "
       "MotorStepsPerRev 51200; a value from -419.430399 to 419.430399 is needed"},
      // The section's own steps per revolution count, not the 400 of an axis not yet read.
      {"Gear=10000\nMotorStepsPerRev=100\nBLSDistance=1000\n", false, ""},
      {"Gear=10000\nMotorStepsPerRev=1000\nBLSDistance=1000\n", false,
       "key BLSDistance in section Axis0 is 1000: more steps than a 32-bit count holds at Gear 10000 and "
       "MotorStepsPerRev 1000; a value from -214.748364 to 214.748364 is needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string head = std::string("[Manipulator]\nAxesCount=1\n") + (c.rotary ? "IsRotatoric0=1\n" : "") +
                             "[Axis0]\nName=X\nMaxPosition=1\n";
    const std::string path = dir_.File("steps.zcf", head + c.keys);
    dialogs_.Clear();
    Manipulator m;
    const int result = m.LoadConfiguration(path);
    m.ReleaseInstanceMutex();
    if (c.refusal.empty()) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(dialogs_.Shown().empty()) << dialogs_.Shown()[0].text;
      continue;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(m.AxisCount(), 0);
    ASSERT_EQ(dialogs_.Shown().size(), 1u);
    EXPECT_EQ(dialogs_.Shown()[0].text, "The configuration file " + path + " is not loaded: " + c.refusal);
    // The widest value named loads with the same gear and steps.
    const std::string key = c.refusal.substr(4, c.refusal.find(' ', 4) - 4);
    const std::string widest = c.refusal.substr(c.refusal.rfind(" to ") + 4);
    std::string keys = c.keys;
    const size_t at = keys.find(key + "=");
    keys.replace(at, keys.find('\n', at) - at, key + "=" + widest.substr(0, widest.find(' ')));
    dialogs_.Clear();
    Manipulator again;
    EXPECT_EQ(again.LoadConfiguration(dir_.File("widest.zcf", head + keys)), 0) << keys;
    again.ReleaseInstanceMutex();
    EXPECT_TRUE(dialogs_.Shown().empty());
  }
}

// Every step-converted value is read at the section's own gear and steps per revolution, and a
// save writes back what the file held.
TEST_F(ConfigFileTest, StepConvertedValuesSurviveALoadAndSave) {
  const std::string path = dir_.File("keep.zcf",
                                     "[Manipulator]\nAxesCount=1\n[Axis0]\nName=X\nMaxPosition=1\nGear=10000\n"
                                     "MotorStepsPerRev=100\nBLSDistance=1000\nFLSDistance=2000\n"
                                     "EncoderWindowSize=1500\nFVelocityLS=2100\n");
  {
    Manipulator m;
    ASSERT_EQ(m.LoadConfiguration(path), 0);
    Axis* x = m.GetAxis(0);
    EXPECT_EQ(x->GetBLSDistance(), 1000.0);
    EXPECT_EQ(x->GetFLSDistance(), 2000.0);
    EXPECT_EQ(x->GetEncoderWindowSize(), 1500.0);
    EXPECT_EQ(x->GetFVelocityLS(), 2100.0);
    EXPECT_EQ(x->GetMotorDriver()->StoredBLSDistance(), 1000000000);
    EXPECT_EQ(x->GetMotorDriver()->StoredFLSDistance(), 2000000000);
    EXPECT_EQ(x->GetMotorDriver()->StoredEncoderWindowSize(), 1500000000);
    EXPECT_EQ(x->GetMotorDriver()->StoredFVelocityLS(), 2100000000);
    ASSERT_EQ(m.SaveConfiguration(path), 0);
    EXPECT_EQ(dialogs_.Shown().back().text, "Settings are correctly saved in file: " + path);
  }
  const std::string saved = ReadAll(path);
  for (const char* line : {"BLSDistance=1000\r\n", "FLSDistance=2000\r\n", "EncoderWindowSize=1500\r\n",
                           "FVelocityLS=2100\r\n", "MotorStepsPerRev=100\r\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line;
}

// Read past the file check (as no load does), a value the axis cannot take in steps is told by key,
// and the axis keeps its own.
TEST_F(ConfigFileTest, TheReaderTellsEveryValueTheAxisCannotTake) {
  const std::string path = dir_.File("past.zcf",
                                     "[Axis0]\nName=X\nMotorDriverType=-1\nGear=20\nMotorStepsPerRev=400\n"
                                     "BLSDistance=1000000\nFLSDistance=3\nEncoderWindowSize=300000\n"
                                     "FVelocityLS=300000\n");
  TZMIniFile file(path, TZMIniFile::Access::ReadOnly);
  LinearAxis axis;
  AnsiString problems = "left from before";
  const Axis::ReplacedDriver none = AxisConfigFile::Load(&axis, file, "Axis0", &problems);  // no driver to replace
  EXPECT_EQ(problems,
            "key BLSDistance (1000000) is not taken: its steps do not fit a 32-bit count; "
            "key FVelocityLS (300000) goes to the controller as 0: its steps do not fit a 32-bit count; "
            "key EncoderWindowSize (300000) is not taken: its steps do not fit a 32-bit count");
  EXPECT_EQ(axis.GetBLSDistance(), 1.0);
  EXPECT_EQ(axis.GetFLSDistance(), 3.0);
  EXPECT_EQ(axis.GetEncoderWindowSize(), 1.0);
  EXPECT_EQ(axis.GetFVelocityLS(), 300000.0);
  EXPECT_EQ(axis.GetMotorStepsPerRev(), 400);

  const std::string good = dir_.File("good.zcf", "[Axis0]\nName=X\nMotorDriverType=-1\nGear=20\nBLSDistance=3\n");
  TZMIniFile goodFile(good, TZMIniFile::Access::ReadOnly);
  const Axis::ReplacedDriver stillNone = AxisConfigFile::Load(&axis, goodFile, "Axis0", &problems);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(axis.GetBLSDistance(), 3.0);
}

// config.ini names the file as its user wrote it: loading and saving the file it names leave it
// alone, a relative name keeps working from a copy of the folder, another file is recorded.
TEST_F(ConfigFileTest, ConfigIniChangesOnlyForAnotherFile) {
  const std::string ini = dir_.File("config.ini", "[Manipulator]\r\nPath=stage.zcf\r\n");
  const std::string stage = dir_.File("stage.zcf", kSample);
  {
    Manipulator m;
    ASSERT_EQ(m.LoadConfiguration(stage), 0);
    ASSERT_EQ(m.SaveConfiguration(stage), 0);
    m.SetConfigPath(stage);
  }
  EXPECT_EQ(ReadAll(ini), "[Manipulator]\r\nPath=stage.zcf\r\n");
  const std::string other = dir_.File("other.zcf", kSample);
  {
    Manipulator m;
    ASSERT_EQ(m.LoadConfiguration(other), 0);
  }
  EXPECT_EQ(ReadAll(ini), "[Manipulator]\r\nPath=" + other + "\r\n");

  // Without config.ini, a start whose choice was cancelled leaves none behind.
  std::filesystem::remove(ini);
  {
    Manipulator m;
    m.SetConfigPath("none");
  }
  EXPECT_FALSE(std::filesystem::exists(ini));
}

TEST_F(ConfigFileTest, ASecondInstanceOfAFileIsTold) {
  EXPECT_EQ(Manipulator::MutexNameOf("C:\\m\\a.zcf"), "Manip-C:ma.zcf");
  const std::string path = dir_.File("a.zcf", "[Manipulator]\nAxesCount=0\n");
  Manipulator first;
  first.LoadConfiguration(path);
  EXPECT_TRUE(dialogs_.Shown().empty());
  {
    Manipulator second;
    EXPECT_EQ(second.LoadConfiguration(path), 0);  // loading goes on
    ASSERT_EQ(dialogs_.Shown().size(), 1u);
    EXPECT_EQ(dialogs_.Shown()[0].text, "Manipulator application with file configuration " + path +
                                            " is already running. You may have problems with communication with "
                                            "manipulator in this application");
  }
  first.ReleaseInstanceMutex();
  Manipulator third;
  third.LoadConfiguration(path);
  EXPECT_EQ(dialogs_.Shown().size(), 1u);
}

TEST_F(ConfigFileTest, DeletingACompensationConfigurationKeepsTheNumberingDense) {
  const std::string path = dir_.File("c.zcf", "[Manipulator]\nAxesCount=0\n");
  Manipulator m;
  m.LoadConfiguration(path);
  for (int i = 0; i < 4; ++i) {
    m.SetCompensationX0(i);
    m.StoreCompensationConfig("C" + std::to_string(i));
  }
  m.SetCompensationX0(9.5);
  m.StoreCompensationConfig("C2");  // an existing name is overwritten in place
  m.DeleteCompensationConfig("C1");
  TZMIniFile f(path);
  EXPECT_EQ(f.ReadInteger("CompensationConfig", "CountCompensationConfig", -1), 3);
  EXPECT_EQ(f.ReadString("CompensationConfig0", "NameConfigCompensation", ""), "C0");
  EXPECT_EQ(f.ReadString("CompensationConfig1", "NameConfigCompensation", ""), "C2");
  EXPECT_DOUBLE_EQ(f.ReadFloat("CompensationConfig1", "CompensationX0", 0), 9.5);
  EXPECT_EQ(f.ReadString("CompensationConfig2", "NameConfigCompensation", ""), "C3");
  EXPECT_FALSE(f.SectionExists("CompensationConfig3"));
}

}  // namespace

namespace {

TEST(AxisKeyWriters, TheDockingPositionsAreWrittenAtOnceInEverySectionOfTheAxis) {
  platform::ScriptedDialogs dialogs;
  HostTempDir dir;
  const std::string path = dir.File("k.zcf", "[Manipulator]\nAxesCount=2\n[Axis0]\nName=X\n[Axis1]\nName=X\n");
  LinearAxis axis;
  axis.SetName("X");
  axis.SetConfigPath(path);
  axis.SetPositionGet(3.5, 1);
  axis.SetPositionPut(-1.25, 2);
  axis.SetPositionGet(9.0, 3);  // no such station: nothing changes
  EXPECT_DOUBLE_EQ(axis.GetPositionGet(1), 3.5);
  EXPECT_DOUBLE_EQ(axis.GetPositionPut(2), -1.25);
  EXPECT_DOUBLE_EQ(axis.GetPositionGet(3), 0.0);
  TZMIniFile f(path);
  for (const char* section : {"Axis0", "Axis1"}) {
    EXPECT_DOUBLE_EQ(f.ReadFloat(section, "PositionGet_Dock", 0), 3.5);
    EXPECT_DOUBLE_EQ(f.ReadFloat(section, "PositionPut_Receive", 0), -1.25);
    EXPECT_FALSE(f.ValueExists(section, "PositionGet_Receive"));
  }
}

}  // namespace
