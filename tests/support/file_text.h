#pragma once
// A file's whole content, read in one piece (a file of megabytes read a character at a time costs
// seconds under the sanitizers). A file that cannot be read gives "".
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_files {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

}  // namespace test_files
