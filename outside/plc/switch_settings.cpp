/*
 * Builds the ten pairs of switch places in layers: Read starts from kDefault, ReadFile lays the
 * settings file over them, and a valid environment pair then replaces all ten. Input that
 * ParseNumber or the order check refuses costs a message through Complain, and the places reached
 * so far stay. A file that cannot be opened yields no lines and so changes nothing, without a
 * message.
 */
#include "outside/plc/switch_settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace plcsim {

namespace {

// Blanks are stripped because from_chars does not accept them in front, and '\r' covers files with
// Windows line ends. The whole rest must be a finite number: " 40000 " passes, "40000mm" and "inf"
// do not, and *value then stays untouched.
bool ParseNumber(std::string text, double* value) {
  const size_t first = text.find_first_not_of(" \t\r");
  const size_t last = text.find_last_not_of(" \t\r");
  if (first == std::string::npos) return false;
  text = text.substr(first, last - first + 1);
  double parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

void Complain(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "PLC stand-in: %s: %s; the switches stay where they were\n", where.c_str(), what.c_str());
}

// What the file sets: per axis (0 every axis), each end when given.
struct Given {
  // Tells an end given as 0 from one the file leaves out.
  bool has[2] = {false, false};  // backward, forward
  double value[2] = {0, 0};
};

void ReadFile(const std::string& path, std::array<SwitchPlaces, SwitchSettings::kAxes>& places) {
  std::ifstream in(path);
  // Slot 0 holds the keys without a number, slots 1 to 10 those of one axis.
  std::array<Given, SwitchSettings::kAxes + 1> given{};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = path + " line " + std::to_string(number);
    const size_t comment = line.find_first_of(";#");
    if (comment != std::string::npos) line.resize(comment);
    const size_t equals = line.find('=');
    // The blank test must come first: it keeps the index in the second test from being npos.
    if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '[') continue;
    if (equals == std::string::npos) {
      Complain(where, "no key=value");
      continue;
    }
    std::string key = line.substr(0, equals);
    // With nothing before the '=', npos + 1 wraps to 0, the key becomes empty and is refused as
    // unknown.
    key.erase(key.find_last_not_of(" \t") + 1);
    key.erase(0, key.find_first_not_of(" \t"));
    const bool backward = key.rfind("Backward", 0) == 0;
    if (!backward && key.rfind("Forward", 0) != 0) {
      Complain(where, "unknown key " + key);
      continue;
    }
    // 8 and 7 are the lengths of the two words: "Backward3" leaves "3", and a bare "Backward"
    // leaves axis at 0.
    const std::string suffix = key.substr(backward ? 8 : 7);
    int axis = 0;
    if (!suffix.empty()) {
      const auto [end, ec] = std::from_chars(suffix.data(), suffix.data() + suffix.size(), axis);
      if (ec != std::errc() || end != suffix.data() + suffix.size() || axis < 1 || axis > SwitchSettings::kAxes) {
        Complain(where, "no axis 1..10 in key " + key);
        continue;
      }
    }
    double value = 0;
    if (!ParseNumber(line.substr(equals + 1), &value)) {
      Complain(where, key + " is not a number");
      continue;
    }
    // Values are only collected here, so a later line for the same key wins and general and
    // single-axis keys may come in any order.
    given[axis].has[backward ? 0 : 1] = true;
    given[axis].value[backward ? 0 : 1] = value;
  }
  // The places for every axis first, then each axis's own; a pair the wrong way round is refused.
  for (int axis = 1; axis <= SwitchSettings::kAxes; ++axis) {
    // With Backward=-500 and Backward3=-8000, axis 3 goes to -500 and then to -8000. Each step is
    // checked against the ends reached so far, so Forward=-3000 alone fails against the default
    // -2000, once for each axis.
    for (const Given& g : {given[0], given[axis]}) {
      SwitchPlaces next = places[axis - 1];
      if (g.has[0]) next.backward = g.value[0];
      if (g.has[1]) next.forward = g.value[1];
      if (next.backward < next.forward)
        places[axis - 1] = next;
      else
        Complain(path, "axis " + std::to_string(axis) + " would have its backward switch not below its forward one");
    }
  }
}

}  // namespace

std::array<SwitchPlaces, SwitchSettings::kAxes> SwitchSettings::Read(const std::string& filePath,
                                                                     const char* environment) {
  std::array<SwitchPlaces, kAxes> places;
  places.fill(kDefault);
  if (!filePath.empty()) ReadFile(filePath, places);
  if (environment != nullptr && *environment != '\0') {
    const std::string text = environment;
    const size_t comma = text.find(',');
    SwitchPlaces both{};
    const std::string where = std::string("environment ") + kVariable;
    // Only the first comma splits the text, so "1,2,3" fails on "2,3". The pair is taken whole or
    // not at all.
    if (comma == std::string::npos || !ParseNumber(text.substr(0, comma), &both.backward) ||
        !ParseNumber(text.substr(comma + 1), &both.forward)) {
      Complain(where, "\"" + text + "\" is not backward,forward");
    } else if (!(both.backward < both.forward)) {
      Complain(where, "the backward switch is not below the forward one");
    } else {
      places.fill(both);
    }
  }
  return places;
}

}  // namespace plcsim
