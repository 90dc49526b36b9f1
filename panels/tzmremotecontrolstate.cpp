/*
 * Reduces a host's flag word to a lamp state and an enabled flag, with the first matching bit
 * winning. A click sends the current lamp state as the request, and a disabled lamp or button
 * sends nothing. The stored word then supplies the text that explains why an unlit lamp did not
 * make this host master.
 */
#include "panels/tzmremotecontrolstate.h"

void TZMRemoteControlState::SetRemoteControlState(int flags) {
  enabled_ = true;
  if (flags & kMaster) {
    lamp_ = kLampOn;
  } else if (flags & kOtherMaster) {
    lamp_ = kLampDisabled;
  } else if (flags & kCanBeMaster) {
    lamp_ = kLampOff;
  } else if (!(flags & kRegistered)) {
    lamp_ = kLampOff;
  } else if (!(flags & kRemoteOn)) {
    lamp_ = kLampOff;
  } else {
    // Registered and switched on, but with no master bit set, as in 0x0C: the lamp keeps its
    // previous state.
    enabled_ = false;
  }
  lastFlags_ = flags;
}

void TZMRemoteControlState::RequestRemoteControl(int n) {
  if (n == lamp_ && request_ != nullptr) request_->Emit(n);
}

AnsiString TZMRemoteControlState::Click() {
  if (!enabled_ || lamp_ == kLampDisabled) return {};
  if (lamp_ == kLampOff) {
    RequestRemoteControl(kLampOff);
    // Read once, so the test and the text use the same word.
    const int flags = lastFlags_;
    if (!(flags & kMaster)) return MasterRefusalText(flags);
    return {};
  }
  RequestRemoteControl(kLampOn);
  return {};
}

AnsiString TZMRemoteControlState::MasterRefusalText(int flags) {
  if (flags <= 0) return {};
  if (flags & kMaster) return "Host is a master\n";
  AnsiString text;
  if (flags & kCanBeMaster) text += "Host can be a master\n";
  if (!(flags & kRemoteOn)) text += "Host cannot be a master because, remote control is turned off\n";
  if (!(flags & kRegistered)) text += "Host cannot be a master because, has not been registered yet\n";
  if (flags & kOtherMaster) text += "Host cannot be a master because, there is another master in the device\n";
  return text;
}
