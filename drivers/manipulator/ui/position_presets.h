#pragma once
// The named position presets of the main window in the configuration file's [ManipulatorForm]
// section: PosCount, Position0.. (the names) and CurrentposIndex. Works on a store the caller has
// opened (under SectionCritical); entries remember the key they were read from.
#include <optional>
#include <string>
#include <vector>

class TZMIniFile;

class PositionPresets {
 public:
  static constexpr const char* kSection = "ManipulatorForm";

  struct Entry {
    std::string name;
    int key = 0;  // n of the key "Position" n
  };

  // Why a name cannot be a preset (it would break the file's lines and sections), or nothing.
  static std::optional<std::string> NameProblem(const std::string& name);

  // The non-empty names of Position0 .. Position(PosCount-1), in key order. A PosCount beyond the
  // rules table's bound reads that many only, and *warning (when given) says so.
  static std::vector<Entry> Read(TZMIniFile& file, std::string* warning = nullptr);
  // Appends the name unless a key holds it already, or the file holds as many presets as are
  // kept; true when appended.
  static bool Add(TZMIniFile& file, const std::string& name);
  // Why no preset can be added to the file (it holds the most there may be), or nothing.
  static std::optional<std::string> FullProblem(TZMIniFile& file);
  // Deletes the key of the entry and renumbers the names left from Position0 on, without gaps;
  // PosCount becomes their number. The entries as they now stand.
  static std::vector<Entry> Remove(TZMIniFile& file, int key);

  static int ReadCurrentIndex(TZMIniFile& file);
  static void WriteCurrentIndex(TZMIniFile& file, int index);

  static std::string Key(int n) { return "Position" + std::to_string(n); }
};
