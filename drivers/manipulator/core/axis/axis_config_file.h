#pragma once
// One axis's sections of the manipulator configuration file: its own section ("Axis" + index)
// and its two backlash sections. The caller holds SectionCritical around every call.
#include "drivers/manipulator/core/axis/axis.h"
#include "platform/win_types.h"

class TZMIniFile;

class AxisConfigFile {
 public:
  // Reads the section of the file (read once by the configuration's load) into the axis and
  // creates and configures its motor driver. The axis's thread is stopped by the caller, before
  // it enters SectionCritical: the axis's lock is held here and the poll takes it. What the axis
  // could not take goes into *problems, empty when all went in: a driver that cannot be made
  // (the axis is left without one), a distance whose steps do not fit (the axis keeps its own), a
  // limit-switch velocity whose steps do not fit (kept, the controller gets 0). The driver the axis
  // had comes back: the caller lets it go once it has left SectionCritical too (its deletion waits
  // for a use of its controller page and for its calibration run).
  [[nodiscard]] static Axis::ReplacedDriver Load(Axis* axis, TZMIniFile& file, const AnsiString& section,
                                                 AnsiString* problems = nullptr);
  // Writes the axis's sections into the configuration being saved (the caller writes the file
  // once, with every axis in it): 0, or -1 when the values could not be written.
  static int Save(Axis* axis, TZMIniFile& file, const AnsiString& section);
  static void LoadBacklash(Axis* axis, TZMIniFile* file);
  static void SaveBacklash(Axis* axis, TZMIniFile* file);
  // "Backlash type by name": "None" 0, "Forward" 1, "Backward" 2, anything else 0.
  static int FindBacklashTypeId(const AnsiString& name);
  static AnsiString BacklashTypeName(int id);

 private:
  // Load's reading, under the axis lock; the driver it replaced comes back in *replaced.
  static void LoadUnderLock(Axis* axis, TZMIniFile& file, const AnsiString& section, AnsiString* problems,
                            MotorDriver** replaced);
};
