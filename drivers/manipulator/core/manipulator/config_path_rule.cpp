/*
 * Maps a stored configuration path to the path to load, or to kNone when it names nothing.
 */
#include "drivers/manipulator/core/manipulator/config_path_rule.h"

#include <algorithm>

#include "platform/paths.h"

std::string ConfigPathRule::Resolve(const std::string& stored, const std::string& folder) {
  if (stored.empty() || stored == kNone || stored == "0") return kNone;
  if (platform::IsForeignPath(stored)) return stored;
  std::string path = stored;
  std::replace(path.begin(), path.end(), '\\', '/');
  // The stored text decides: a leading backslash still means relative, so \cfg\a.ini under /home
  // gives /home/cfg/a.ini.
  if (path.front() == '/' && stored.front() == '/') return path;  // absolute on this machine
  const size_t start = path.find_first_not_of('/');
  if (start == std::string::npos) return kNone;
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  return base + path.substr(start);
}
