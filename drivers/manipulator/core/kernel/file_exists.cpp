/*
 * Treats a failed lookup as false instead of throwing, because the error code is discarded.
 */
#include "drivers/manipulator/core/kernel/file_exists.h"

#include <filesystem>
#include <system_error>

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}
