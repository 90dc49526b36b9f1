/*
 * Checks names by plain string comparison and length, and returns either a usable name or the
 * message that explains a refusal.
 */
#include "drivers/manipulator/ui/setup/name_rules.h"

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/kernel/match_name.h"

namespace {
// An empty text counts as blank too, since the search finds nothing in it.
bool Blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }
}  // namespace

bool NameRules::IsAxisNameUsed(const std::string& name, const std::vector<Axis*>& axes) {
  for (Axis* axis : axes)
    if (axis != nullptr && name == axis->GetName()) return true;
  return false;
}

std::string NameRules::UniqueAxisName(const std::string& base, const std::vector<Axis*>& axes) {
  if (!IsAxisNameUsed(base, axes)) return base;
  // The loop ends because each number gives a different name and the list is finite: with "X" and
  // "X 2" taken, "X" becomes "X 3".
  for (size_t n = 2;; ++n) {
    const std::string name = base + " " + std::to_string(n);
    if (!IsAxisNameUsed(name, axes)) return name;
  }
}

std::optional<std::string> NameRules::AxisNameProblem(const std::string& name) {
  if (Blank(name)) return "An axis needs a name: the configuration file finds its axes by their names";
  // A name of exactly kNameLength passes. The size counts bytes, so a character stored in several
  // bytes uses up more than one.
  if (name.size() > static_cast<size_t>(Zelmar::kNameLength))
    return "The axis name \"" + name + "\" is longer than " + std::to_string(Zelmar::kNameLength) + " characters";
  return std::nullopt;
}

std::optional<std::string> NameRules::CompensationConfigProblem(const std::string& name) {
  if (Blank(name)) return "Please enter a name for the compensation configuration";
  return std::nullopt;
}
