/*
 * Reads and writes the window-related keys of one INI file, which each member call opens afresh
 * through a local TZMIniFile, so no file state is kept between calls beyond the path. Member
 * functions return early when the file is missing, then enter the critical section, open the file
 * and do the work. Preset list handling is delegated to PositionPresets, while panel, axis and
 * compensation keys are handled here. The static overloads do neither the existence check nor the
 * locking: they work on an already opened store, and the member writers of the same name wrap
 * them.
 */
#include "drivers/manipulator/ui/window_settings_store.h"

#include <algorithm>

#include "drivers/manipulator/core/axis/axis_codes.h"
#include "drivers/manipulator/core/kernel/file_exists.h"
#include "drivers/manipulator/core/kernel/section_critical.h"
#include "framework/tzminifile.h"

// Reading takes no hold of the file (a save replaces it whole, so a read sees one version): a read
// never fails, nor says so, because another program is saving the file at that moment.

namespace {

constexpr const char* kManipulator = "Manipulator";
constexpr const char* kCompensation = "Compensation";

std::string FrameworkSection(const std::string& axisName) { return axisName + "Framework"; }

// Calls f with each axis section of the file whose Name is axisName.
template <typename F>
void ForEachNamedAxis(TZMIniFile& ini, const std::string& axisName, F f) {
  // A missing AxesCount reads as 0, so f is never called and callers see the axis as not found.
  const int count = ini.ReadInteger(kManipulator, "AxesCount", 0);
  for (int i = 0; i < count; ++i) {
    const std::string section = "Axis" + std::to_string(i);
    // A section without a Name reads as "0" and so matches only an axis of that name. The loop
    // goes on after a match, so f runs once for each section sharing the name.
    if (ini.ReadString(section, "Name", "0") == axisName) f(section);
  }
}

}  // namespace

bool WindowSettingsStore::Exists() const { return FileExists(path_); }

std::optional<WindowSettingsStore::Presets> WindowSettingsStore::ReadPresets() const {
  if (!Exists()) return std::nullopt;
  Presets presets;
  // Declared before ini, so ini is destroyed first and its whole lifetime lies inside the critical
  // section. The other members keep the same order.
  SectionCritical::Scope section;
  TZMIniFile ini(path_, TZMIniFile::Access::ReadOnly);
  presets.entries = PositionPresets::Read(ini, &presets.warning);
  presets.currentIndex = PositionPresets::ReadCurrentIndex(ini);
  return presets;
}

std::optional<std::string> WindowSettingsStore::PresetsFullProblem() const {
  if (!Exists()) return std::nullopt;
  SectionCritical::Scope section;
  TZMIniFile ini(path_, TZMIniFile::Access::ReadOnly);
  return PositionPresets::FullProblem(ini);
}

WindowSettingsStore::Added WindowSettingsStore::AddPreset(const std::string& name) {
  Added result;
  if (!Exists()) return result;
  SectionCritical::Scope section;
  TZMIniFile ini(path_);
  result.added = PositionPresets::Add(ini, name);
  // The key is looked up by reading the list back, whatever Add returned, so a name that was
  // already present still yields its key. With no match the key stays -1.
  for (const auto& e : PositionPresets::Read(ini))
    if (e.name == name) result.key = e.key;
  return result;
}

std::vector<PositionPresets::Entry> WindowSettingsStore::RemovePreset(
    int key, const std::function<void(TZMIniFile&)>& erasePanels) {
  if (!Exists()) return {};
  SectionCritical::Scope section;
  TZMIniFile ini(path_);
  std::vector<PositionPresets::Entry> left = PositionPresets::Remove(ini, key);
  // Runs on the same open file after the preset is gone from the list. The callback gets only the
  // file, so the caller must already know the name whose panel data it erases.
  if (erasePanels) erasePanels(ini);
  return left;
}

void WindowSettingsStore::WriteCurrentPresetIndex(int index) {
  if (!Exists()) return;
  SectionCritical::Scope section;
  TZMIniFile ini(path_);
  WriteCurrentPresetIndex(ini, index);
}

void WindowSettingsStore::WriteCurrentPresetIndex(TZMIniFile& ini, int index) {
  PositionPresets::WriteCurrentIndex(ini, index);
}

void WindowSettingsStore::WritePanelPreset(const std::string& axisName, const std::string& preset,
                                           const std::string& typeName, const SectionWriter& save) {
  if (preset.empty() || !Exists()) return;
  SectionCritical::Scope section;
  TZMIniFile ini(path_);
  ini.WriteString(FrameworkSection(axisName), preset, typeName);
  // For axis "X", preset "P" and type "T", the key P=T goes into [XFramework] and the values into
  // [XFrameworkPT]. ReadPanelPreset and ErasePanelPreset build the same name, so all three must
  // change together.
  if (save) save(&ini, FrameworkSection(axisName) + preset + typeName);
}

bool WindowSettingsStore::ReadPanelPreset(const std::string& axisName, const std::string& preset,
                                          const SectionReader& load) const {
  if (preset.empty() || !Exists()) return false;
  SectionCritical::Scope section;
  TZMIniFile ini(path_, TZMIniFile::Access::ReadOnly);
  const std::string type = ini.ReadString(FrameworkSection(axisName), preset, "");
  // An empty stored type counts as no preset, since the type is needed to name the values'
  // section.
  if (type.empty()) return false;
  if (load) load(type, &ini, FrameworkSection(axisName) + preset + type);
  return true;
}

void WindowSettingsStore::ErasePanelPreset(TZMIniFile& ini, const std::string& axisName, const std::string& preset) {
  const std::string section = FrameworkSection(axisName);
  // Must be read before the key is deleted: the type is part of the name of the values' section
  // erased at the end.
  const std::string type = ini.ReadString(section, preset, "");
  ini.DeleteKey(section, preset);
  std::vector<std::string> keys;
  ini.ReadSection(section, &keys);
  if (keys.empty()) ini.EraseSection(section);
  ini.EraseSection(section + preset + type);
}

std::optional<std::vector<int>> WindowSettingsStore::ReadShownTypes(const std::string& axisName) const {
  if (!Exists()) return std::nullopt;
  std::optional<std::vector<int>> shown;
  SectionCritical::Scope section;
  TZMIniFile ini(path_, TZMIniFile::Access::ReadOnly);
  ForEachNamedAxis(ini, axisName, [&](const std::string& axisSection) {
    // Set on the first matching section, so an axis that was found but has every type switched off
    // gives an empty list, which differs from nothing.
    if (!shown) shown.emplace();
    // The stored list counts only when the keys of all move types exist; if even one is absent,
    // the section is read by the older rule below.
    const bool listed = std::all_of(std::begin(kMoveTypes), std::end(kMoveTypes),
                                    [&](int type) { return ini.ValueExists(axisSection, MoveTypeName(type)); });
    if (listed) {
      for (int type : kMoveTypes)
        if (ini.ReadBool(axisSection, MoveTypeName(type), false)) shown->push_back(type);
      // Leaves only the lambda; further sections with the same name still append their types to
      // shown.
      return;
    }
    // A file from before the list: absolute and relative, continuous when the axis allowed it.
    shown->push_back(kMoveAbsolute);
    shown->push_back(kMoveRelative);
    if (ini.ReadBool(axisSection, "IsMoveConstans", false)) shown->push_back(kMoveContinuous);
  });
  return shown;
}

void WindowSettingsStore::WriteShownTypes(const std::string& axisName, const std::vector<int>& offered) {
  if (!Exists()) return;
  SectionCritical::Scope section;
  TZMIniFile ini(path_);
  WriteShownTypes(ini, axisName, offered);
}

void WindowSettingsStore::WriteShownTypes(TZMIniFile& ini, const std::string& axisName,
                                          const std::vector<int>& offered) {
  // Types not offered are written as false rather than skipped, because ReadShownTypes accepts the
  // list only when every key is present.
  ForEachNamedAxis(ini, axisName, [&](const std::string& axisSection) {
    for (int type : kMoveTypes)
      ini.WriteBool(axisSection, MoveTypeName(type),
                    std::find(offered.begin(), offered.end(), type) != offered.end());
  });
}

std::optional<WindowSettingsStore::CompensationConfigs> WindowSettingsStore::ReadCompensationConfigs(
    int maxCount) const {
  if (!Exists()) return std::nullopt;
  CompensationConfigs configs;
  SectionCritical::Scope section;
  TZMIniFile ini(path_, TZMIniFile::Access::ReadOnly);
  // With 12 stored and maxCount 8, eight names are read; a zero or negative count reads none. A
  // section without a name still adds an empty string, so positions in names match the section
  // numbers.
  const int count = std::min(ini.ReadInteger("CompensationConfig", "CountCompensationConfig", 0), maxCount);
  for (int i = 0; i < count; ++i)
    configs.names.push_back(ini.ReadString("CompensationConfig" + std::to_string(i), "NameConfigCompensation", ""));
  // Returned as stored, without comparing it to the number of names read, so it can lie outside
  // names when maxCount cuts the list.
  configs.currentIndex = ini.ReadInteger(kCompensation, "CurrentPosSampleIndex", 0);
  return configs;
}

void WindowSettingsStore::WriteCompensationIndex(int index) {
  if (!Exists()) return;
  SectionCritical::Scope section;
  TZMIniFile ini(path_);
  WriteCompensationIndex(ini, index);
}

void WindowSettingsStore::WriteCompensationIndex(TZMIniFile& ini, int index) {
  ini.WriteInteger(kCompensation, "CurrentPosSampleIndex", index);
}
