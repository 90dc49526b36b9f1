#pragma once
// What the manipulator's windows keep in its configuration file besides the manipulator's own
// settings: the position presets and, under each, every panel's move form and its values; the move
// forms each panel offers; the chosen compensation configuration.
// Window-free: each call opens the file under SectionCritical, and none creates a missing file;
// the writers a save uses take the store it is building instead.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drivers/manipulator/ui/position_presets.h"

class TZMAbstractIniFile;
class TZMIniFile;

class WindowSettingsStore {
 public:
  explicit WindowSettingsStore(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  bool Exists() const;

  // --- position presets ([ManipulatorForm]) ---
  struct Presets {
    std::vector<PositionPresets::Entry> entries;
    int currentIndex = 0;
    std::string warning;  // a PosCount beyond the bound, or empty
  };
  // Nothing without a file.
  std::optional<Presets> ReadPresets() const;
  // Why no preset can be added, or nothing (also nothing without a file).
  std::optional<std::string> PresetsFullProblem() const;
  // Appends the name unless it is there; its key either way (-1 without a file or when refused).
  struct Added {
    bool added = false;
    int key = -1;
  };
  Added AddPreset(const std::string& name);
  // Deletes the preset under key and, through erasePanels on the opened file, what the panels keep
  // under its name; the presets left, renumbered.
  std::vector<PositionPresets::Entry> RemovePreset(int key, const std::function<void(TZMIniFile&)>& erasePanels);
  void WriteCurrentPresetIndex(int index);

  // --- one panel under a preset ([<axis>Framework] and [<axis>Framework<preset><type>]) ---
  // Stores the type name of the panel's form and lets save write its values into their section.
  using SectionWriter = std::function<void(TZMAbstractIniFile* ini, const std::string& section)>;
  void WritePanelPreset(const std::string& axisName, const std::string& preset, const std::string& typeName,
                        const SectionWriter& save);
  // The type name stored under the preset, handed with the opened file and the values' section to
  // load; false (load not called) without a file or without that preset.
  using SectionReader =
      std::function<void(const std::string& typeName, TZMAbstractIniFile* ini, const std::string& section)>;
  bool ReadPanelPreset(const std::string& axisName, const std::string& preset, const SectionReader& load) const;
  // On a file the caller opened: the preset's key, its values' section, and the panel's section
  // once it holds no preset.
  static void ErasePanelPreset(TZMIniFile& ini, const std::string& axisName, const std::string& preset);

  // --- the move forms a panel offers (the axis section's Absolute Move / Relative Move / Continous Move) ---
  // The move types offered to the axis named so, in the order of the file's axis sections; nothing
  // without a file or when no axis section carries the name (the caller's defaults apply).
  std::optional<std::vector<int>> ReadShownTypes(const std::string& axisName) const;
  // Writes for every move type whether it is among offered.
  void WriteShownTypes(const std::string& axisName, const std::vector<int>& offered);

  // --- the keys a save writes, on the store of the configuration being saved ---
  // The caller holds SectionCritical; the save writes the store once, with everything in it.
  static void WriteCurrentPresetIndex(TZMIniFile& ini, int index);
  static void WriteShownTypes(TZMIniFile& ini, const std::string& axisName, const std::vector<int>& offered);
  static void WriteCompensationIndex(TZMIniFile& ini, int index);

  // --- compensation ([CompensationConfig<n>], [Compensation]) ---
  // The compensation mode is not here: the manipulator reads it with its configuration and holds
  // it, and the windows show the mode it holds.
  struct CompensationConfigs {
    std::vector<std::string> names;
    int currentIndex = 0;
  };
  // At most maxCount names; nothing without a file.
  std::optional<CompensationConfigs> ReadCompensationConfigs(int maxCount) const;
  void WriteCompensationIndex(int index);

 private:
  std::string path_;
};
