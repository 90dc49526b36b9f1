#pragma once
// The checks a configuration file passes before a manipulator loads it. Only what cannot load
// safely is refused: a file that could not be read (torn, its copy lost), a number that is not
// finite, a count or step count beyond 32 bits, an address or group no frame carries, more axes
// than a manipulator holds, a time-out a stop would wait out, a name that is not text, a
// dependence loop, a file that holds no manipulator, and a file that gives no axis the controller
// a stop is still owed to (the stop would never reach it: the controller, silent when it was
// stopped, would drive on once it answers). Every other value loads as the file gives it.
#include <utility>
#include <vector>

#include "drivers/manipulator/core/axis/step_rules.h"
#include "drivers/manipulator/core/manipulator/config_rules.h"
#include "drivers/manipulator/core/motors/owed_stops.h"
#include "platform/win_types.h"

class TZMIniFile;

namespace ConfigCheck {

// The most axes one manipulator takes, over all the files it loads (the rules table's).
inline constexpr int kMaxAxes = ConfigRules::kMaxAxes;
// The longest transaction time-out a file may set, in milliseconds.
inline constexpr int kMaxProtocolTimeOut = ConfigRules::kMaxProtocolTimeOut;

// What the manipulator holds before the load: its axis count, each axis's units per revolution
// (which its section is checked with) and its dependence links (master index, dependant index),
// which the new links join; and the stops still owed to controllers, which the load must not lose.
struct Existing {
  int axisCount = 0;
  std::vector<double> unitsPerRevolution;  // per axis, as each axis gives them
  std::vector<std::pair<int, int>> links;
  // Owed by the drivers of the axes (every one of them is replaced by the load).
  std::vector<OwedStops::Controller> owedByAxes;
  // Left behind by drivers that went (OwedStops): no driver sends them until one talks to their
  // controller again.
  std::vector<OwedStops::Controller> leftBehind;
};

// Why the file must not be loaded, naming the key (and the axis), or empty when it may.
AnsiString Check(TZMIniFile* file, const Existing& existing);

// Why the axis of that section cannot move, naming the key, or empty when it can: with gear or
// steps per revolution 0 every move would run at 0 steps per second. The file loads all the same.
AnsiString Immovable(TZMIniFile* file, const AnsiString& section);

// True when the text is a number that no double holds: NaN, an infinity or one too large.
bool IsNonFiniteNumber(const AnsiString& text);

}  // namespace ConfigCheck
