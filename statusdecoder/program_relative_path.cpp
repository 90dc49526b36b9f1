#include "statusdecoder/program_relative_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

AnsiString ProgramRelativePath(const AnsiString& path) {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return path;
  AnsiString slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const fs::path relative = fs::relative(fs::path(slashed), program.parent_path(), error);
  if (error || relative.empty()) return path;
  const AnsiString text = relative.generic_string();
  // Written as the Windows shell function writes it: ".\" before a path that does not climb.
  if (text == ".." || text.rfind("../", 0) == 0) return text;
  return "./" + text;
}
