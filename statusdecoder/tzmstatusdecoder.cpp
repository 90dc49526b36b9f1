/*
 * Translates status codes into a text and a state number through two tables keyed by code. Lookups
 * cut the code with the mask first, while AddStatus and RemoveStatus use it as given, so an entry
 * is found only if its code has no bits outside the mask.
 */
#include "statusdecoder/tzmstatusdecoder.h"

TZMStatusDecoder::TZMStatusDecoder() = default;
TZMStatusDecoder::~TZMStatusDecoder() = default;

void TZMStatusDecoder::AddStatus(uint32_t code, AnsiString text, int32_t state) {
  texts_.Set(code, std::move(text));
  states_.Set(code, state);
}

void TZMStatusDecoder::RemoveStatus(uint32_t code) {
  texts_.Remove(code);
  states_.Remove(code);
}

// One lookup under the table's lock: a code removed meanwhile is reported unknown instead
// of being inserted again with an empty text.
AnsiString TZMStatusDecoder::DecodeStatus(uint32_t code) {
  const uint32_t key = code & GetMask();
  if (auto text = texts_.Find(key)) return *text;
  return "Unknown Code";
}

int32_t TZMStatusDecoder::DecodeStateByStatus(uint32_t code) { return DecodeAxisStatus(code); }

int32_t TZMStatusDecoder::DecodeAxisStatus(uint32_t code) {
  // Takes mask and fallback under one lock, so both belong to the same moment, and releases it
  // before the table takes its own.
  BeginRead();
  const int32_t fallback = defaultAnswer_;
  const uint32_t key = code & mask_;
  EndRead();
  if (auto state = states_.Find(key)) return *state;
  return fallback;
}

void TZMStatusDecoder::SetMask(uint32_t mask) {
  BeginWrite();
  mask_ = mask;
  EndWrite();
}

uint32_t TZMStatusDecoder::GetMask() {
  BeginRead();
  const uint32_t mask = mask_;
  EndRead();
  return mask;
}

void TZMStatusDecoder::SetDefaultAnswer(int32_t answer) {
  BeginWrite();
  defaultAnswer_ = answer;
  EndWrite();
}
