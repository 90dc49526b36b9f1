// What the windows keep in the configuration file, through the window-free store: written, read
// back by a fresh store and by Python's configparser, and never a file created by asking.
#include <gtest/gtest.h>

#include <filesystem>

#include "drivers/manipulator/core/axis/axis_codes.h"
#include "drivers/manipulator/ui/window_settings_store.h"
#include "framework/tzmabstractinifile.h"
#include "framework/tzminifile.h"
#include "ui_test_support.h"

namespace {

// The tests drive WindowSettingsStore against INI files in scratch folders, so the file on disk is
// the one thing that carries a value from the store that wrote it to the reader that checks it.
// Lambdas stand where the window panels would be: the store chooses the section and hands over the
// open INI object, and the lambda reads or writes the panel's own keys. Axes are addressed by the
// Name value in their section, here X and Phi, and not by section number. The text below is the
// common starting file, which the compensation test extends with more sections.
constexpr const char* kTwoAxes =
    "[Manipulator]\r\nAxesCount=2\r\nIsModeCompensation=1\r\n[Axis0]\r\nName=X\r\n[Axis1]\r\nName=Phi\r\n";

TEST(WindowSettingsStore, AMissingFileIsNeitherReadNorCreated) {
  ui_test::ScratchDir dir;
  const std::string path = dir.PathOf("missing.zcf");
  WindowSettingsStore store(path);
  EXPECT_FALSE(store.Exists());
  EXPECT_FALSE(store.ReadPresets());
  // With nowhere to store the preset, the key comes back as -1, which cannot be mistaken for a
  // real one because keys start at 0.
  EXPECT_EQ(store.AddPreset("Park").key, -1);
  store.WriteCurrentPresetIndex(1);
  bool called = false;
  // The write and the read below share one flag, so the single check at the end covers both
  // callbacks.
  store.WritePanelPreset("X", "Park", "Absolute Move", [&](TZMAbstractIniFile*, const std::string&) { called = true; });
  EXPECT_FALSE(store.ReadPanelPreset("X", "Park", [&](auto&&...) { called = true; }));
  store.WriteShownTypes("X", {kMoveAbsolute});
  EXPECT_FALSE(store.ReadShownTypes("X"));
  EXPECT_FALSE(store.ReadCompensationConfigs(10));
  store.WriteCompensationIndex(2);
  EXPECT_FALSE(called);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(WindowSettingsStore("").Exists());
  EXPECT_FALSE(WindowSettingsStore(dir.Path()).Exists());  // a directory is no configuration file
}

TEST(WindowSettingsStore, APresetWithItsPanelsRoundTripsAndIsErasedWithThem) {
  ui_test::ScratchDir dir;
  const std::string path = dir.Write("m.zcf", kTwoAxes);
  {
    WindowSettingsStore store(path);
    EXPECT_EQ(store.AddPreset("Park").key, 0);
    const auto load = store.AddPreset("Load");
    EXPECT_TRUE(load.added);
    EXPECT_EQ(load.key, 1);
    // A name already in the list adds nothing; the two entries counted after the reread confirm
    // it.
    EXPECT_FALSE(store.AddPreset("Park").added);
    store.WritePanelPreset("X", "Load", "Relative Move", [](TZMAbstractIniFile* ini, const std::string& section) {
      ini->WriteFloat(section, "Distance", 12.5);
    });
    store.WriteCurrentPresetIndex(1);
  }
  // A fresh store on the same file: what a new process would read.
  WindowSettingsStore reread(path);
  const auto presets = reread.ReadPresets();
  ASSERT_TRUE(presets);
  ASSERT_EQ(presets->entries.size(), 2u);
  EXPECT_EQ(presets->entries[1].name, "Load");
  EXPECT_EQ(presets->currentIndex, 1);
  std::string type;
  double distance = 0;
  EXPECT_TRUE(reread.ReadPanelPreset("X", "Load", [&](const std::string& t, TZMAbstractIniFile* ini,
                                                       const std::string& section) {
    type = t;
    distance = ini->ReadFloat(section, "Distance", 0.0);
  }));
  EXPECT_EQ(type, "Relative Move");
  EXPECT_EQ(distance, 12.5);
  EXPECT_FALSE(reread.ReadPanelPreset("Phi", "Load", nullptr));  // that panel kept nothing under it

  // The callback works on the INI object that RemovePreset has open, so list entry and panel
  // values go in one operation. Phi kept nothing under Load, which also exercises erasing a panel
  // that is absent.
  const auto left = reread.RemovePreset(1, [](TZMIniFile& ini) {
    for (const char* axis : {"X", "Phi"}) WindowSettingsStore::ErasePanelPreset(ini, axis, "Load");
  });
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "Park");
  std::string error;
  const auto view = ui_test::ReadWithConfigParser(path, &error);
  ASSERT_TRUE(error.empty()) << error;
  // The view gains a section through its keys, so a count of zero means that no key is left there;
  // a bare header would not show.
  EXPECT_EQ(view.count("XFramework"), 0u);
  EXPECT_EQ(view.count("XFrameworkLoadRelative Move"), 0u);
  EXPECT_EQ(view.at("ManipulatorForm").at("PosCount"), "1");
}

TEST(WindowSettingsStore, ShownTypesFromTheListTheOldSwitchOrNothing) {
  struct Case {
    const char* axisSection;
    // No value means the axis was not found, which differs from a list with nothing in it.
    std::optional<std::vector<int>> shown;
  };
  const Case cases[] = {
      {"Name=X\r\nAbsolute Move=0\r\nRelative Move=1\r\nContinous Move=1\r\n",
       std::vector<int>{kMoveRelative, kMoveContinuous}},
      // A list missing one key is no list: the old continuous switch decides.
      {"Name=X\r\nAbsolute Move=0\r\nRelative Move=1\r\nIsMoveConstans=1\r\n",
       std::vector<int>{kMoveAbsolute, kMoveRelative, kMoveContinuous}},
      {"Name=X\r\n", std::vector<int>{kMoveAbsolute, kMoveRelative}},
      {"Name=Y\r\nAbsolute Move=1\r\n", std::nullopt},  // the axis is not named: the caller's defaults
  };
  for (const Case& c : cases) {
    ui_test::ScratchDir dir;
    const std::string path = dir.Write("t.zcf", std::string("[Manipulator]\r\nAxesCount=1\r\n[Axis0]\r\n") + c.axisSection);
    EXPECT_EQ(WindowSettingsStore(path).ReadShownTypes("X"), c.shown) << c.axisSection;
  }
  ui_test::ScratchDir dir;
  const std::string path = dir.Write("w.zcf", kTwoAxes);
  // The types go in as continuous, absolute and come back as absolute, continuous: one flag per
  // type is stored, not the order given.
  WindowSettingsStore(path).WriteShownTypes("Phi", {kMoveContinuous, kMoveAbsolute});
  EXPECT_EQ(WindowSettingsStore(path).ReadShownTypes("Phi"), (std::vector<int>{kMoveAbsolute, kMoveContinuous}));
  const auto view = ui_test::ReadWithConfigParser(path);
  // A hidden type is written as an explicit 0, because a missing key would make the whole list
  // count as absent.
  EXPECT_EQ(view.at("Axis1").at("Relative Move"), "0");
  EXPECT_EQ(view.at("Axis0").count("Relative Move"), 0u);  // the other axis is left alone
}

TEST(WindowSettingsStore, CompensationConfigurationsAreCappedAndTheChoiceKept) {
  ui_test::ScratchDir dir;
  std::string text = std::string(kTwoAxes) + "[CompensationConfig]\r\nCountCompensationConfig=5\r\n";
  for (int i = 0; i < 5; ++i)
    text += "[CompensationConfig" + std::to_string(i) + "]\r\nNameConfigCompensation=C" + std::to_string(i) + "\r\n";
  const std::string path = dir.Write("c.zcf", text);
  WindowSettingsStore store(path);
  store.WriteCompensationIndex(2);
  // Five configurations are stored and three asked for, so C3 and C4 are dropped; the stored
  // choice 2 is the last index that fits.
  const auto configs = WindowSettingsStore(path).ReadCompensationConfigs(3);
  ASSERT_TRUE(configs);
  EXPECT_EQ(configs->names, (std::vector<std::string>{"C0", "C1", "C2"}));
  EXPECT_EQ(configs->currentIndex, 2);
}

}  // namespace
