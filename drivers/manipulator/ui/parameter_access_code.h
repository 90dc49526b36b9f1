#pragma once
// The access code that guards the expert options of the setup windows. It is a setting of
// config.ini ([Manipulator] ParameterAccessCode), written there with its default when missing, so
// a site can change it.
#include <string>

class ParameterAccessCode {
 public:
  static constexpr const char* kSection = "Manipulator";
  static constexpr const char* kKey = "ParameterAccessCode";
  static constexpr const char* kDefault = "3827";

  // The code from config.ini (Manipulator::ConfigIniPath), under SectionCritical. The caller holds
  // no SectionCritical.
  static std::string Read();
  // Whether the entered text is the code exactly.
  static bool Matches(const std::string& entered);
};
