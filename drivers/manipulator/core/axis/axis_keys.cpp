// The keys an axis rewrites in its configuration file at once when their value changes.
#include <sys/stat.h>

#include <algorithm>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/kernel/section_critical.h"
#include "drivers/manipulator/core/manipulator/config_check.h"
#include "framework/tzminifile.h"
#include "platform/dialog_service.h"

void Axis::WriteKeyToSections(const char* key, const AnsiString& value, bool firstOnly) {
  WriteKeyToSections([&](TZMIniFile& file, const AnsiString& section) { file.WriteString(section, key, value); },
                     firstOnly);
}

void Axis::WriteAxisKey(double value, const AnsiString& key) {
  WriteKeyToSections([&](TZMIniFile& file, const AnsiString& section) { file.WriteFloat(section, key, value); },
                     false);
}

namespace {
// Keys of the docking positions by kind (1 dock, 2 receive); index into the axis's four positions.
const char* PositionKey(bool get, int kind) {
  if (kind == 1) return get ? "PositionGet_Dock" : "PositionPut_Dock";
  if (kind == 2) return get ? "PositionGet_Receive" : "PositionPut_Receive";
  return nullptr;
}
int PositionIndex(bool get, int kind) { return (kind - 1) * 2 + (get ? 0 : 1); }
}  // namespace

void Axis::SetPositionGet(double value, int kind) {
  const char* key = PositionKey(true, kind);
  if (key == nullptr) return;
  SetDockPosition(PositionIndex(true, kind), value);
  WriteAxisKey(value, key);
}

void Axis::SetPositionPut(double value, int kind) {
  const char* key = PositionKey(false, kind);
  if (key == nullptr) return;
  SetDockPosition(PositionIndex(false, kind), value);
  WriteAxisKey(value, key);
}

double Axis::GetPositionGet(int kind) { return PositionKey(true, kind) ? GetDockPosition(PositionIndex(true, kind)) : 0.0; }
double Axis::GetPositionPut(int kind) { return PositionKey(false, kind) ? GetDockPosition(PositionIndex(false, kind)) : 0.0; }

void Axis::WriteKeyToSections(const std::function<void(TZMIniFile&, const AnsiString&)>& write, bool firstOnly) {
  const AnsiString path = GetConfigPath();
  if (path.empty()) return;
  // Only an existing file is updated: opening a missing one would leave an empty file behind.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;
  // A file that cannot be saved is reported once the section (which the windows' timers take) is
  // left.
  platform::HeldNotices notices;
  SectionCritical::Scope section;
  TZMIniFile file(path, TZMIniFile::Access::WholeSave);
  const AnsiString name = GetName();
  // A count no manipulator loads cannot name this axis's section.
  const int count = std::min(file.ReadInteger("Manipulator", "AxesCount", 0), ConfigCheck::kMaxAxes);
  for (int i = 0; i < count; ++i) {
    const AnsiString axisSection = "Axis" + std::to_string(i);
    if (file.ReadString(axisSection, "Name", "None") != name) continue;
    write(file, axisSection);
    if (firstOnly) break;
  }
  std::string failure;
  if (!file.Save(&failure)) {
    platform::MessageBox(nullptr, "Error while writing INI file. Data not saved: " + failure, "Error",
                         platform::MB_OK | platform::MB_ICONERROR);
  }
}
