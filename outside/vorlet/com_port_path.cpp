/*
 * Turns a port name into the path to open: a name with a slash passes unchanged, a COM name in any
 * letter case leads to a link or a ttyS device, and the rest give nullopt.
 */
#include "com_port_path.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace vorlet {

std::optional<std::string> ResolvePortPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  if (name.size() < 4) return std::nullopt;
  std::string prefix = name.substr(0, 3);
  for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (prefix != "COM") return std::nullopt;
  int number = 0;
  const char* first = name.data() + 3;
  const char* last = name.data() + name.size();
  auto [end, ec] = std::from_chars(first, last, number);
  if (ec != std::errc() || end != last || number <= 0) return std::nullopt;
  const char* dirEnv = std::getenv("ORVEX_COM_DIR");
  std::filesystem::path dir = dirEnv && *dirEnv ? dirEnv : "./com";
  // Rebuilt from the number, so "com03" also looks for COM3.
  std::filesystem::path linked = dir / ("COM" + std::to_string(number));
  std::error_code error;
  // A link to a vanished device still names the port: opening it then fails as "no connection".
  if (std::filesystem::exists(linked, error) || std::filesystem::is_symlink(linked, error)) return linked.string();
  // COM counts from 1 and ttyS from 0: COM3 is /dev/ttyS2.
  return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace vorlet
