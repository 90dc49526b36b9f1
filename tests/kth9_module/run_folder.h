#pragma once
// A run directory of a test's own: the plug-ins linked from the build's run directory and a
// copy of the status masks file, so tests that make it current never share files.
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kth9test {

class RunFolder {
 public:
  explicit RunFolder(const std::string& tag) {
    namespace fs = std::filesystem;
    const fs::path run(ORVEX_RUN_DIR);
    root_ = fs::temp_directory_path() / ("orvex-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++count_));
    fs::remove_all(root_);
    for (const char* dir : {"dll/objects", "dll/forms", "DeviceStatus", "com"}) fs::create_directories(root_ / dir);
    for (const char* plugin : {"dll/objects/Vorlet.so", "dll/objects/Maskora.so", "dll/forms/Ostrel.so",
                               "dll/forms/Birrel.so", "dll/forms/Quenta.so", "dll/forms/Dallor.so"})
      fs::create_symlink(run / plugin, root_ / plugin);
    fs::copy_file(run / "DeviceStatus/KTH9Status.ini", MasksFile());
  }
  ~RunFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::filesystem::path& Path() const { return root_; }
  std::filesystem::path MasksFile() const { return root_ / "DeviceStatus/KTH9Status.ini"; }
  std::filesystem::path ComDir() const { return root_ / "com"; }
  static std::filesystem::path Library() { return std::filesystem::path(ORVEX_RUN_DIR) / "KTH9.so"; }

 private:
  static inline int count_ = 0;
  std::filesystem::path root_;
};

}  // namespace kth9test
