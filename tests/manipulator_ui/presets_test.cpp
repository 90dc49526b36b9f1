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

std::vector<std::string> Names(const std::vector<PositionPresets::Entry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

TEST(PositionPresets, AddingTwiceKeepsOneKeyAndRemovingRenumbers) {
  ui_test::ScratchDir dir;
  const std::string path = dir.Write("m.zcf", "[Manipulator]\r\nAxesCount=0\r\n");
  {
    TZMIniFile ini(path);
    EXPECT_TRUE(PositionPresets::Add(ini, "A"));
    EXPECT_FALSE(PositionPresets::Add(ini, "A"));
    EXPECT_TRUE(PositionPresets::Add(ini, "B"));
    EXPECT_TRUE(PositionPresets::Add(ini, "C"));
  }
  {
    TZMIniFile ini(path);
    const auto left = PositionPresets::Remove(ini, 1);  // B, the middle one
    EXPECT_EQ(Names(left), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(left[1].key, 1);
  }
  std::string error;
  const auto view = ui_test::ReadWithConfigParser(path, &error);
  ASSERT_TRUE(error.empty()) << error;
  const auto& form = view.at("ManipulatorForm");
  EXPECT_EQ(form.at("PosCount"), "2");
  EXPECT_EQ(form.at("Position0"), "A");
  EXPECT_EQ(form.at("Position1"), "C");
  EXPECT_EQ(form.count("Position2"), 0u);
}

TEST(PositionPresets, EntriesRememberTheirKeysSoAGapErasesTheRightOne) {
  ui_test::ScratchDir dir;
  const std::string path = dir.Write("gap.zcf",
                                     "[ManipulatorForm]\r\nPosCount=4\r\nPosition0=Park\r\nPosition1=\r\n"
                                     "Position2=Load\r\nPosition3=Scan\r\n");
  TZMIniFile ini(path);
  const auto entries = PositionPresets::Read(ini);
  ASSERT_EQ(Names(entries), (std::vector<std::string>{"Park", "Load", "Scan"}));
  EXPECT_EQ(entries[1].key, 2);  // not its place in the list
  const auto left = PositionPresets::Remove(ini, entries[1].key);
  EXPECT_EQ(Names(left), (std::vector<std::string>{"Park", "Scan"}));
  EXPECT_EQ(ini.ReadInteger("ManipulatorForm", "PosCount", 0), 2);
  EXPECT_EQ(ini.ReadString("ManipulatorForm", "Position1", ""), "Scan");
  EXPECT_FALSE(ini.ValueExists("ManipulatorForm", "Position2"));
}

TEST(PositionPresets, NamesThatWouldBreakTheFileAreRefused) {
  for (const char* bad : {"a=b", "x]", "[x", ";x", "two\nlines"})
    EXPECT_TRUE(PositionPresets::NameProblem(bad).has_value()) << bad;
  for (const char* good : {"Park", "Sample 2 [hot", "a;b", "Ø 10 mm"})
    EXPECT_FALSE(PositionPresets::NameProblem(good).has_value()) << good;
}

TEST(ParameterAccessCode, IsASettingOfConfigIniWithItsDefault) {
  ui_test::ScratchDir dir;
  platform::ScriptedDialogs dialogs;
  Manipulator::SetConfigIniFolder(dir.Path());
  EXPECT_TRUE(ParameterAccessCode::Matches("3827"));
  EXPECT_FALSE(ParameterAccessCode::Matches("3827 "));
  EXPECT_FALSE(ParameterAccessCode::Matches(""));
  auto view = ui_test::ReadWithConfigParser(dir.PathOf("config.ini"));
  EXPECT_EQ(view["Manipulator"]["ParameterAccessCode"], "3827");  // written so a site can change it
  {
    TZMIniFile ini(dir.PathOf("config.ini"));
    ini.WriteString("Manipulator", "ParameterAccessCode", "5150");
  }
  EXPECT_FALSE(ParameterAccessCode::Matches("3827"));
  EXPECT_TRUE(ParameterAccessCode::Matches("5150"));
  Manipulator::SetConfigIniFolder("");
}

}  // namespace
