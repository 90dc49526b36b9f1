#pragma once
// One supervised channel of a panel program: the channel's index in the measurement list and
// the range its values must come into and stay in.
#include "platform/win_types.h"

class TZMConfigRange {
 public:
  int ID = 0;  // index in the received measurement list
  bool Checked = false;
  AnsiString Name;
  double MIN = 0.0;
  double MAX = 0.0;
};
