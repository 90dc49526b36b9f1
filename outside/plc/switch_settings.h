#pragma once
// Where the simulated PLC's axes have their limit switches at power-on, in steps: the defaults,
// then the settings file, then the environment, each later one winning. The backward switch is the
// reference point a servo calibration drives to, so it must be within reach.
//
// Settings file (key=value lines; ';' or '#' starts a comment; sections are not looked at):
//   Backward=-2000   Forward=40000      every axis
//   Backward3=-8000  Forward3=80000     axis 3 only (1..10)
// Environment: PLCSIM_SWITCHES="backward,forward" for every axis.
#include <array>
#include <string>

namespace plcsim {

struct SwitchPlaces {
  double backward;
  double forward;
};

class SwitchSettings {
 public:
  static constexpr int kAxes = 10;
  // -5 mm and 100 mm of an axis of 400 steps per millimetre: a typical range, with the reference
  // close to its start so that a calibration at the slow drive velocity ends within a minute.
  static constexpr SwitchPlaces kDefault{-2000, 40000};
  static constexpr const char* kFileName = "PLCControls.ini";
  static constexpr const char* kVariable = "PLCSIM_SWITCHES";

  // The places for axes 1..10 (index 0..9). A value that is not a number, or a backward switch
  // not below its forward one, is reported on standard error and the earlier places are kept.
  static std::array<SwitchPlaces, kAxes> Read(const std::string& filePath, const char* environment);
};

}  // namespace plcsim
