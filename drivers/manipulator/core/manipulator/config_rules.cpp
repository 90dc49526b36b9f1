#include "drivers/manipulator/core/manipulator/config_rules.h"

#include <charconv>
#include <cmath>

namespace ConfigRules {

std::string NumberText(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    return std::to_string(static_cast<int64_t>(value));
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string RangeText(const Bounds& b) {
  std::string text = "from " + NumberText(b.minimum) + " to " + NumberText(b.maximum);
  if (b.unit[0] != '\0') text += std::string(" ") + b.unit;
  return text;
}

namespace {

StepRules RulesOf(const Motion& m) { return StepRules(m.gear, m.stepsPerRev, m.unitsPerRevolution); }

double& FactorOf(Motion& m, Factor f) {
  return f == Factor::kStepsPerRev ? m.stepsPerRev : f == Factor::kVelocity ? m.velocity : m.gear;
}

// The smallest value of the entered factor (of the sign the others need) that gives one step per
// second with the other two, rounded up to three significant digits (a whole number of steps), or
// nothing when the other two give no rate at all.
std::optional<double> LeastMoving(const Motion& m, Factor entered) {
  Motion probe = m;
  FactorOf(probe, entered) = 1.0;
  // The steps per second of one unit of the entered factor (the product is the same whichever
  // factor stands at 1); its inverse is the value of one step per second.
  const double perUnit = RulesOf(probe).Exact(probe.velocity);
  if (perUnit == 0.0 || !std::isfinite(perUnit)) return std::nullopt;
  const double exact = 1.0 / std::fabs(perUnit);
  const double step = entered == Factor::kStepsPerRev ? 1.0 : std::pow(10.0, std::floor(std::log10(exact)) - 2);
  const double sign = perUnit < 0.0 ? -1.0 : 1.0;
  // (a quotient a hair above a whole number is that number; the loop below checks it moves)
  double least = std::ceil(exact / step - 1e-9) * step;
  // Rounding may leave the product a hair under one step: the next value up moves.
  for (int i = 0; i < 3; ++i) {
    FactorOf(probe, entered) = sign * least;
    if (StepRate(probe) != 0.0) break;
    least += step;
  }
  return sign * least;
}

}  // namespace

double StepRate(const Motion& m) { return std::trunc(RulesOf(m).Exact(m.velocity)); }

std::optional<std::string> StepRateRefusal(const Motion& m, Factor entered, const std::string& field,
                                           const std::string& unit) {
  if (StepRate(m) != 0.0) return std::nullopt;
  const double value =
      entered == Factor::kStepsPerRev ? m.stepsPerRev : entered == Factor::kVelocity ? m.velocity : m.gear;
  const std::string withUnit = unit.empty() ? std::string() : " " + unit;
  std::string text = field + " " + NumberText(value) + withUnit +
                     " is not accepted: the axis would move at 0 steps per second (steps per revolution " +
                     NumberText(m.stepsPerRev) + ", velocity " + NumberText(m.velocity) + ", gear " +
                     NumberText(m.gear) + ")";
  if (const std::optional<double> least = LeastMoving(m, entered)) {
    text += "; " + field + " must be " + (*least < 0.0 ? "at most " : "at least ") + NumberText(*least) + withUnit;
  } else {
    text += "; set the other two first";
  }
  return text;
}

}  // namespace ConfigRules
