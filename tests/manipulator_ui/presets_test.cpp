// The position presets and the access code as the files hold them, read back by Python's
// configparser.
#include <gtest/gtest.h>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/parameter_access_code.h"
#include "drivers/manipulator/ui/position_presets.h"
#include "framework/tzminifile.h"
#include "platform/dialog_service.h"
#include "ui_test_support.h"

namespace {

// Keeps the list order but drops the keys, so a test that cares about a key has to check the entry
// itself.
std::vector<std::string> Names(const std::vector<PositionPresets::Entry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

TEST(PositionPresets, AddingTwiceKeepsOneKeyAndRemovingRenumbers) {
  ui_test::ScratchDir dir;
  const std::string path = dir.Write("m.zcf", "[Manipulator]\r\nAxesCount=0\r\n");
  {
    // The inner scope ends this object before the same path is opened again, so the removal below
    // works from what the file holds and not from entries in memory.
    TZMIniFile ini(path);
    EXPECT_TRUE(PositionPresets::Add(ini, "A"));
    EXPECT_FALSE(PositionPresets::Add(ini, "A"));
    EXPECT_TRUE(PositionPresets::Add(ini, "B"));
    EXPECT_TRUE(PositionPresets::Add(ini, "C"));
  }
  {
    TZMIniFile ini(path);
    // The argument is a key, not a place in the list; here the two happen to agree.
    const auto left = PositionPresets::Remove(ini, 1);  // B, the middle one
    EXPECT_EQ(Names(left), (std::vector<std::string>{"A", "C"}));
    // C was stored under key 2 and moves down to 1, which closes the hole B left.
    EXPECT_EQ(left[1].key, 1);
  }
  std::string error;
  const auto view = ui_test::ReadWithConfigParser(path, &error);
  ASSERT_TRUE(error.empty()) << error;
  const auto& form = view.at("ManipulatorForm");
  EXPECT_EQ(form.at("PosCount"), "2");
  EXPECT_EQ(form.at("Position0"), "A");
  EXPECT_EQ(form.at("Position1"), "C");
  // Lowering the count is not enough: the old last key must go too, or C would be in the file
  // twice.
  EXPECT_EQ(form.count("Position2"), 0u);
}

TEST(PositionPresets, EntriesRememberTheirKeysSoAGapErasesTheRightOne) {
  ui_test::ScratchDir dir;
  // The count of 4 includes the blank Position1, so list places and keys part ways after Park.
  const std::string path = dir.Write("gap.zcf",
                                     "[ManipulatorForm]\r\nPosCount=4\r\nPosition0=Park\r\nPosition1=\r\n"
                                     "Position2=Load\r\nPosition3=Scan\r\n");
  TZMIniFile ini(path);
  const auto entries = PositionPresets::Read(ini);
  ASSERT_EQ(Names(entries), (std::vector<std::string>{"Park", "Load", "Scan"}));
  EXPECT_EQ(entries[1].key, 2);  // not its place in the list
  // Passing the list place, 1, would point at the blank slot and not at Load, whose key is 2.
  const auto left = PositionPresets::Remove(ini, entries[1].key);
  EXPECT_EQ(Names(left), (std::vector<std::string>{"Park", "Scan"}));
  // The count drops from 4 to 2, not 3: renumbering closes the blank slot as well, and Scan moves
  // from key 3 to 1.
  EXPECT_EQ(ini.ReadInteger("ManipulatorForm", "PosCount", 0), 2);
  EXPECT_EQ(ini.ReadString("ManipulatorForm", "Position1", ""), "Scan");
  EXPECT_FALSE(ini.ValueExists("ManipulatorForm", "Position2"));
}

// A count no one wrote by hand (2000000000 read one key at a time took minutes at start): read up
// to the most that are kept, and said so; a full file takes no new name.
TEST(PositionPresets, ACountPastTheMostKeptIsCappedWithAMessage) {
  ui_test::ScratchDir dir;
  // Position7 lies below the cap, so it must be found although keys 1 to 6 are absent.
  const std::string huge =
      dir.Write("huge.zcf", "[ManipulatorForm]\r\nPosCount=2000000000\r\nPosition0=Park\r\nPosition7=Scan\r\n");
  {
    TZMIniFile ini(huge);
    std::string warning;
    EXPECT_EQ(Names(PositionPresets::Read(ini, &warning)), (std::vector<std::string>{"Park", "Scan"}));
    EXPECT_EQ(warning,
              "The configuration file lists 2000000000 position presets (key PosCount in section ManipulatorForm); "
              "from 0 to 1000 presets are kept, the first 1000 are read");
  }
  std::string full = "[ManipulatorForm]\r\nPosCount=1000\r\n";
  // Keys 0 to 999 fill the file exactly to the limit, which still reads without a warning.
  for (int i = 0; i < 1000; ++i) full += "Position" + std::to_string(i) + "=P" + std::to_string(i) + "\r\n";
  TZMIniFile ini(dir.Write("full.zcf", full));
  std::string warning;
  EXPECT_EQ(PositionPresets::Read(ini, &warning).size(), 1000u);
  EXPECT_EQ(warning, "");
  EXPECT_FALSE(PositionPresets::Add(ini, "One more"));
  EXPECT_EQ(PositionPresets::FullProblem(ini).value_or(""),
            "No position preset is added: the configuration file holds 1000, the most that are kept (from 0 to 1000 "
            "presets)");
  EXPECT_EQ(ini.ReadInteger("ManipulatorForm", "PosCount", 0), 1000);
  // Removing one leaves 999, so the same name that was refused above now fits.
  PositionPresets::Remove(ini, 0);
  EXPECT_TRUE(PositionPresets::Add(ini, "One more"));
}

TEST(PositionPresets, NamesThatWouldBreakTheFileAreRefused) {
  // Place matters for some characters: an opening bracket or a semicolon is refused at the start
  // of a name but accepted further in.
  for (const char* bad : {"a=b", "x]", "[x", ";x", "two\nlines"})
    EXPECT_TRUE(PositionPresets::NameProblem(bad).has_value()) << bad;
  for (const char* good : {"Park", "Sample 2 [hot", "a;b", "Ø 10 mm"})
    EXPECT_FALSE(PositionPresets::NameProblem(good).has_value()) << good;
}

TEST(ParameterAccessCode, IsASettingOfConfigIniWithItsDefault) {
  ui_test::ScratchDir dir;
  platform::ScriptedDialogs dialogs;
  // The folder is set on the class, not on an object, so it must be set before the first match and
  // is reset at the end for the tests that follow.
  Manipulator::SetConfigIniFolder(dir.Path());
  EXPECT_TRUE(ParameterAccessCode::Matches("3827"));
  EXPECT_FALSE(ParameterAccessCode::Matches("3827 "));
  EXPECT_FALSE(ParameterAccessCode::Matches(""));
  // The test has not written config.ini itself at this point; the key comes from the calls above.
  auto view = ui_test::ReadWithConfigParser(dir.PathOf("config.ini"));
  EXPECT_EQ(view["Manipulator"]["ParameterAccessCode"], "3827");  // written so a site can change it
  {
    TZMIniFile ini(dir.PathOf("config.ini"));
    ini.WriteString("Manipulator", "ParameterAccessCode", "5150");
  }
  // The changed setting counts at the next call, without setting the folder again, and the default
  // stops matching.
  EXPECT_FALSE(ParameterAccessCode::Matches("3827"));
  EXPECT_TRUE(ParameterAccessCode::Matches("5150"));
  Manipulator::SetConfigIniFolder("");
}

}  // namespace
