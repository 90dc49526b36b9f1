#include "drivers/manipulator/core/manipulator/config_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "drivers/manipulator/core/axis/step_rules.h"
#include "drivers/manipulator/core/motors/motor_values.h"
#include "framework/tzminifile.h"

namespace ConfigCheck {
namespace {

// Keys of an axis section that are read as numbers with a fraction.
const char* const kFloatKeys[] = {
    "MinPosition", "MaxPosition", "MinAcceleration", "MaxAcceleration", "MinDeceleration", "MaxDeceleration",
    "MinVelocity", "MaxVelocity", "Gear", "CalibrationVelocity", "BLSDistance", "FLSDistance", "FVelocityLS",
    "EncoderGearFactor", "EncoderWindowSize", "Velocity", "Acceleration", "Deceleration", "DistanceFromRefPoint",
    "VelocityCalibDrive", "BLSCalibration", "FactorDependency", "MotionCurrent", "NormalCurrent",
    "CurrentNormalMax", "CurrentMotionMax", "DeltaRange", "VisualAutoCalibration", "PositionGet_Dock",
    "PositionPut_Dock", "PositionGet_Receive", "PositionPut_Receive", "MotorStepsPerRev"};

// Keys read as a number and truncated to a 32-bit integer.
const ConfigRules::Bounds kIntegerFloats[] = {ConfigRules::kMotorStepsPerRev, ConfigRules::kBLSCalibration};

// Keys read as whole numbers that go into one byte of every frame to the controller.
const ConfigRules::Bounds kByteKeys[] = {ConfigRules::kMotorDeviceAddress, ConfigRules::kMotorLogicalGroup};

AnsiString Section(int i) { return "Axis" + std::to_string(i); }

// Whether the text is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(const AnsiString& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int more = 0;
    unsigned int low = 0x80, high = 0xBF;  // the allowed range of the first continuation byte
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + more >= text.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return false;
    }
    i += more + 1;
  }
  return true;
}

AnsiString Number(double v) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? AnsiString(buffer, end) : AnsiString("?");
}

AnsiString KeyText(const AnsiString& key, const AnsiString& section) {
  return "key " + key + " in section " + section;
}

AnsiString CheckFloat(TZMIniFile* f, const AnsiString& section, const AnsiString& key) {
  const AnsiString text = f->ReadString(section, key, "");
  if (IsNonFiniteNumber(text)) return KeyText(key, section) + " is not a finite number (" + text + ")";
  return "";
}

// The values a controller gets in steps.
struct StepKey {
  const char* key;
  StepRules::Kind kind;
};
const StepKey kStepKeys[] = {{"BLSDistance", StepRules::Kind::kDistance},
                             {"FLSDistance", StepRules::Kind::kDistance},
                             {"EncoderWindowSize", StepRules::Kind::kDistance},
                             {"FVelocityLS", StepRules::Kind::kSpeed}};

// The widest value whose steps fit, cut toward zero to six decimals so that the value shown fits too.
double WidestFitting(const StepRules& rules, StepRules::Kind kind) {
  double widest = std::floor(rules.Largest() * 1e6) / 1e6;
  for (int i = 0; i < 3 && widest > 0.0 && !rules.Fits({"", widest, kind}); ++i) widest -= 1e-6;
  return widest;
}

// A value whose steps at the section's own gear and steps per revolution do not fit the
// controller's 32-bit count: the loader could not take it, and a save would write another.
AnsiString CheckStepCounts(TZMIniFile* f, const AnsiString& s, double gear, double steps, double unitsPerRevolution) {
  const StepRules rules(gear, steps, unitsPerRevolution);
  std::vector<StepRules::Kept> kept;
  for (const StepKey& k : kStepKeys) kept.push_back({k.key, f->ReadFloat(s, k.key, 0.0), k.kind});
  const std::optional<StepRules::Kept> refused = rules.FirstUncountable(kept);
  if (!refused) return "";
  const double widest = WidestFitting(rules, refused->kind);
  const ConfigRules::Bounds fitting{refused->field, -widest, widest, ""};
  return KeyText(refused->field, s) + " is " + ConfigRules::NumberText(refused->value) +
         ": more steps than a 32-bit count holds at Gear " + ConfigRules::NumberText(gear) + " and MotorStepsPerRev " +
         ConfigRules::NumberText(steps) + "; a value " + ConfigRules::RangeText(fitting) + " is needed";
}

// The axis count and the numbers of the manipulator section. A count below 0 makes no axes.
AnsiString CheckManipulator(TZMIniFile* f, const Existing& existing, int* count) {
  *count = std::max(f->ReadInteger("Manipulator", ConfigRules::kAxesCount.key, 0), 0);
  if (!ConfigRules::Within(ConfigRules::kAxesCount, *count)) {
    return KeyText("AxesCount", "Manipulator") + " is " + std::to_string(*count) + "; " +
           ConfigRules::RangeText(ConfigRules::kAxesCount) + " are supported";
  }
  if (existing.axisCount + *count > kMaxAxes) {
    return KeyText("AxesCount", "Manipulator") + " adds " + std::to_string(*count) + " axes to the " +
           std::to_string(existing.axisCount) + " loaded; at most " + std::to_string(kMaxAxes) + " are supported";
  }
  for (const char* key : {"CenterSamplePosX", "CenterSamplePosY"}) {
    if (AnsiString why = CheckFloat(f, "Manipulator", key); !why.empty()) return why;
  }
  return "";
}

// The units per revolution section i is checked with: the held axis's own, else those of the
// kind of axis the file makes.
double UnitsPerRevolutionOfSection(TZMIniFile* f, const Existing& existing, int i) {
  if (i >= existing.axisCount) {
    const bool rotary = f->ReadBool("Manipulator", "IsRotatoric" + std::to_string(i - existing.axisCount), false);
    return StepRules::UnitsPerRevolutionOf(rotary);
  }
  if (i < static_cast<int>(existing.unitsPerRevolution.size())) return existing.unitsPerRevolution[i];
  return StepRules::UnitsPerRevolutionOf(false);
}

// The numbers of one axis section that exists in the file.
AnsiString CheckAxis(TZMIniFile* f, int index, double unitsPerRevolution) {
  const AnsiString s = Section(index);
  for (const char* key : kFloatKeys) {
    if (AnsiString why = CheckFloat(f, s, key); !why.empty()) return why;
  }
  const AnsiString name = f->ReadString(s, "Name", "None");
  if (!IsUtf8(name)) return KeyText("Name", s) + " is not UTF-8 text";
  for (const char* suffix : {"Forward backlash elimination", "Backward backlash elimination"}) {
    if (AnsiString why = CheckFloat(f, name + suffix, "Backlash"); !why.empty()) return why;
  }
  for (const ConfigRules::Bounds& rule : kIntegerFloats) {
    const double v = std::trunc(f->ReadFloat(s, rule.key, 0.0));
    if (!(v >= ConfigRules::kInt32Min && v <= ConfigRules::kInt32Max))
      return KeyText(rule.key, s) + " (" + Number(v) + ") does not fit a 32-bit count; a value " +
             ConfigRules::RangeText(rule) + " is needed";
  }
  for (const char* key : {"Acceleration", "Deceleration"}) {
    // Ramps are kept to four decimals: the value must stay finite through that rounding.
    const double v = f->ReadFloat(s, key, 0.1);
    if (!std::isfinite(std::nearbyint(v * 10000.0) / 10000.0)) {
      return KeyText(key, s) + " (" + Number(v) + ") is too large for a ramp";
    }
  }
  const int timeout = f->ReadInteger(s, ConfigRules::kProtocolTimeOut.key, 50);
  if (!ConfigRules::Within(ConfigRules::kProtocolTimeOut, timeout)) {
    return KeyText(ConfigRules::kProtocolTimeOut.key, s) + " is " + std::to_string(timeout) + "; at most " +
           std::to_string(ConfigRules::kMaxProtocolTimeOut) +
           " ms are supported (a stop waits that long for a controller that does not answer)";
  }
  for (const ConfigRules::Bounds& rule : kByteKeys) {
    // A key missing or not a number gives its default (which lies within).
    const int v = f->ReadInteger(s, rule.key, std::numeric_limits<int>::min());
    if (v == std::numeric_limits<int>::min() && f->ReadInteger(s, rule.key, 0) == 0) continue;
    if (!ConfigRules::Within(rule, v)) {
      return KeyText(rule.key, s) + " is " + std::to_string(v) + "; a value " + ConfigRules::RangeText(rule) +
             " is needed";
    }
  }
  const double gear = f->ReadFloat(s, "Gear", 0.0);
  const double steps = std::trunc(f->ReadFloat(s, "MotorStepsPerRev", 400.0));
  return CheckStepCounts(f, s, gear, steps, unitsPerRevolution);
}

// Depth-first search for a loop; the path of the loop found, from its first axis back to it.
bool FindLoop(int node, const std::vector<std::vector<int>>& edges, std::vector<int>& state, std::vector<int>& path) {
  state[node] = 1;  // on the current path
  path.push_back(node);
  for (int next : edges[node]) {
    if (state[next] == 1) {
      path.erase(path.begin(), std::find(path.begin(), path.end(), next));
      path.push_back(next);
      return true;
    }
    if (state[next] == 0 && FindLoop(next, edges, state, path)) return true;
  }
  path.pop_back();
  state[node] = 2;  // done, no loop through it
  return false;
}

// The dependence links as the loader will make them, with those the manipulator has already.
AnsiString CheckDependence(TZMIniFile* f, const Existing& existing, int total) {
  std::vector<AnsiString> names(total);
  std::map<AnsiString, int> first;  // axes are found by name: the first one with that name
  for (int i = 0; i < total; ++i) {
    names[i] = f->ReadString(Section(i), "Name", "None");
    first.emplace(names[i], i);
  }
  std::vector<std::vector<int>> edges(total);
  for (const auto& [master, dependant] : existing.links) {
    if (master >= 0 && master < total && dependant >= 0 && dependant < total) edges[master].push_back(dependant);
  }
  for (int i = 0; i < total; ++i) {
    const AnsiString s = Section(i);
    if (!f->SectionExists(s)) continue;
    const auto master = first.find(names[i]);
    // As the loader reads them: no more than a manipulator has axes.
    const int count = std::min(f->ReadInteger(s, "CountAxisDependence", 0), kMaxAxes);
    for (int k = 0; k < count; ++k) {
      const AnsiString key = "AxisDependence" + std::to_string(k);
      const auto dependant = first.find(f->ReadString(s, key, ""));
      if (master == first.end() || dependant == first.end()) continue;  // the loader skips the link
      if (dependant->second == master->second) {
        return "axis " + names[i] + " (section " + s + ") depends on itself (" + KeyText(key, s) + ")";
      }
      edges[master->second].push_back(dependant->second);
    }
  }
  std::vector<int> state(total, 0);
  for (int i = 0; i < total; ++i) {
    std::vector<int> path;
    if (state[i] == 0 && FindLoop(i, edges, state, path)) {
      AnsiString loop;
      for (int node : path) loop += (loop.empty() ? "" : " -> ") + names[node];
      return "the dependence of axes " + loop + " is a loop";
    }
  }
  return "";
}

// Whether the section gives its axis that controller, its whole address, as the loader reads the
// section (a section the file lacks gives the defaults): the next driver of that controller takes
// over its stop. A driver that carries a group reaches no controller of another group.
bool GivesController(TZMIniFile* f, const AnsiString& s, const OwedStops::Controller& c) {
  return f->ReadInteger(s, "MotorDriverType", 0) == c.type &&
         f->ReadInteger(s, "MotorDeviceAddress", motor::kBroadcastAddress) == c.address &&
         (c.group < 0 || f->ReadInteger(s, "MotorLogicalGroup", motor::kBroadcastGroup) == c.group) &&
         f->ReadInteger(s, "AxisPortNo", -1) == c.port && f->ReadString(s, "AxisIP", "0.0.0.0") == c.ip;
}

// A stop owed to a controller that no axis of the loaded configuration would talk to would never
// be sent: the controller, silent when it was stopped, would drive on once it answers.
AnsiString CheckOwedStops(TZMIniFile* f, const Existing& existing, int total) {
  const auto given = [&](const OwedStops::Controller& c) {
    for (int i = 0; i < total; ++i)
      if (GivesController(f, Section(i), c)) return true;
    return false;
  };
  for (const OwedStops::Controller& c : existing.owedByAxes) {
    if (!given(c)) {
      return "a stop is still owed to the controller of axis " + c.axis + " (" + c.Where() +
             "), which no axis of this file talks to: load again once that controller answers";
    }
  }
  for (const OwedStops::Controller& c : existing.leftBehind) {
    if (!given(c)) {
      return "a stop is still owed to the controller of axis " + c.axis + " (" + c.Where() +
             ") of a configuration closed before, and no axis of this file talks to that controller: load "
             "one that does, and the stop goes to that controller first when it answers";
    }
  }
  return "";
}

}  // namespace

bool IsNonFiniteNumber(const AnsiString& text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r')) --e;
  if (b < e && (text[b] == '+' || text[b] == '-')) ++b;
  AnsiString word;
  for (size_t i = b; i < e; ++i) word += static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] + 32 : text[i]);
  if (word == "nan" || word == "inf" || word == "infinity") return true;
  // A number whose exponent no double reaches.
  for (char& c : word)
    if (c == ',') c = '.';
  double value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (end != word.data() + word.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    const size_t exponent = word.find('e');
    return exponent == AnsiString::npos || (exponent + 1 < word.size() && word[exponent + 1] != '-');
  }
  return ec == std::errc() && !std::isfinite(value);
}

AnsiString Immovable(TZMIniFile* f, const AnsiString& s) {
  const char* key = nullptr;
  if (f->ReadFloat(s, "Gear", 0.0) == 0.0) {
    key = "Gear";
  } else if (std::trunc(f->ReadFloat(s, "MotorStepsPerRev", 400.0)) == 0.0) {
    key = "MotorStepsPerRev";
  } else {
    return "";
  }
  const AnsiString value = f->ValueExists(s, key) ? "is " + Number(f->ReadFloat(s, key, 0.0)) : AnsiString("is missing");
  return "key " + AnsiString(key) + " " + value + ": the axis cannot move (every move would run at 0 steps per second)";
}

AnsiString Check(TZMIniFile* f, const Existing& existing) {
  if (f->Unread()) return "it could not be read";  // (the file's message says why)
  if (!f->SectionExists("Manipulator")) return "it holds no manipulator (it has no section Manipulator)";
  int count = 0;
  if (AnsiString why = CheckManipulator(f, existing, &count); !why.empty()) return why;
  const int total = existing.axisCount + count;
  for (int i = 0; i < total; ++i) {
    // A section the file lacks gives the documented defaults; only what the file says is checked.
    if (!f->SectionExists(Section(i))) continue;
    if (AnsiString why = CheckAxis(f, i, UnitsPerRevolutionOfSection(f, existing, i)); !why.empty()) return why;
  }
  if (AnsiString why = CheckDependence(f, existing, total); !why.empty()) return why;
  return CheckOwedStops(f, existing, total);
}

}  // namespace ConfigCheck
