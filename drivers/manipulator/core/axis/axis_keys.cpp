// The keys an axis rewrites in its configuration file at once when their value changes.
#include <sys/stat.h>

#include <algorithm>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/kernel/section_critical.h"
#include "drivers/manipulator/core/manipulator/config_check.h"
#include "framework/tzminifile.h"

void Axis::WriteKeyToSections(const char* key, const AnsiString& value, bool firstOnly) {
  const AnsiString path = GetConfigPath();
  if (path.empty()) return;
  // Only an existing file is updated: opening a missing one would leave an empty file behind.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;
  SectionCritical::Scope section;
  TZMIniFile file(path);
  const AnsiString name = GetName();
  // A count no manipulator loads cannot name this axis's section.
  const int count = std::min(file.ReadInteger("Manipulator", "AxesCount", 0), ConfigCheck::kMaxAxes);
  for (int i = 0; i < count; ++i) {
    const AnsiString axisSection = "Axis" + std::to_string(i);
    if (file.ReadString(axisSection, "Name", "None") != name) continue;
    file.WriteString(axisSection, key, value);
    if (firstOnly) break;
  }
}
