#pragma once
// The checks a configuration file passes before a manipulator loads it: counts and ports within
// their bounds, numbers that are finite and fit what they feed, ranges whose minimum is not above
// their maximum, velocities that give the controller a step rate, distances and speeds whose steps
// fit its 32-bit count, and dependences without loops.
#include <utility>
#include <vector>

#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "platform/win_types.h"

class TZMIniFile;

namespace ConfigCheck {

// The most axes one manipulator takes, over all the files it loads (the rules table's).
inline constexpr int kMaxAxes = ConfigRules::kMaxAxes;
// The longest transaction time-out a file may set, in milliseconds.
inline constexpr int kMaxProtocolTimeOut = ConfigRules::kMaxProtocolTimeOut;

// What the manipulator holds before the load: its axis count, each axis's units per revolution
// (which its section is checked with) and its dependence links (master index, dependant index),
// which the new links join.
struct Existing {
  int axisCount = 0;
  std::vector<double> unitsPerRevolution;  // per axis, as each axis gives them
  std::vector<std::pair<int, int>> links;
};

// Why the file must not be loaded, naming the key (and the axis), or empty when it may.
AnsiString Check(TZMIniFile* file, const Existing& existing);

// True when the text is a number that no double holds: NaN, an infinity or one too large.
bool IsNonFiniteNumber(const AnsiString& text);

}  // namespace ConfigCheck
