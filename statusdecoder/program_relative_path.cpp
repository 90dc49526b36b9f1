#include "statusdecoder/program_relative_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace fs = std::filesystem;

AnsiString ProgramRelativePath(const AnsiString& path) {
  const AnsiString folder = platform::ExecutableDirectory();
  if (folder.empty()) return path;
  AnsiString slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::error_code error;
  const fs::path relative = fs::relative(fs::path(slashed), fs::path(folder), error);
  if (error || relative.empty()) return path;
  const AnsiString text = relative.generic_string();
  // Written as the Windows shell function writes it: "./" before a path that does not climb.
  if (text == ".." || text.rfind("../", 0) == 0) return text;
  return "./" + text;
}
