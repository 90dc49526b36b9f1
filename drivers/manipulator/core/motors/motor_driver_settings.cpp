// MotorDriver's configured values read from the manipulator configuration file.
#include <cmath>
#include <filesystem>

#include "drivers/manipulator/core/axis/step_rules.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/motors/motor_values.h"
#include "framework/tzminifile.h"

int MotorDriver::LoadSettings(const AnsiString& path, const AnsiString& section) {
  std::error_code error;
  // With the error_code overload a path that cannot be examined counts as missing instead of
  // throwing.
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return 1;
  TZMIniFile ini(path);
  return LoadSettings(ini, section);
}

// SetUnitsPerRevolution has to come before this: distances and the limit-switch velocity are
// converted here and stored as steps, and a later change of the units does not convert them again.
int MotorDriver::LoadSettings(TZMIniFile& ini, const AnsiString& section) {
  const double gear = ini.ReadFloat(section, "Gear", 0.0);
  const double stepsPerRev = ini.ReadFloat(section, "MotorStepsPerRev", 400.0);
  // Converting a double outside the int range is undefined, so the range is tested before the
  // cast. 400.9 is cut to 400, while 3000000000 or a NaN gives 0.
  const int steps = (std::isfinite(stepsPerRev) && std::fabs(stepsPerRev) < 2147483648.0)
                        ? static_cast<int>(stepsPerRev)
                        : 0;
  // The axis's step rules: a distance rounds to the nearest step, the limit-switch velocity (a speed)
  // is cut to whole steps per second; what does not fit 32 bits is 0.
  const StepRules rules(gear, steps, unitsPerRevolution_.load());
  auto distance = [&](const char* key) { return rules.Steps(ini.ReadFloat(section, key, 0.0)).value_or(0); };
  auto speed = [&](const char* key) { return rules.Rate(ini.ReadFloat(section, key, 0.0)).value_or(0); };

  gear_ = gear;
  motorStepsPerRev_ = steps;
  directionSettings_ = ini.ReadInteger(section, "DirectionSettings", 0);
  blsDistance_ = distance("BLSDistance");
  flsDistance_ = distance("FLSDistance");
  velocityLS_ = speed("FVelocityLS");
  useEncoder_ = ini.ReadBool(section, "UseEncoder", false);
  encoderWindowSize_ = distance("EncoderWindowSize");
  encoderDenominator_ = ini.ReadInteger(section, "EncoderDenominator", 1);
  encoderNumerator_ = ini.ReadInteger(section, "EncoderNumerator", 1);
  // Rounded to four decimals: 0.12346 becomes 1234.6, then 1235, and is stored as 0.1235.
  acceleration_ = motor::RoundRamp(ini.ReadFloat(section, "Acceleration", 0.1));
  deceleration_ = motor::RoundRamp(ini.ReadFloat(section, "Deceleration", 0.1));
  lsEnabled_ = ini.ReadBool(section, "LSEnabled", false);
  // Kept apart from the value because a missing key and a key set to false both read as false, yet
  // just the latter lets SyncLimitSwitches touch the controller.
  lsKeyPresent_ = ini.ValueExists(section, "LSEnabled");
  counterSize_ = ini.ReadInteger(section, "CounterSize", 2147483647);
  motionCurrent_ = ini.ReadFloat(section, "MotionCurrent", 0.0);
  normalCurrent_ = ini.ReadFloat(section, "NormalCurrent", 0.0);
  behaviurLS_ = ini.ReadInteger(section, "BehaviurLS", 0);
  return 0;
}

