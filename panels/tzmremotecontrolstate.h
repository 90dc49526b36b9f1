#pragma once
// This host's master state for a device controlled by several hosts: the flag word a host
// sends ("StateRemoteControl") becomes a lamp state, and the user's request leaves on
// "SetRemoteControl" only when it matches the lamp. Fields are written by the sender's thread
// and read by the painter.
#include <atomic>

#include "framework/tzmsignal.h"
#include "platform/win_types.h"

class TZMRemoteControlState {
 public:
  enum : int { kLampDisabled = 0, kLampOn = 1, kLampOff = 2 };
  enum : int { kMaster = 0x01, kCanBeMaster = 0x02, kRemoteOn = 0x04, kRegistered = 0x08, kOtherMaster = 0x10 };

  void SetRequestSignal(TZMSignal1<int>* signal) { request_ = signal; }
  // The callback of "StateRemoteControl".
  void SetRemoteControlState(int flags);
  // Emits n on "SetRemoteControl" only when n equals the lamp state.
  void RequestRemoteControl(int n);
  // A click on the lamp; returns the refusal text to show (empty for none).
  AnsiString Click();
  // Why this host is or is not the master, one line each; empty for a word of 0 or less.
  static AnsiString MasterRefusalText(int flags);

  bool IsButtonEnabled() const { return enabled_; }
  int GetLampState() const { return lamp_; }
  int GetLastFlags() const { return lastFlags_; }

 private:
  TZMSignal1<int>* request_ = nullptr;
  std::atomic<bool> enabled_{true};
  std::atomic<int> lamp_{kLampDisabled};
  std::atomic<int> lastFlags_{44};
};
