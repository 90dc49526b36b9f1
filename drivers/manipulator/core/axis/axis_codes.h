#pragma once
// The numbered choices of an axis that the configuration file keeps and the windows offer, named
// once. The numbers are those stored: they never change.

// How the axis finds its reference point (stored as VisualAutoCalibration, StandardAutoCalibration
// and DockCalibration).
enum CalibrationType : int { kCalibrationNone = 0, kCalibrationStandard = 1, kCalibrationBase = 2, kCalibrationDock = 3 };

// The kind of axis in the Zalar rotation (key ZalarTypeAxis).
enum ZalarRole : int { kZalarNone = 0, kZalarX = 1, kZalarY = 2, kZalarZ = 3, kZalarR1 = 4, kZalarR2 = 5, kZalarR3 = 6 };

// The side from which a backlash elimination approaches the target (key BacklashControlName).
enum BacklashType : int { kBacklashNone = 0, kBacklashForward = 1, kBacklashBackward = 2 };

// What a controller does at a limit switch (key BehaviurLS): stop, or go on slowly; 0 neither.
enum LimitSwitchBehaviour : int { kLimitSwitchNone = 0, kLimitSwitchStop = 1, kLimitSwitchSlow = 2 };

// The PLC the servo driver speaks to (key PLCDriverType): a Q CPU over the serial line, a Q03UDE
// over Ethernet, or an FX3U; kPlcNone without a PLC.
enum PlcType : int { kPlcNone = -1, kQnCPU = 0, kQ03UDE = 1, kFX3U = 2 };

// The move forms of a panel; the file keys them by name (TAbstractMoveForm::TypeNameOf).
enum MoveType : int { kMoveAbsolute = 0, kMoveRelative = 1, kMoveContinuous = 2 };

// The name the configuration file keys a move type by; "AbstractMove" for any other number.
constexpr const char* MoveTypeName(int type) {
  switch (type) {
    case kMoveAbsolute: return "Absolute Move";
    case kMoveRelative: return "Relative Move";
    case kMoveContinuous: return "Continous Move";
    default: return "AbstractMove";
  }
}
inline constexpr int kMoveTypes[] = {kMoveAbsolute, kMoveRelative, kMoveContinuous};
