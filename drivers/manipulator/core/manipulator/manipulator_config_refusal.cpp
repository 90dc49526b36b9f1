// Whether a configuration file would load, asked before anything changes (the setup window's Open
// keeps the configuration in use when the file would be refused).
#include <filesystem>

#include "drivers/manipulator/core/kernel/section_critical.h"
#include "drivers/manipulator/core/manipulator/config_check.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "framework/tzminifile.h"

AnsiString Manipulator::ConfigurationRefusal(const AnsiString& path, bool replacing) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return "the file does not exist";
  SectionCritical::Scope section;
  TZMIniFile file(path, TZMIniFile::Access::ReadOnly);
  const ConfigCheck::Existing held = DescribeAxes();
  ConfigCheck::Existing judged = replacing ? ConfigCheck::Existing{} : held;
  // Wherever the axes go, the stops their controllers are owed stay owed.
  judged.owedByAxes = held.owedByAxes;
  judged.leftBehind = held.leftBehind;
  return ConfigCheck::Check(&file, judged);
}
