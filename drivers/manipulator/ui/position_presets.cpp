/*
 * Keeps the preset names as numbered keys plus a counter, working directly on the store passed in,
 * with nothing cached between calls. The functions share one clamped count, so they scan the same
 * keys. Read skips empty keys, Add appends behind the last counted key, and Remove rewrites the
 * list without gaps.
 */
#include "drivers/manipulator/ui/position_presets.h"

#include <algorithm>

#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "framework/tzminifile.h"

namespace {

// PosCount as far as it is read: within the rules table's bounds.
int Count(TZMIniFile& file) {
  // A missing key counts as 0 and a negative number is clamped to 0, so callers can loop on the
  // result directly.
  const int count = file.ReadInteger(PositionPresets::kSection, ConfigRules::kPosCount.key, 0);
  return std::clamp(count, 0, static_cast<int>(ConfigRules::kPosCount.maximum));
}

}  // namespace

// The first set is refused anywhere in the name, '[' and ';' only in front: "a;b" passes, ";a"
// does not. An empty name passes too.
std::optional<std::string> PositionPresets::NameProblem(const std::string& name) {
  const bool breaksLine = name.find_first_of("=]\r\n") != std::string::npos;
  const bool startsBadly = !name.empty() && (name.front() == '[' || name.front() == ';');
  if (!breaksLine && !startsBadly) return std::nullopt;
  return "The preset name \"" + name +
         "\" cannot be stored in the configuration file: it may not contain '=', ']' or a line break, "
         "nor begin with '[' or ';'";
}

std::vector<PositionPresets::Entry> PositionPresets::Read(TZMIniFile& file, std::string* warning) {
  std::vector<Entry> entries;
  const int stated = file.ReadInteger(kSection, ConfigRules::kPosCount.key, 0);
  const int count = Count(file);
  if (warning != nullptr && stated > count) {
    *warning = "The configuration file lists " + std::to_string(stated) + " position presets (key PosCount in section " +
               kSection + "); " + ConfigRules::RangeText(ConfigRules::kPosCount) + " are kept, the first " +
               std::to_string(count) + " are read";
  }
  for (int i = 0; i < count; ++i) {
    std::string name = file.ReadString(kSection, Key(i), "");
    // The entry keeps its key number: with Position1 empty, the name in Position2 still carries
    // key 2, the number Remove needs.
    if (!name.empty()) entries.push_back({std::move(name), i});
  }
  return entries;
}

bool PositionPresets::Add(TZMIniFile& file, const std::string& name) {
  const int count = Count(file);
  for (int j = 0; j < count; ++j)
    if (file.ReadString(kSection, Key(j), "") == name) return false;
  if (FullProblem(file)) return false;
  // Keys count from 0, so the count is the next key: with 3 presets this writes Position3 and the
  // counter becomes 4.
  file.WriteString(kSection, Key(count), name);
  file.WriteInteger(kSection, "PosCount", count + 1);
  return true;
}

std::optional<std::string> PositionPresets::FullProblem(TZMIniFile& file) {
  if (ConfigRules::Within(ConfigRules::kPosCount, Count(file) + 1)) return std::nullopt;
  return "No position preset is added: the configuration file holds " + std::to_string(Count(file)) +
         ", the most that are kept (" + ConfigRules::RangeText(ConfigRules::kPosCount) + ")";
}

// The scanned keys are deleted before the kept names are written from 0 on: removing key 1 of A,
// B, C leaves Position0 = A, Position1 = C and a count of 2.
std::vector<PositionPresets::Entry> PositionPresets::Remove(TZMIniFile& file, int key) {
  const int count = Count(file);
  std::vector<std::string> kept;
  // Runs on to key when that lies past the count, so that key is deleted too; names past the count
  // are not kept.
  for (int i = 0; i < std::max(count, key + 1); ++i) {
    const std::string name = file.ReadString(kSection, Key(i), "");
    if (i != key && i < count && !name.empty()) kept.push_back(name);
    file.DeleteKey(kSection, Key(i));
  }
  std::vector<Entry> entries;
  for (size_t i = 0; i < kept.size(); ++i) {
    file.WriteString(kSection, Key(int(i)), kept[i]);
    entries.push_back({kept[i], int(i)});
  }
  file.WriteInteger(kSection, "PosCount", int(kept.size()));
  return entries;
}

int PositionPresets::ReadCurrentIndex(TZMIniFile& file) { return file.ReadInteger(kSection, "CurrentposIndex", 0); }

void PositionPresets::WriteCurrentIndex(TZMIniFile& file, int index) {
  file.WriteInteger(kSection, "CurrentposIndex", index);
}
