#pragma once
// The message boxes of the calibration runs: shown from the runner's thread, owned by no window,
// and never application-modal, so the user can still move the axis with the main window while
// one is open (the manual-position boxes ask exactly that).
#include "platform/dialog_service.h"

namespace CalibrationTexts {

inline constexpr const char* kAxisCaption = "Calibration: Axis ";
inline constexpr const char* kCaption = "Calibration: ";
inline constexpr const char* kErrorCaption = "Error Calibration: ";

inline constexpr const char* kSwitchesOff = "I can't executed auto-calibration because the limit switches are turned off";
inline constexpr const char* kAborted =
    "Calibration is aborted. Causes of error: no communication, error servo amplifier, disabling motor current or "
    "reached forward limit switch";
inline constexpr const char* kUnexpected =
    "An unexpected problem during the auto calibration due to error of driver, reach wrong limit switch or "
    "dependency axis reach one of limit switches. The process has been stopped";
inline constexpr const char* kReferenceError = "While moving axis to reference limit switch occurred error";
inline constexpr const char* kTooShort = "Too short move distance from limit switches";
inline constexpr const char* kDone = "Calibration done";

inline int Show(const AnsiString& text, const AnsiString& caption, uint32_t flags) {
  return platform::MessageBox(nullptr, text, caption, flags | platform::MB_SYSTEMMODAL);
}

}  // namespace CalibrationTexts
