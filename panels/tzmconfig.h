#pragma once
// A panel program: a named recipe of parameters to set and ranges to supervise. Its lists do
// not free their items: whoever discards a program frees them first (DiscardConfig).
#include "framework/tzmlist.h"
#include "panels/tzmconfigrange.h"
#include "panels/tzmconfigsignal.h"
#include "platform/win_types.h"

class TZMConfig {
 public:
  TZMConfig() = default;
  ~TZMConfig() = default;
  TZMConfig(const TZMConfig&) = delete;
  TZMConfig& operator=(const TZMConfig&) = delete;

  TZMList<TZMConfigSignal*> Parameters;
  TZMList<TZMConfigRange*> Ranges;
  AnsiString Name;
  int Timeout = 0;           // milliseconds; 0 = none
  int CorrectRangeTime = 1;  // seconds of in-range samples; 0 is taken as 1
  // While the program editor works on copies: the panel's program this one was copied from (null
  // for a new program or a duplicate). Compared only, never followed; not stored.
  const TZMConfig* EditedFrom = nullptr;
};

// Frees the program's parameters and ranges, then the program.
inline void DiscardConfig(TZMConfig* config) {
  if (config == nullptr) return;
  config->Parameters.FreeAll();
  config->Ranges.FreeAll();
  delete config;
}
