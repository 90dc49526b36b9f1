/*
 * Checks how a device panel's programs start, apply their parameters, are supervised and pass
 * through an INI file. The base fixture connects recorders to the output signals and works on a
 * fake clock that moves only in Update. A test fills the program list directly, calls RunProgram,
 * feeds measured values through Update, then compares the state with what the signals carried.
 * States and trigger values are numbered differently: waiting sends 2, in range sends 1, an error
 * or a refused start sends 0. The INI tests reuse this fixture and add a scratch directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "device_panel_test_support.h"
#include "framework/tzminifile.h"
#include "panels/tzmpanelprograms.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"

namespace {

using State = TZMPanelPrograms;

// A panel's program side with a device that registered a set-point, a regulator and two
// integer signals, and recorders on every output.
struct ProgramsTest : ::testing::Test {
  // Members are built in this order and destroyed in reverse: scope needs a live clock, the
  // recorders take the addresses of the signals above them, and programs, which holds on to
  // outputs by pointer, is destroyed before those signals.
  platform::FakeClock clock{100000};
  platform::ScopedClock scope{clock};
  TZMSignal2<AnsiString, unsigned char> trigger;
  TZMSignal2<AnsiString, int> log;
  TZMSignal2<AnsiString, TZMList<AnsiString>*> configList;
  TZMSignal1<bool> processRun;
  TZMSignal1<double> setPoint;
  TZMSignal2<int, bool> regulator;
  TZMSignal1<int> mode;
  TZMSignal2<int, int> minutes;
  TZMSignal1<AnsiString> text;
  Recorder2<unsigned char> triggers{&trigger};
  Recorder2<int> logs{&log};
  Recorder1<bool> runs{&processRun};
  Recorder1<double> setPoints{&setPoint};
  Recorder2Int regulators{&regulator};
  Recorder1<int> modes{&mode};
  Recorder2Int2 minuteValues{&minutes};
  Recorder1<AnsiString> texts{&text};
  TZMPanelPrograms programs;

  void SetUp() override {
    programs.SetOutputs({&trigger, &log, &configList, &processRun});
    programs.SetPanelName("Oven");
    // RunProgram refuses to start without communication and logs NoCommunication, so this must be
    // cleared before a test can run a program.
    programs.SetNoCommunication(false);
    // The order of registration sets the ID that a parameter uses: 0 set-point, 1 regulator, 2
    // mode, 3 minutes, 4 text. A signal inserted in the middle would redirect the parameters of
    // the tests below.
    programs.AddConfigSignal(&setPoint, "");
    programs.AddConfigSignal(&regulator, "Off\nOn");
    programs.AddConfigSignal(&mode, "Timer\nManual");
    programs.AddConfigSignal(&minutes, "");
    programs.AddConfigSignal(&text, "");
  }

  // Appends a program straight to the list, without the checks made when loading from a file. The
  // caller uses the returned pointer to add ranges and parameters; the fixture does not delete the
  // object.
  TZMConfig* Add(const AnsiString& name, int timeout, int correctRangeTime) {
    auto* config = new TZMConfig;
    config->Name = name;
    config->Timeout = timeout;
    config->CorrectRangeTime = correctRangeTime;
    programs.GetConfigList()->Add(config);
    return config;
  }
  // The channel is an index into the values given to Update: with {1000.0, 5.0}, a range on
  // channel 1 is compared with 5.0.
  static void AddRange(TZMConfig* config, int channel, double min, double max, bool checked = true) {
    auto* range = new TZMConfigRange;
    range->ID = channel;
    range->MIN = min;
    range->MAX = max;
    range->Checked = checked;
    config->Ranges.Add(range);
  }
  // The type must suit the signal registered under the ID, or the parameter is skipped. The tests
  // pair 0 with the double signal, 2 with channel and bool, 5 with text, 6 with a plain int and 7
  // with channel and int. Channel -1 is also what the loader gives when the key is missing.
  static void AddParameter(TZMConfig* config, int id, int type, double value, int channel = -1, bool checked = true,
                           AnsiString stringValue = "") {
    auto* p = new TZMConfigSignal;
    p->ID = id;
    p->SignalType = type;
    p->Value = value;
    p->ChannelID = channel;
    p->Checked = checked;
    p->StringValue = stringValue;
    config->Parameters.Add(p);
  }
  // One update just over a second later (each update opens a new one-second sample).
  void Update(std::initializer_list<double> values) {
    // Time must move before Supervise is called, or two updates would share one sample. Three
    // updates after a start fall at 1001, 2002 and 3003 ms.
    clock.Advance(1001);
    ValueList list(values);
    programs.Supervise(&list.list);
  }
  std::vector<AnsiString> LogTexts() { return logs.Texts(); }
};

// Signals fire in the order of the parameter list, so the regulator reports channel 1 before
// channel 0. The set-point shows 150.5 alone: 99.0 is unchecked, and 7.0 has type 6, which does
// not suit a double signal. Skipped entries do not prevent the start.
TEST_F(ProgramsTest, ParametersAreEmittedByTheirType) {
  TZMConfig* config = Add("Bake", 0, 1);
  AddParameter(config, 0, 0, 150.5);
  AddParameter(config, 1, 2, 1.0, 1);
  AddParameter(config, 1, 2, NAN, 0);  // a NaN counts as on
  AddParameter(config, 2, 6, 2.9);     // truncated toward zero
  AddParameter(config, 2, 6, -2.9);
  AddParameter(config, 3, 7, 2.9, 1);
  AddParameter(config, 4, 5, 0, -1, true, "ramp");
  AddParameter(config, 0, 0, 99.0, -1, false);  // unchecked: not applied
  AddParameter(config, 0, 6, 7.0);              // class of the signal does not match: skipped
  AddParameter(config, 17, 0, 1.0);             // no such signal: skipped
  programs.RunProgram("Oven", "Bake");

  EXPECT_EQ(setPoints.Seen(), std::vector<double>{150.5});
  EXPECT_EQ(regulators.Seen(), (std::vector<std::pair<int, bool>>{{1, true}, {0, true}}));
  EXPECT_EQ(modes.Seen(), (std::vector<int>{2, -2}));
  EXPECT_EQ(minuteValues.Seen(), (std::vector<std::pair<int, int>>{{1, 2}}));
  EXPECT_EQ(texts.Seen(), std::vector<AnsiString>{"ramp"});
  EXPECT_EQ(triggers.Values(), std::vector<unsigned char>{2});
  EXPECT_EQ(runs.Seen(), std::vector<bool>{true});
  EXPECT_EQ(programs.GetState(), State::kWaiting);
  EXPECT_EQ(programs.GetActiveConfig(), 0);
}

// Each row: time-out, correct-range time, values of successive one-second updates, the state
// after each update, and the log lines at the end.
struct SupervisionCase {
  const char* name;
  int timeout;
  // Counts the one-second samples that must all be in range before the program turns green: 3 is
  // met at the third good update, 1 at the first.
  int correctRangeTime;
  std::vector<double> values;
  // Here 0 is in range, 1 is waiting and 2 is an error; these are not the values sent on the
  // trigger.
  std::vector<int> states;
  std::vector<AnsiString> logs;
};

TEST_F(ProgramsTest, SupervisionTable) {
  // A time-out of 2500 ms has passed at the third update, 3003 ms after the start. In the last row
  // that update also fills the window of 3, so TimeoutError is logged and the state still becomes
  // 0. Without a time-out, an unfilled window is a RangeError at the first update; the error then
  // stays, so three updates leave one log line.
  const std::vector<SupervisionCase> cases = {
      {"no time-out: not yet full is an error", 0, 3, {5, 5, 5}, {2, 2, 2}, {"Oven: P: RangeError"}},
      {"time-out pending: waits for a full window", 10000, 3, {5, 5, 5, 5}, {1, 1, 0, 0}, {}},
      {"out of range while waiting stays waiting", 10000, 2, {50, 5, 5}, {1, 1, 0}, {}},
      {"leaving the range is an error", 10000, 1, {5, 50, 5}, {0, 2, 2}, {"Oven: P: RangeError"}},
      {"bounds and 1e-15 of them are inside", 0, 1, {1.0, 9.0, 1.0 - 5e-16, 9.0 + 5e-16}, {0, 0, 0, 0}, {}},
      {"time-out expires", 2500, 5, {50, 50, 50}, {1, 1, 2}, {"Oven: P: TimeoutError"}},
      {"time-out and in range at once ends green", 2500, 3, {5, 5, 5}, {1, 1, 0}, {"Oven: P: TimeoutError"}},
  };
  for (const SupervisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One programs object serves all rows, so the old program and its log lines go first.
    // RunProgram then starts supervision afresh, which also ends an error left by the row before.
    programs.ClearPrograms();
    logs.Clear();
    TZMConfig* config = Add("P", c.timeout, c.correctRangeTime);
    // The 1000.0 on channel 0 lies outside 1 to 9, so a range that read the wrong channel would
    // fail the rows that expect 0.
    AddRange(config, 1, 1.0, 9.0);
    AddRange(config, 0, -1e9, 1e9, false);  // unchecked ranges are not supervised
    programs.RunProgram("Oven", "P");
    std::vector<int> states;
    for (double v : c.values) {
      Update({1000.0, v});
      states.push_back(programs.GetState());
    }
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(LogTexts(), c.logs);
  }
}

// With nothing to supervise, neither the 5000 ms time-out nor the window of 10 samples delays the
// change: the first update gives in range, although 500.0 lies outside the unchecked range.
TEST_F(ProgramsTest, WithoutACheckedRangeTheProgramIsGreenAtOnce) {
  TZMConfig* config = Add("Only parameters", 5000, 10);
  AddParameter(config, 0, 0, 20.0);
  AddRange(config, 0, 0, 1, false);
  programs.RunProgram("Oven", "Only parameters");
  triggers.Clear();
  Update({500.0});
  EXPECT_EQ(programs.GetState(), State::kInRange);
  EXPECT_EQ(triggers.Values(), std::vector<unsigned char>{1});
  Update({500.0});
  EXPECT_EQ(triggers.Values(), std::vector<unsigned char>{1}) << "an unchanged value is not repeated";
}

TEST_F(ProgramsTest, RequestsThatStartNothing) {
  Add("Same", 0, 1);
  // Only the second program has a parameter, so a silent set-point later proves that the first of
  // the two was started.
  TZMConfig* second = Add("Same", 0, 1);
  AddParameter(second, 0, 0, 1.0);

  programs.RunProgram("Other panel", "Same");
  EXPECT_TRUE(triggers.Seen().empty());
  EXPECT_FALSE(programs.IsRunning());

  programs.RunProgram("Oven", "Same");  // the first of two equal names
  EXPECT_EQ(programs.GetActiveConfig(), 0);
  EXPECT_TRUE(setPoints.Seen().empty());
  EXPECT_TRUE(programs.IsRunning());

  programs.RunProgram("Other panel", "Missing");
  EXPECT_TRUE(programs.IsRunning()) << "another panel's request leaves the running flag";

  triggers.Clear();
  // An unknown name on the panel's own request ends the running program, clears the selection and
  // sends 0, but logs nothing. The same unknown name sent to another panel, just above, changes
  // nothing.
  programs.RunProgram("Oven", "same");  // names compare exactly
  EXPECT_FALSE(programs.IsRunning());
  EXPECT_EQ(programs.GetActiveConfig(), -1);
  EXPECT_EQ(triggers.Values(), std::vector<unsigned char>{0});
  EXPECT_TRUE(LogTexts().empty());

  programs.SetNoCommunication(true);
  triggers.Clear();
  programs.RunProgram("Oven", "Same");
  EXPECT_FALSE(programs.IsRunning());
  EXPECT_TRUE(triggers.Seen().empty()) << "ConfigTrigger already carries 0";
  EXPECT_EQ(LogTexts(), std::vector<AnsiString>{"Oven: Same: NoCommunication"});
}

TEST_F(ProgramsTest, CommunicationLossAndStopping) {
  TZMConfig* config = Add("P", 10000, 1);
  AddRange(config, 0, 0, 10);
  programs.RunProgram("Oven", "P");
  Update({5.0});
  ASSERT_EQ(programs.GetState(), State::kInRange);
  // The value was in range and the time-out had not passed, so the error comes from the lost
  // communication alone.
  programs.CommunicationFailed();
  EXPECT_EQ(programs.GetState(), State::kError);
  EXPECT_EQ(triggers.Values().back(), 0);
  Update({5.0});
  EXPECT_EQ(programs.GetState(), State::kError) << "an error stays until the program is restarted";

  // A program in error still counts as running, so this call stops it instead of restarting it.
  // The selection survives the stop, which the restart below relies on.
  programs.StartStopProgram();
  EXPECT_FALSE(programs.IsRunning());
  EXPECT_EQ(programs.GetState(), State::kStopped);
  EXPECT_EQ(runs.Seen().back(), false);
  triggers.Clear();
  Update({50.0});
  EXPECT_TRUE(triggers.Seen().empty());

  programs.SetNoCommunication(false);
  programs.StartStopProgram();  // starts the selected program again
  EXPECT_TRUE(programs.IsRunning());
  EXPECT_EQ(programs.GetState(), State::kWaiting);
}

// Clearing drops the selection but not the running flag. Supervision then finds a run without a
// program and turns it into an error at the next update, not inside ClearPrograms.
TEST_F(ProgramsTest, ClearingKeepsTheRunningFlagAndTheNextPassReportsTheError) {
  TZMConfig* config = Add("P", 0, 1);
  AddRange(config, 0, 0, 10);
  programs.RunProgram("Oven", "P");
  programs.ClearPrograms();
  EXPECT_TRUE(programs.IsRunning());
  EXPECT_EQ(programs.GetActiveConfig(), -1);
  Update({5.0});
  EXPECT_EQ(programs.GetState(), State::kError);
}

// While stopped, a menu choice only moves the selection. While A runs, choosing B starts B at
// once; A has no parameters, so the single 2.0 on the set-point comes from that restart.
TEST_F(ProgramsTest, MenuChoiceRestartsOnlyWhileRunning) {
  Add("A", 0, 1);
  TZMConfig* b = Add("B", 0, 1);
  AddParameter(b, 0, 0, 2.0);
  programs.SelectFromMenu(1);
  EXPECT_EQ(programs.GetActiveConfig(), 1);
  EXPECT_FALSE(programs.IsRunning());
  EXPECT_TRUE(setPoints.Seen().empty());
  programs.RunProgram("Oven", "A");
  programs.SelectFromMenu(1);
  EXPECT_EQ(setPoints.Seen(), std::vector<double>{2.0});
  EXPECT_EQ(programs.GetActiveName(), "B");
}

class ProgramsIniTest : public ProgramsTest {
 protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    // The process number and the test name keep tests that run at the same time out of each
    // other's files.
    dir_ = std::filesystem::temp_directory_path() / ("device_panel_ini_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "Orvex.ini").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string ReadFile() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(ProgramsIniTest, RoundTripThroughAFile) {
  TZMConfig* bake = Add("Bake 200", 3600000, 30);
  AddParameter(bake, 0, 0, 200.25, -1, true);
  AddParameter(bake, 4, 5, 0, -1, false, "x;y");
  AddRange(bake, 2, 195.5, 205.0);
  AddRange(bake, 3, -1.5, 1.5, false);
  Add("Cool", 0, 0);
  programs.SetActiveConfig(1);
  {
    // The inner scope destroys the TZMIniFile before the file is read back below.
    TZMIniFile ini(path_);
    programs.SaveParameters("Module1Form", &ini);
  }
  const std::string text = ReadFile();
  EXPECT_NE(text.find("[Module1FormConfig0]"), std::string::npos);
  // This spelling is the key in the file format, and the loader reads the same one; changing it on
  // one side would lose the ranges.
  EXPECT_NE(text.find("RagesCount=2"), std::string::npos);
  EXPECT_LT(text.find("ConfigCount=2"), text.find("ActiveConfig=1"));

  // Attached only after saving, so it sees just the one list that loading announces.
  Recorder2<TZMList<AnsiString>*> lists(&configList);
  TZMPanelPrograms loaded;
  loaded.SetOutputs({&trigger, &log, &configList, &processRun});
  loaded.SetPanelName("Oven");
  {
    TZMIniFile ini(path_);
    loaded.LoadParameters("Module1Form", &ini);
  }
  EXPECT_EQ(loaded.GetProgramNames(), (std::vector<AnsiString>{"Bake 200", "Cool"}));
  EXPECT_EQ(loaded.GetActiveConfig(), 1);
  ASSERT_EQ(lists.Seen().size(), 1u);
  EXPECT_EQ(lists.Seen()[0].first, "Oven");
  EXPECT_EQ(lists.Seen()[0].second->Count(), 2);
  TZMConfig* c = loaded.GetConfigList()->Get(0);
  EXPECT_EQ(c->Timeout, 3600000);
  EXPECT_EQ(c->CorrectRangeTime, 30);
  ASSERT_EQ(c->Parameters.Count(), 2);
  // 200.25 and the range bounds have exact binary forms, so plain equality is fair after the trip
  // through text.
  EXPECT_EQ(c->Parameters.Get(0)->Value, 200.25);
  EXPECT_TRUE(c->Parameters.Get(0)->Checked);
  EXPECT_EQ(c->Parameters.Get(1)->SignalType, 5);
  EXPECT_EQ(c->Parameters.Get(1)->StringValue, "x;y");
  EXPECT_FALSE(c->Parameters.Get(1)->Checked);
  ASSERT_EQ(c->Ranges.Count(), 2);
  EXPECT_EQ(c->Ranges.Get(0)->ID, 2);
  EXPECT_EQ(c->Ranges.Get(0)->MIN, 195.5);
  EXPECT_EQ(c->Ranges.Get(1)->MIN, -1.5);
  EXPECT_FALSE(c->Ranges.Get(1)->Checked);
  // A stored 0 must come back as 0 and not as the default of 1 used for a missing key.
  EXPECT_EQ(loaded.GetConfigList()->Get(1)->CorrectRangeTime, 0);
}

TEST_F(ProgramsIniTest, MissingKeysAndDamagedCountsTakeSafeDefaults) {
  {
    std::ofstream out(path_, std::ios::binary);
    // ActiveConfig=7 points past two programs, the negative counts must give empty lists, and the
    // first program announces one parameter and one range without any of their keys.
    out << "[P]\r\nConfigCount=2\r\nActiveConfig=7\r\n[PConfig0]\r\nSignalCount=1\r\nRagesCount=1\r\n"
        << "[PConfig1]\r\nSignalCount=-3\r\nRagesCount=-1\r\n";
  }
  TZMIniFile ini(path_);
  programs.LoadParameters("P", &ini);
  ASSERT_EQ(programs.GetConfigList()->Count(), 2);
  TZMConfig* c = programs.GetConfigList()->Get(0);
  EXPECT_EQ(c->Name, "");
  EXPECT_EQ(c->CorrectRangeTime, 1);
  EXPECT_EQ(c->Parameters.Get(0)->ChannelID, -1);
  EXPECT_EQ(c->Ranges.Get(0)->Name, "0");
  EXPECT_EQ(programs.GetConfigList()->Get(1)->Parameters.Count(), 0);
  EXPECT_EQ(programs.GetActiveConfig(), -1) << "an index beyond the programs selects none";

  // Loading without a file still empties the list, so the two programs from before do not remain.
  programs.LoadParameters("P", nullptr);
  EXPECT_EQ(programs.GetConfigList()->Count(), 0);
}

TEST_F(ProgramsIniTest, AnImpossibleCorrectRangeTimeIsRefusedAtLoadWithAMessage) {
  {
    std::ofstream out(path_, std::ios::binary);
    out << "[P]\r\nConfigCount=4\r\n[PConfig0]\r\nName=Negative\r\nCorrectRangeTime=-5\r\n"
        << "[PConfig1]\r\nName=Endless\r\nCorrectRangeTime=2000000000\r\n"
        << "[PConfig2]\r\nName=Longest\r\nCorrectRangeTime=4298399\r\n"
        << "[PConfig3]\r\nName=None\r\nCorrectRangeTime=0\r\n";
  }
  // Must exist before the load, so that the messages are collected here. The limits themselves, 0
  // and 4298399, are accepted silently, which leaves two messages for four programs, in file
  // order.
  platform::ScriptedDialogs dialogs;
  TZMIniFile ini(path_);
  programs.LoadParameters("P", &ini);
  ASSERT_EQ(programs.GetConfigList()->Count(), 4);
  const int expected[] = {1, 1, 4298399, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(programs.GetConfigList()->Get(i)->CorrectRangeTime, expected[i]) << i;
  const auto shown = dialogs.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text,
            "Program \"Negative\": the correct range time of -5 s in [PConfig0] is refused (it must lie between 0 and "
            "4298399 s); 1 s is used.");
  EXPECT_NE(shown[1].text.find("\"Endless\""), std::string::npos);
}

}  // namespace
