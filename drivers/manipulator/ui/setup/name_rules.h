#pragma once
// Names the setup windows accept, kept apart from the windows. Axis names are the keys of the
// configuration file (sections, dependences, backlash sections, compensation roles are found by
// them), so no two axes may share one; saved compensation configurations are found by name too.
#include <optional>
#include <string>
#include <vector>

class Axis;

class NameRules {
 public:
  // Some axis of the list has exactly this name (the edited axis itself included).
  static bool IsAxisNameUsed(const std::string& name, const std::vector<Axis*>& axes);
  // base when no axis has it, else base followed by " 2", " 3", ... the first one free.
  static std::string UniqueAxisName(const std::string& base, const std::vector<Axis*>& axes);
  // Why a typed axis name cannot be kept (empty, longer than an axis keeps); none when it can.
  // A name some axis has already is refused by IsAxisNameUsed, without a message.
  static std::optional<std::string> AxisNameProblem(const std::string& name);
  // Why a compensation configuration cannot be stored, applied or removed under this name.
  static std::optional<std::string> CompensationConfigProblem(const std::string& name);
};
