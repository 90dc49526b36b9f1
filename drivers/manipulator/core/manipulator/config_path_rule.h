#pragma once
// How the main window reads the configuration path that config.ini names.
#include <string>

class ConfigPathRule {
 public:
  static constexpr const char* kNone = "none";

  // The path to load for a stored value: "none" (also for "0" and an empty value) when no file is
  // named; an absolute path as it stands; a relative one ('\' or '/' separators, a leading
  // separator allowed) under folder. A path from another machine (a drive letter) is kept as it
  // is, so that loading reports it as not found.
  static std::string Resolve(const std::string& stored, const std::string& folder);
  static bool IsNone(const std::string& path) { return path == kNone; }
};
