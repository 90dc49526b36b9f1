// A manipulator configuration file of any content, as the loader reads and checks it before it
// builds anything: the INI reader and the load check, for a fresh manipulator and for one that
// holds the file's axes already (a second file loaded beside the first). No axis, thread or port
// is made here; loading whole manipulators is what the host tests do. What the check accepts, the
// loader reads as it expects: counts within their bounds, finite numbers and time-outs a stop can
// wait out.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "drivers/manipulator/core/manipulator/config_check.h"
#include "framework/tzminifile.h"
#include "fuzz_support.h"

namespace {

// The float keys the loader reads from an axis section (AxisConfigFile::Load).
const char* const kAxisFloats[] = {
    "MinPosition", "MaxPosition", "MinAcceleration", "MaxAcceleration", "MinDeceleration", "MaxDeceleration",
    "MinVelocity", "MaxVelocity", "Gear", "CalibrationVelocity", "BLSDistance", "FLSDistance", "FVelocityLS",
    "EncoderGearFactor", "EncoderWindowSize", "Velocity", "Acceleration", "Deceleration", "DistanceFromRefPoint",
    "VelocityCalibDrive", "BLSCalibration", "FactorDependency", "MotionCurrent", "NormalCurrent",
    "CurrentNormalMax", "CurrentMotionMax", "DeltaRange", "PositionGet_Dock", "PositionPut_Dock",
    "PositionGet_Receive", "PositionPut_Receive", "MotorStepsPerRev"};

bool Within(int value, int low, int high) { return value >= low && value <= high; }

// What an accepted file gives the loader; the first fault found, or null.
const char* AcceptedFault(TZMIniFile& file, int total) {
  for (const char* key : {"CenterSamplePosX", "CenterSamplePosY"})
    if (!std::isfinite(file.ReadFloat("Manipulator", key, 0.0))) return "an accepted sample centre is not finite";
  for (int i = 0; i < total; ++i) {
    const std::string section = "Axis" + std::to_string(i);
    if (!file.SectionExists(section)) continue;
    for (const char* key : kAxisFloats)
      if (!std::isfinite(file.ReadFloat(section, key, 0.0))) return "an accepted axis number is not finite";
    if (file.ReadInteger(section, "ProtocolTimeOut", 50) > ConfigCheck::kMaxProtocolTimeOut)
      return "an accepted time-out is too long";
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TZMIniFile file("");
  file.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));

  const AnsiString fresh = ConfigCheck::Check(&file, {});
  const int count = std::max(file.ReadInteger("Manipulator", "AxesCount", 0), 0);  // below 0: no axes
  if (!fresh.empty()) return 0;  // refused: the loader never reads it
  if (!Within(count, 0, ConfigCheck::kMaxAxes)) fuzz::Fail("an accepted axis count is out of range");
  if (const char* fault = AcceptedFault(file, count)) fuzz::Fail(fault);

  // The same file loaded again beside the axes it made: no more axes than the bound in all.
  ConfigCheck::Existing held;
  held.axisCount = count;
  for (int i = 0; i < count; ++i)
    held.unitsPerRevolution.push_back(
        StepRules::UnitsPerRevolutionOf(file.ReadBool("Manipulator", "IsRotatoric" + std::to_string(i), false)));
  const AnsiString again = ConfigCheck::Check(&file, held);
  if (again.empty() && 2 * count > ConfigCheck::kMaxAxes) fuzz::Fail("more axes accepted than the bound");
  if (again.empty() && AcceptedFault(file, 2 * count) != nullptr) fuzz::Fail("a second load accepted a fault");
  return 0;
}
