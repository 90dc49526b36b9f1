/*
 * Asks the dynamic linker which file this function's own address was loaded from, and looks for
 * the library in that file's folder.
 */
#include "drivers/manipulator/core/kernel/module_path.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

std::string RunTimeLibraryPath(const std::string& fileName) {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&RunTimeLibraryPath), &info) != 0 && info.dli_fname != nullptr) {
    std::error_code ec;
    const std::filesystem::path beside =
        std::filesystem::absolute(info.dli_fname, ec).parent_path() / std::filesystem::path(fileName);
    if (!ec && std::filesystem::is_regular_file(beside, ec)) return beside.string();
  }
  // With a slash in the path, dlopen does not search the library directories.
  return "./" + fileName;
}
