#include "platform/com_port_path.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>

namespace platform {

int ComPortNumber(const std::string& name) {
  if (name.size() <= 3) return -1;
  for (size_t i = 0; i < 3; ++i) {
    if ((name[i] & ~0x20) != "COM"[i]) return -1;  // Windows port names ignore letter case
  }
  const char* first = name.data() + 3;
  const char* last = name.data() + name.size();
  int value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return -1;
  return value;
}

std::string ComPortPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const int number = ComPortNumber(name);
  if (number <= 0) return {};
  const char* dirEnv = std::getenv("ORVEX_COM_DIR");
  std::string dir = (dirEnv && *dirEnv) ? dirEnv : "./com";
  if (dir.back() != '/') dir += '/';
  std::string linked = dir + "COM" + std::to_string(number);
  // A dangling link still names this port: its adapter is absent, not a reason to try a ttyS.
  struct stat st {};
  if (::lstat(linked.c_str(), &st) == 0) return linked;
  return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace platform
