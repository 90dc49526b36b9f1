/*
 * Lets each test build its input files byte for byte in a temporary folder of its own, which
 * vanishes with the ScratchDir object, while fixtures are found through ORVEX_SOURCE_DIR, a string
 * literal the build has to define.
 */
#pragma once
// A scratch directory per test and whole-file helpers for the INI store tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/save_files.h"
#include "tests/support/file_text.h"

namespace ini_test {

inline std::string ReadBytes(const std::string& path) {
  return test_files::ReadWholeFile(path);
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string Fixture(const std::string& name) {
  return std::string(ORVEX_SOURCE_DIR "/tests/framework_core/fixtures/") + name;
}

using save_files::FileSizeLimit;

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zmini-XXXXXX").string();
    // mkdtemp puts the real name into the buffer in place of the X's.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScratchDir() {
    // With an error code, remove_all does not throw file-system errors out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ini_test
