/*
 * Carries the sections of a module that did not load from one run to the next. Read copies them
 * into memory with the "Module<N>" prefix cut off, and Write puts them back under whatever number
 * the module then has. Both find sections through BelongsTo.
 */
#include "shell/kept_module.h"

#include "framework/tzminifile.h"

namespace {
std::string ModuleName(int number) { return "Module" + std::to_string(number); }

std::vector<std::string> SectionsOf(TZMIniFile& ini, int number) {
  std::vector<std::string> all, own;
  ini.ReadSections(&all);
  for (const std::string& name : all)
    if (KeptModule::BelongsTo(name, number)) own.push_back(name);
  return own;
}
}  // namespace

bool KeptModule::BelongsTo(const std::string& section, int number) {
  const std::string name = ModuleName(number);
  if (section.compare(0, name.size(), name) != 0) return false;
  const std::string rest = section.substr(name.size());
  // "Module1" must not claim "Module10": what follows the number is "-", "Form" or nothing.
  return rest.empty() || rest[0] == '-' || rest.compare(0, 4, "Form") == 0;
}

KeptModule KeptModule::Read(TZMIniFile& ini, int number, int place) {
  KeptModule kept;
  kept.place = place;
  kept.number_ = number;
  const size_t prefix = ModuleName(number).size();
  for (const std::string& name : SectionsOf(ini, number)) {
    // Only the suffix is kept, so the number can change: "Module3-Driver" is stored as "-Driver"
    // and comes back as "Module1-Driver" when written as module 1.
    Section section{name.substr(prefix), {}};
    std::vector<std::string> keys;
    ini.ReadSection(name, &keys);
    for (const std::string& key : keys) section.entries.emplace_back(key, ini.ReadString(name, key, ""));
    kept.sections_.push_back(std::move(section));
  }
  return kept;
}

void KeptModule::Write(TZMIniFile& ini, int number) const {
  if (number == number_) return;
  // Without this, keys of the module that had this number before would mix with the ones written
  // below.
  for (const std::string& name : SectionsOf(ini, number)) ini.EraseSection(name);
  for (const Section& section : sections_)
    for (const auto& [key, value] : section.entries) ini.WriteString(ModuleName(number) + section.suffix, key, value);
}
