#pragma once
// One node of a mask tree (and of the result trees the decoder emits): a named object with
// a 64-bit mask, a state number and a mask length; its children are its contained objects.
#include <atomic>
#include <cstdint>

#include "framework/tzmobject.h"
#include "platform/win_types.h"

class TZMAbstractIniFile;

class TZMMaskObject : public TZMObject {
 public:
  // Bounds on what a masks file may ask for, so a damaged file cannot exhaust memory or stack,
  // nor make decoding one status word take longer than a millisecond (each word copies every
  // matching mask into a new result tree).
  static constexpr int32_t kMaxChildren = 1024;
  static constexpr int32_t kMaxDepth = 64;
  static constexpr int32_t kMaxNodes = 1024;
  // The longest name a mask takes from the file, in bytes: each decoded word copies the names of
  // the masks it matches.
  static constexpr size_t kMaxNameLength = 256;
  // The mask lengths a file may give.
  static constexpr int32_t kMinMaskLength = 1;
  static constexpr int32_t kMaxMaskLength = 64;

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

  // The mask and mask length without the node's lock, for matching: a mask tree is complete
  // before status words arrive and is not changed while they do.
  uint64_t MaskForMatching() const { return mask_.load(std::memory_order_relaxed); }
  uint32_t MaskLengthForMatching() const { return maskLength_.load(std::memory_order_relaxed); }

 private:
  struct LoadLimits;
  void LoadNode(const AnsiString& section, TZMAbstractIniFile* ini, int32_t depth, LoadLimits& limits);
  struct SaveRecord;
  void SaveNode(const AnsiString& section, TZMAbstractIniFile* ini, SaveRecord& record);

  // Written under the lock; atomic so that matching may read them without it.
  std::atomic<uint64_t> mask_{~uint64_t{0}};
  std::atomic<int32_t> state_{2};
  std::atomic<uint32_t> maskLength_{64};
};
