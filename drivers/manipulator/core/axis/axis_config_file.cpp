/*
 * Carries an axis's settings between a section of the configuration file and the Axis object. Load
 * reads the keys under the axis lock, asks for a motor driver of the stored type, lets the driver
 * load its own keys from the same section, and returns the old driver for release outside the
 * lock. Save writes the section back under the lock, then lets the driver add its keys. The order
 * of loading matters: the name comes before the backlash distances, whose sections are named after
 * the axis, and the driver's address and port are set after its own settings.
 */
#include "drivers/manipulator/core/axis/axis_config_file.h"

#include <cmath>
#include <vector>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/core/motors/motor_values.h"
#include "framework/tzminifile.h"
#include "platform/runtime_text.h"

namespace {

// Appended to the axis name without a separator to form a section name: axis X keeps its forward
// distance in section "XForward backlash elimination".
const char* const kForwardSuffix = "Forward backlash elimination";
const char* const kBackwardSuffix = "Backward backlash elimination";

// Dock positions of the axis: get and put for the dock station, then for the receiving station.
enum { kGetDock = 0, kPutDock = 1, kGetReceive = 2, kPutReceive = 3 };

}  // namespace

int AxisConfigFile::FindBacklashTypeId(const AnsiString& name) {
  if (name == "Forward") return Axis::kBacklashForward;
  if (name == "Backward") return Axis::kBacklashBackward;
  return Axis::kBacklashNone;
}

// Must stay the inverse of FindBacklashTypeId, or a saved type would come back as None on the next
// load.
AnsiString AxisConfigFile::BacklashTypeName(int id) {
  switch (id) {
    case Axis::kBacklashNone: return "None";
    case Axis::kBacklashForward: return "Forward";
    case Axis::kBacklashBackward: return "Backward";
    default: return "";
  }
}

// Needs the axis name already set, as the sections are named after it. kBacklashNone gets 0
// explicitly because no section keeps a distance for it.
void AxisConfigFile::LoadBacklash(Axis* axis, TZMIniFile* file) {
  const AnsiString name = axis->GetName();
  axis->SetBacklashDistance(Axis::kBacklashNone, 0.0);
  axis->SetBacklashDistance(Axis::kBacklashForward, file->ReadFloat(name + kForwardSuffix, "Backlash", 0.0));
  axis->SetBacklashDistance(Axis::kBacklashBackward, file->ReadFloat(name + kBackwardSuffix, "Backlash", 0.0));
}

// Writes to sections of the axis's current name; after a rename the sections under the old name
// are not removed here.
void AxisConfigFile::SaveBacklash(Axis* axis, TZMIniFile* file) {
  const AnsiString name = axis->GetName();
  file->WriteFloat(name + kForwardSuffix, "Backlash", axis->GetBacklashDistance(Axis::kBacklashForward));
  file->WriteFloat(name + kBackwardSuffix, "Backlash", axis->GetBacklashDistance(Axis::kBacklashBackward));
}

// The result holds the driver that was replaced, or null if LoadUnderLock handed none out. A null
// axis returns before problems is touched.
Axis::ReplacedDriver AxisConfigFile::Load(Axis* axis, TZMIniFile& f, const AnsiString& s, AnsiString* problems) {
  if (axis == nullptr) return nullptr;
  MotorDriver* replaced = nullptr;
  LoadUnderLock(axis, f, s, problems, &replaced);
  // Not deleted under the axis lock: its controller page may be in a refresh that waits for that
  // lock, and the page's detach waits for the refresh.
  return Axis::ReplacedDriver(replaced);
}

// Runs wholly under the axis lock, so other threads that take it do not see half-loaded settings.
// The old driver is passed out through replaced and not deleted here; texts about values that did
// not fit are gathered in told and joined into problems at the end.
void AxisConfigFile::LoadUnderLock(Axis* axis, TZMIniFile& f, const AnsiString& s, AnsiString* problems,
                                   MotorDriver** replaced) {
  Zelmar::ObjectGuard guard(axis);
  // Held in locals until the driver of the stored type is in place; they are handed to it after
  // LoadSettings.
  int address = motor::kBroadcastAddress, group = motor::kBroadcastGroup, port = -1;
  AnsiString ip = "0.0.0.0";
  std::vector<AnsiString> told;
  // A value whose steps do not fit is told, never dropped unnoticed.
  auto stepValue = [&](const char* key, const auto& take, const char* outcome) {
    // A missing key reads as 0 and goes through the same check. The take callback does the storing
    // and returns whether the steps fit; false only adds a text, and loading goes on with the next
    // key.
    const double value = f.ReadFloat(s, key, 0.0);
    if (!take(value))
      told.push_back("key " + AnsiString(key) + " (" + platform::FloatToStr(value) + ") " + outcome +
                     ": its steps do not fit a 32-bit count");
  };
  const char* const kNotTaken = "is not taken";
  {
    axis->SetConfigPath(f.Path());
    axis->SetMinPosition(f.ReadFloat(s, "MinPosition", 0.0));
    axis->SetMaxPosition(f.ReadFloat(s, "MaxPosition", 0.0));
    axis->SetMinAcceleration(f.ReadFloat(s, "MinAcceleration", 0.0));
    axis->SetMaxAcceleration(f.ReadFloat(s, "MaxAcceleration", 0.0));
    axis->SetMinDeceleration(f.ReadFloat(s, "MinDeceleration", 0.0));
    axis->SetMaxDeceleration(f.ReadFloat(s, "MaxDeceleration", 0.0));
    axis->SetMinVelocity(f.ReadFloat(s, "MinVelocity", 0.0));
    axis->SetMaxVelocity(f.ReadFloat(s, "MaxVelocity", 0.0));
    axis->SetGear(f.ReadFloat(s, "Gear", 0.0));
    // The steps per revolution before any value kept in steps, which they convert.
    axis->SetMotorStepsPerRev(static_cast<int>(f.ReadFloat(s, "MotorStepsPerRev", 400.0)));
    axis->SetName(f.ReadString(s, "Name", "None").c_str());
    axis->SetCalibrationVelocity(f.ReadFloat(s, "CalibrationVelocity", 0.0));
    const auto fits = [](int result) { return result == MotorDriver::kDone; };
    stepValue("BLSDistance", [&](double v) { return fits(axis->SetBLSDistance(v)); }, kNotTaken);
    stepValue("FLSDistance", [&](double v) { return fits(axis->SetFLSDistance(v)); }, kNotTaken);
    stepValue(
        "FVelocityLS",
        [&](double v) {
          axis->SetFVelocityLS(v);  // kept as read
          // Only a check: the value is already stored on the axis, so the text speaks of what the
          // controller gets and not of a refused value.
          return axis->GetStepRules().Fits({"", v, StepRules::Kind::kSpeed});
        },
        "goes to the controller as 0");
    axis->SetDescription(f.ReadString(s, "Description", "None"));
    axis->SetEncoderGearFactor(f.ReadFloat(s, "EncoderGearFactor", 0.0));
    stepValue("EncoderWindowSize", [&](double v) { return fits(axis->SetEncoderWindowSize(v)); }, kNotTaken);
    // A stored 0 is replaced by 1 for either half of the ratio, so neither a zero divisor nor a
    // zero factor reaches the axis.
    const int denominator = f.ReadInteger(s, "EncoderDenominator", 1);
    axis->SetEncoderDenominator(denominator == 0 ? 1 : denominator);
    const int numerator = f.ReadInteger(s, "EncoderNumerator", 1);
    axis->SetEncoderNumerator(numerator == 0 ? 1 : numerator);
    // One key feeds both the configured and the active velocity, so a load also replaces an active
    // velocity set since the last one.
    const double velocity = f.ReadFloat(s, "Velocity", 0.1);
    axis->SetVelocity(velocity);
    axis->SetActiveVelocity(velocity);
    axis->SetAcceleration(motor::RoundRamp(f.ReadFloat(s, "Acceleration", 0.1)), false);
    axis->SetDeceleration(motor::RoundRamp(f.ReadFloat(s, "Deceleration", 0.1)), false);
    axis->SetDistanceFromRefPointValue(f.ReadFloat(s, "DistanceFromRefPoint", 0.0));
    axis->SetCalibratedFlag(f.ReadBool(s, "Calibrated", false));
    axis->SetVelocityCalibDrive(f.ReadFloat(s, "VelocityCalibDrive", 0.1));
    axis->SetBLSCalibration(static_cast<int>(f.ReadFloat(s, "BLSCalibration", 200.0)));
    axis->SetLSEnabled(f.ReadBool(s, "LSEnabled", true));
    // Without the key the switches stay as the controller has them: the axis takes their state
    // from its first reading, and a save writes that.
    axis->SetLSEnabledKnown(f.ValueExists(s, "LSEnabled"));
    axis->SetLSEnabledInFile(f.ValueExists(s, "LSEnabled"));
    axis->SetCounterSize(f.ReadInteger(s, "CounterSize", 2147483647));
    axis->SetFlagStopDcc(f.ReadBool(s, "FlagStopDcc", true));
    axis->SetDirectionConst(f.ReadBool(s, "DirectionConst", true));
    axis->SetUserConfigCalib(f.ReadBool(s, "UserConfigCalib", false));
    axis->SetFactorDependency(f.ReadFloat(s, "FactorDependency", 0.5));
    axis->SetClearAfterDistance(f.ReadBool(s, "ClearAfterDistance", false));
    axis->SetBacklashType(FindBacklashTypeId(f.ReadString(s, "BacklashControlName", "None")));
    axis->SetBacklashContinousDo(f.ReadBool(s, "BacklashContinousDo", false));
    axis->SetFlagSufixLS(f.ReadBool(s, "FlagSufixLS", true));
    axis->SetFlagAllowConfigCalib(f.ReadBool(s, "FlagAllowConfigCalib", false));
    axis->SetFlagInformMove(f.ReadBool(s, "FlagInformMove", false));
    // Has to follow SetName above: the distances are read from sections named after the axis, and
    // the old name would pick other sections.
    LoadBacklash(axis, &f);
    axis->SetMotionCurrent(f.ReadFloat(s, "MotionCurrent", 0.0));
    axis->SetNormalCurrent(f.ReadFloat(s, "NormalCurrent", 0.0));
    axis->SetDirectionSettings(f.ReadInteger(s, "DirectionSettings", 0));
    f.ReadInteger(s, "EncoderControl", 0);
    // Whatever the key holds, the axis gets 0, and Save writes 0 as well.
    axis->SetEncoderControl(0);
    axis->SetUseEncoder(f.ReadBool(s, "UseEncoder", false));
    axis->SetShorterRoad(f.ReadBool(s, "ShorterRoad", false));
    axis->SetBehaviurLS(f.ReadInteger(s, "BehaviurLS", 0));
    axis->SetCurrentNormalMax(f.ReadFloat(s, "CurrentNormalMax", 0.5));
    axis->SetCurrentMotionMax(f.ReadFloat(s, "CurrentMotionMax", 0.5));
    axis->SetDeltaRange(f.ReadFloat(s, "DeltaRange", 0.5));
    axis->SetEnableControlRange(f.ReadInteger(s, "EnableControlRange", 1) != 0);
    // With VisualAutoCalibration off the type stays kCalibrationNone, whatever the other two keys
    // say. With it on, DockCalibration is looked at last and wins: Standard true and Dock true
    // give kCalibrationDock, Standard false and Dock false give kCalibrationBase.
    int type = kCalibrationNone;
    const bool visual = f.ReadBool(s, "VisualAutoCalibration", false);
    if (visual) {
      type = f.ReadBool(s, "StandardAutoCalibration", true) ? kCalibrationStandard : kCalibrationBase;
      if (f.ReadBool(s, "DockCalibration", false)) type = kCalibrationDock;
    }
    axis->SetVisualAutoCalibration(visual);
    axis->SetCalibrationType(type);
    axis->SetDockPosition(kGetDock, f.ReadFloat(s, "PositionGet_Dock", 0.0));
    axis->SetDockPosition(kPutDock, f.ReadFloat(s, "PositionPut_Dock", 0.0));
    axis->SetDockPosition(kGetReceive, f.ReadFloat(s, "PositionGet_Receive", 0.0));
    axis->SetDockPosition(kPutReceive, f.ReadFloat(s, "PositionPut_Receive", 0.0));
    AnsiString reason;
    // A failed replacement does not stop the load; its reason goes to the front of the problems,
    // ahead of values told earlier.
    if (axis->ReplaceMotorDriver(nullptr, f.ReadInteger(s, "MotorDriverType", 0), &reason, replaced) != 0)
      told.insert(told.begin(), reason);
    const int timeout = f.ReadInteger(s, "ProtocolTimeOut", 50);
    // Comes after the replacement, so the timeout reaches the driver now in use; a driver without
    // a serial protocol is passed over.
    if (MotorDriver* driver = axis->GetMotorDriver())
      if (QSDSerialProtocol* protocol = driver->GetSerialProtocol()) protocol->SetProtocolTimeOut(timeout);
    address = f.ReadInteger(s, "MotorDeviceAddress", motor::kBroadcastAddress);
    group = f.ReadInteger(s, "MotorLogicalGroup", motor::kBroadcastGroup);
    port = f.ReadInteger(s, "AxisPortNo", -1);
    ip = f.ReadString(s, "AxisIP", "0.0.0.0");
    axis->SetZalarTypeAxis(f.ReadInteger(s, "ZalarTypeAxis", 0));
    axis->SetRotationCCW(f.ReadInteger(s, "RotationCCW", 0) != 0);
    axis->SetDiscalibratedFlag(f.ReadInteger(s, "DiscalibratedFlag", 0) != 0);
    const int outsideRange = f.ReadInteger(s, "ErrorOutsideRange", 0);
    // The raw key is kept beside the effective flag for Save. With EnableControlRange 0 and
    // ErrorOutsideRange 1 the flag is false while the key stays 1.
    axis->SetErrorOutsideRangeKey(outsideRange);
    axis->SetErrorOutsideRangeFlag(axis->GetEnableControlRange() && outsideRange != 0);
    axis->SetMessageBeforeMove(f.ReadString(
        s, "MessageBeforeMove", AnsiString("Are you sure that move of axis ") + axis->GetName() + " is safe ?"));
  }
  // Fetched anew because the driver may have been replaced; with no driver the address, group,
  // port and IP read above have no effect.
  if (MotorDriver* driver = axis->GetMotorDriver()) {
    driver->SetUnitsPerRevolution(axis->GetUnitsPerRevolution());
    driver->LoadSettings(f, s);
    // Set after LoadSettings so that the values read above have the last word over anything it put
    // there.
    driver->SetAddress(address);
    driver->SetGroup(group);
    driver->SetCOM(port);
    driver->SetIPAddress(ip);
  }
  if (problems != nullptr) {
    // Cleared even when nothing was told, so an empty string after a load means no problem was
    // noted.
    problems->clear();
    for (const AnsiString& problem : told) *problems += (problems->empty() ? "" : "; ") + problem;
  }
}

// Returns 0 when the axis keys were all written, -1 for a null axis or when a write threw. Nothing
// is rolled back: keys written before the exception stay in f.
int AxisConfigFile::Save(Axis* axis, TZMIniFile& f, const AnsiString& s) {
  if (axis == nullptr) return -1;
  Zelmar::ObjectGuard guard(axis);
  int result = -1;
  try {
    MotorDriver* driver = axis->GetMotorDriver();
    QSDSerialProtocol* protocol = driver != nullptr ? driver->GetSerialProtocol() : nullptr;
    f.WriteInteger(s, "ProtocolTimeOut", protocol != nullptr ? protocol->GetProtocolTimeOut() : 0);
    f.WriteBool(s, "Calibrated", axis->IsCalibrated());
    const int type = axis->GetCalibrationType();
    f.WriteFloat(s, "VisualAutoCalibration", axis->GetVisualAutoCalibration() ? 1.0 : 0.0);
    // Written as true for every type but base, so a dock axis gets both keys true, and Load still
    // finds dock because it tests that key last.
    f.WriteBool(s, "StandardAutoCalibration", type != kCalibrationBase);
    f.WriteBool(s, "DockCalibration", false);
    if (type == kCalibrationDock) f.WriteBool(s, "DockCalibration", true);
    f.WriteFloat(s, "MinPosition", axis->GetMinPosition());
    f.WriteFloat(s, "MaxPosition", axis->GetMaxPosition());
    f.WriteFloat(s, "MinAcceleration", axis->GetMinAcceleration());
    f.WriteFloat(s, "MaxAcceleration", axis->GetMaxAcceleration());
    f.WriteFloat(s, "MinDeceleration", axis->GetMinDeceleration());
    f.WriteFloat(s, "MaxDeceleration", axis->GetMaxDeceleration());
    f.WriteFloat(s, "MinVelocity", axis->GetMinVelocity());
    f.WriteFloat(s, "MaxVelocity", axis->GetMaxVelocity());
    f.WriteFloat(s, "Gear", axis->GetGear());
    f.WriteFloat(s, "BLSDistance", axis->GetBLSDistance());
    f.WriteFloat(s, "FLSDistance", axis->GetFLSDistance());
    f.WriteFloat(s, "FVelocityLS", axis->GetFVelocityLS());
    f.WriteString(s, "Name", axis->GetName());
    f.WriteString(s, "Description", axis->GetDescription());
    f.WriteFloat(s, "EncoderGearFactor", axis->GetEncoderGearFactor());
    f.WriteFloat(s, "EncoderWindowSize", axis->GetEncoderWindowSize());
    f.WriteInteger(s, "EncoderDenominator", static_cast<int>(axis->GetEncoderDenominator()));
    f.WriteInteger(s, "EncoderNumerator", static_cast<int>(axis->GetEncoderNumerator()));
    f.WriteBool(s, "UseEncoder", axis->GetUseEncoder());
    f.WriteBool(s, "BacklashContinousDo", axis->GetBacklashContinousDo());
    f.WriteFloat(s, "CalibrationVelocity", axis->GetCalibrationVelocity());
    f.WriteFloat(s, "VelocityCalibDrive", axis->GetVelocityCalibDrive());
    f.WriteFloat(s, "BLSCalibration", axis->GetBLSCalibration());
    f.WriteFloat(s, "Velocity", axis->GetVelocity());
    f.WriteFloat(s, "Acceleration", axis->GetAcceleration());
    f.WriteFloat(s, "Deceleration", axis->GetDeceleration());
    f.WriteFloat(s, "DistanceFromRefPoint", axis->GetDistanceFromRefPoint());
    f.WriteString(s, "BacklashControlName", BacklashTypeName(axis->GetBacklashType()));
    f.WriteBool(s, "LSEnabled", axis->GetLSEnabled());
    f.WriteBool(s, "ClearAfterDistance", axis->GetClearAfterDistance());
    f.WriteBool(s, "ShorterRoad", axis->GetShorterRoad());
    f.WriteFloat(s, "FactorDependency", axis->GetFactorDependency());
    f.WriteBool(s, "FlagSufixLS", axis->GetFlagSufixLS());
    f.WriteBool(s, "FlagAllowConfigCalib", axis->GetFlagAllowConfigCalib());
    f.WriteBool(s, "FlagInformMove", axis->GetFlagInformMove());
    f.WriteInteger(s, "BehaviurLS", axis->GetBehaviurLS());
    f.WriteInteger(s, "MotorDriverType", axis->GetMotorDriverType());
    SaveBacklash(axis, &f);
    f.WriteBool(s, "FlagStopDcc", axis->GetFlagStopDcc());
    f.WriteBool(s, "DirectionConst", axis->GetDirectionConst());
    // As the file held it: a file with range control off loads the flag cleared, and that is no
    // reason to clear the key.
    f.WriteInteger(s, "ErrorOutsideRange", axis->GetErrorOutsideRangeKey());
    f.WriteFloat(s, "PositionGet_Dock", axis->GetDockPosition(kGetDock));
    f.WriteFloat(s, "PositionPut_Dock", axis->GetDockPosition(kPutDock));
    f.WriteFloat(s, "PositionGet_Receive", axis->GetDockPosition(kGetReceive));
    f.WriteFloat(s, "PositionPut_Receive", axis->GetDockPosition(kPutReceive));
    f.WriteFloat(s, "MotionCurrent", axis->GetMotionCurrent());
    f.WriteFloat(s, "NormalCurrent", axis->GetNormalCurrent());
    f.WriteBool(s, "UserConfigCalib", axis->GetUserConfigCalib());
    f.WriteInteger(s, "DirectionSettings", axis->GetDirectionSettings());
    f.WriteInteger(s, "EncoderControl", 0);
    f.WriteFloat(s, "MotorStepsPerRev", axis->GetMotorStepsPerRev());
    f.WriteInteger(s, "CounterSize", axis->GetCounterSize());
    f.WriteInteger(s, "DiscalibratedFlag", axis->GetDiscalibratedFlag() ? 1 : 0);
    f.WriteFloat(s, "CurrentNormalMax", axis->GetCurrentNormalMax());
    f.WriteFloat(s, "CurrentMotionMax", axis->GetCurrentMotionMax());
    f.WriteFloat(s, "DeltaRange", axis->GetDeltaRange());
    f.WriteInteger(s, "ZalarTypeAxis", axis->GetZalarTypeAxis());
    f.WriteInteger(s, "RotationCCW", axis->GetRotationCCW() ? 1 : 0);
    f.WriteInteger(s, "EnableControlRange", axis->GetEnableControlRange() ? 1 : 0);
    // Without a driver the port and IP keys are not touched here and keep what the file held.
    if (driver != nullptr) {
      f.WriteInteger(s, "AxisPortNo", driver->GetCOM());
      f.WriteString(s, "AxisIP", driver->GetIPAddress());
    }
    // Names are stored under consecutive keys from 0: three dependants give a count of 3 and
    // AxisDependence0 to AxisDependence2. Keys beyond a smaller new count are not removed here, so
    // a reader must go by the count. LoadUnderLock does not read these keys itself.
    auto* dependants = axis->GetConnectedObjectList();
    const int count = dependants->Count();
    f.WriteInteger(s, "CountAxisDependence", count);
    for (int k = 0; k < count; ++k) {
      Zelmar::Object* dependant = dependants->Get(k);
      f.WriteString(s, "AxisDependence" + std::to_string(k), dependant != nullptr ? dependant->GetName() : "");
    }
    if (driver != nullptr) {
      f.WriteInteger(s, "MotorDeviceAddress", driver->GetAddress());
      f.WriteInteger(s, "MotorLogicalGroup", driver->GetGroup());
    }
    f.WriteString(s, "MessageBeforeMove", axis->GetMessageBeforeMove());
    result = 0;
  } catch (...) {
    result = -1;
  }
  // Runs even after a failed write above, and outside the try: an exception from it reaches the
  // caller, and the result speaks for the axis keys only.
  if (MotorDriver* driver = axis->GetMotorDriver()) driver->SaveSettings(f, s);
  return result;
}
