#pragma once
// For tests of saves: what a save may leave beside a file, and a disk with little room left.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace save_files {

// The files a save leaves beside file when it does not end: its temporary file
// ("<file>.saving.XXXXXX") or the copy of an in-place write ("<file>.previous").
inline std::vector<std::string> LeftBeside(const std::string& file) {
  const std::filesystem::path path(file);
  const std::string name = path.filename().string();
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    const std::string other = entry.path().filename().string();
    if (other.rfind(name + ".saving.", 0) == 0 || other == name + ".previous") left.push_back(entry.path().string());
  }
  return left;
}

// While it lives no file may grow past `bytes`, as on a disk with that little room left: a write
// past it fails with "File too large" (its signal ignored). Every save fails that way, even root's.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    const struct rlimit limit {bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit saved_ {};
  void (*signal_)(int);
};

}  // namespace save_files
