#pragma once
// One node of a mask tree (and of the result trees the decoder emits): a named object with
// a 64-bit mask, a state number and a mask length; its children are its contained objects.
#include <cstdint>

#include "framework/tzmobject.h"
#include "platform/win_types.h"

class TZMAbstractIniFile;

class TZMMaskObject : public TZMObject {
 public:
  // Bounds on what a masks file may ask for, so a damaged file cannot exhaust memory or stack.
  static constexpr int32_t kMaxChildren = 4096;
  static constexpr int32_t kMaxDepth = 64;
  static constexpr int32_t kMaxNodes = 65536;

  TZMMaskObject();
  ~TZMMaskObject() override;

  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  // Same name, mask, state and mask length, no children, not registered as a copy.
  TZMObject* CreateCopy() override;

  uint64_t GetMask();
  void SetMask(uint64_t mask);
  int32_t GetState();
  // Stored modulo 4, the remainder taking the sign of the value.
  void SetState(int32_t state);
  uint32_t GetMaskLength();
  void SetMaskLength(uint32_t length);

  // Sets the mask from "0x" hexadecimal or binary text; the mask length stays.
  void ParseMask(AnsiString text);
  AnsiString MaskToBinaryText();
  AnsiString MaskToHexText();
  static int HexDigitValue(char c);

 private:
  struct LoadLimits;
  void LoadNode(const AnsiString& section, TZMAbstractIniFile* ini, int32_t depth, LoadLimits& limits);

  uint64_t mask_ = ~uint64_t{0};
  int32_t state_ = 2;
  uint32_t maskLength_ = 64;
};
