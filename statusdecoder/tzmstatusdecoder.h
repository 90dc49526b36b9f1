#pragma once
// A decoder of 32-bit status codes: a text and a state number per code, looked up under a
// code mask, with a default state for unknown codes.
#include <cstdint>

#include "framework/tzmobject.h"
#include "platform/win_types.h"
#include "statusdecoder/tzmmap.h"

class TZMStatusDecoder : public TZMObject {
 public:
  TZMStatusDecoder();
  ~TZMStatusDecoder() override;

  // Adding a code again replaces both its text and its state.
  virtual void AddStatus(uint32_t code, AnsiString text, int32_t state);
  virtual void RemoveStatus(uint32_t code);
  // The text of (code AND mask), or "Unknown Code".
  virtual AnsiString DecodeStatus(uint32_t code);
  // Goes through DecodeAxisStatus, so a derived class's version is used.
  virtual int32_t DecodeStateByStatus(uint32_t code);
  // The state of (code AND mask), or the default answer.
  virtual int32_t DecodeAxisStatus(uint32_t code);

  void SetMask(uint32_t mask);
  uint32_t GetMask();
  void SetDefaultAnswer(int32_t answer);

 private:
  TZMMap<uint32_t, AnsiString> texts_;
  TZMMap<uint32_t, int32_t> states_;
  uint32_t mask_ = 0xFFFFFFFFu;
  int32_t defaultAnswer_ = 0;
};
