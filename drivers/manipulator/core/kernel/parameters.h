#pragma once
// The message the manipulator and its windows pass to their observers.
#include "platform/win_types.h"

class TZMIniFile;

struct Parameters {
  // What the message asks of its observers.
  enum CodeValue : int {
    kLayoutMovePanels = 0,  // the observer lays out the move panels it keeps
    kCaption = 1,
    kRefreshSetup = 2,
    kReloadPresets = 3,
    kConfigurationSaved = 4,
    kRefreshCalibration = 5,
    kAdvancedMode = 6,
  };

  AnsiString Text;   // caption text (code 1)
  AnsiString Text2;  // path of the configuration file being saved (code 4)
  // Code 4 from a save: the store of that file, which the save writes once, whole, after its
  // observers wrote what they keep into it; they write nothing else. Without it, the file itself.
  TZMIniFile* Store = nullptr;
  int Code = 0;
  bool Flag = false;  // advanced mode (code 6)
};
