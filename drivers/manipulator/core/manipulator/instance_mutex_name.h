#pragma once
// The name of the mutex that marks a configuration file in use by a manipulator: "Manip-" and the
// path without its backslashes. Hosts look it up before they start one.
#include <string>

inline std::string InstanceMutexName(const std::string& path) {
  std::string name = "Manip-";
  for (char c : path)
    if (c != '\\') name += c;
  return name;
}
