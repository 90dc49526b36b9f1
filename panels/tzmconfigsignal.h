#pragma once
// One device parameter a panel program sets when it starts: which registered signal, how its
// value is emitted (SignalType 0..7) and with what.
#include "platform/win_types.h"

class TZMConfigSignal {
 public:
  int ID = 0;  // position in the panel's program-signal list
  bool Checked = false;
  AnsiString Name;
  int ChannelID = -1;  // first argument of the two-argument types; -1 none
  int SignalType = 0;
  double Value = 0.0;
  AnsiString StringValue;
  AnsiString DescriptionSignal;
};
