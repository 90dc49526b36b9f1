/*
 * Formats the numbers and ranges that messages quote from the Bounds entries.
 */
#include "drivers/manipulator/core/manipulator/config_rules.h"

#include <charconv>
#include <cmath>

namespace ConfigRules {

std::string NumberText(double value) {
  // Below 1e15 the cast to int64_t cannot overflow; 255.0 gives "255".
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    return std::to_string(static_cast<int64_t>(value));
  // Sign, 15 digits, point and exponent take at most 22 characters.
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string RangeText(const Bounds& b) {
  std::string text = "from " + NumberText(b.minimum) + " to " + NumberText(b.maximum);
  if (b.unit[0] != '\0') text += std::string(" ") + b.unit;
  return text;
}

}  // namespace ConfigRules
