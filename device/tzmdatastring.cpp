/*
 * Builds and edits a frame as one contiguous byte array with a separate length. Appending goes
 * through Grow, which adds blocks until the new bytes fit, and then writes at length_; reads and
 * edits check positions against length_, not against the array size. Public operations mostly take
 * the lock through Guard and may call one another while holding it, so the lock has to be
 * reentrant. Positions are byte offsets, for words and double words too.
 */
#include "device/tzmdatastring.h"

#include <cstring>
#include <new>


TZMDataString::TZMDataString() {
  data_ = new uint8_t[kBlockSize];
  allocated_ = kBlockSize;
  // Only the first four bytes are cleared; what lies beyond length_ is otherwise undefined.
  std::memset(data_, 0, 4);
}

TZMDataString::TZMDataString(TZMDataString& source) : TZMDataString() {
  Guard guard(this);
  int32_t n = source.GetLength();
  const uint8_t* bytes = source.GetData();
  for (int32_t i = 0; i < n; ++i) IntAddByte(bytes[i]);
}

TZMDataString::~TZMDataString() {
  Lock(0);
  delete[] data_;
  data_ = nullptr;
  length_ = 0;
  Unlock();
}

TZMDataString& TZMDataString::operator=(TZMDataString& source) {
  if (&source == this) return *this;
  Guard guard(this);
  Clear();
  int32_t n = source.GetLength();
  const uint8_t* bytes = source.GetData();
  for (int32_t i = 0; i < n; ++i) IntAddByte(bytes[i]);
  return *this;
}

// Answers 1 when n more bytes do not fit and 0 when they do. With one block and 4095 bytes used, n
// = 1 leaves exactly 0 and fits, while n = 2 gives -1 and does not.
int32_t TZMDataString::CheckFreeSpace(int32_t n) {
  BeginRead(0);
  int32_t full = (static_cast<int64_t>(blockCount_) * kBlockSize - length_ - n) < 0 ? 1 : 0;
  EndRead();
  return full;
}

// The array is replaced, so a pointer obtained earlier from GetData is no longer valid afterwards.
// If the allocation fails, the old array and counters stay as they were and the result is 1.
int32_t TZMDataString::AllocNewBlock() {
  Guard guard(this);
  int32_t newSize = (blockCount_ + 1) * kBlockSize;
  uint8_t* fresh = new (std::nothrow) uint8_t[newSize];
  if (!fresh) return 1;
  if (length_ > 0) std::memcpy(fresh, data_, static_cast<size_t>(length_));
  delete[] data_;
  data_ = fresh;
  allocated_ = newSize;
  ++blockCount_;
  return 0;
}

// Throws before the caller has written anything, so a failed append of a word or double word
// leaves no partial value behind.
void TZMDataString::Grow(int32_t n) {
  while (CheckFreeSpace(n) == 1) {
    if (AllocNewBlock() != 0) throw std::bad_alloc();
  }
}

int32_t TZMDataString::IntAddByte(uint8_t b) {
  Grow(1);
  data_[length_++] = b;
  return 0;
}

int32_t TZMDataString::AddByte(uint8_t b) {
  Guard guard(this);
  return IntAddByte(b);
}

int32_t TZMDataString::AddWord(uint16_t w) {
  Guard guard(this);
  Grow(2);
  // High byte first: 0x1234 is stored as 12 34.
  data_[length_++] = static_cast<uint8_t>(w >> 8);
  data_[length_++] = static_cast<uint8_t>(w);
  return 0;
}

int32_t TZMDataString::AddDWord(uint32_t d) {
  Guard guard(this);
  Grow(4);
  for (int shift = 24; shift >= 0; shift -= 8) data_[length_++] = static_cast<uint8_t>(d >> shift);
  return 0;
}

int32_t TZMDataString::AddDataString(TZMDataString* source) {
  if (!source) return 1;
  Guard guard(this);
  int32_t n = source->GetLength();
  const uint8_t* bytes = source->GetData();
  for (int32_t i = 0; i < n; ++i) IntAddByte(bytes[i]);
  return 0;
}

int32_t TZMDataString::AddAnsiString(const std::string& s) {
  Guard guard(this);
  for (char c : s) IntAddByte(static_cast<uint8_t>(c));
  return 0;
}

int32_t TZMDataString::GetLength() {
  Guard guard(this);
  return length_;
}

// Counts only whole words: 6 bytes give 3, but 7 bytes give 0, not 3. GetLengthDW treats lengths
// that are not a multiple of four the same way.
int32_t TZMDataString::GetLengthW() {
  Guard guard(this);
  return length_ % 2 == 0 ? length_ / 2 : 0;
}

int32_t TZMDataString::GetLengthDW() {
  Guard guard(this);
  return length_ % 4 == 0 ? length_ / 4 : 0;
}

int32_t TZMDataString::GetItem(int32_t pos) {
  Guard guard(this);
  if (pos < 0 || pos >= length_) return -1;
  return data_[pos];
}

uint16_t TZMDataString::GetItemW(int32_t pos) {
  Guard guard(this);
  // A stored FF FF gives the same answer as a position out of range, so callers that must tell
  // them apart check the length first.
  if (pos < 0 || pos + 1 >= length_) return 0xFFFF;
  return static_cast<uint16_t>(data_[pos] << 8 | data_[pos + 1]);
}

int32_t TZMDataString::GetItemDW(int32_t pos) {
  Guard guard(this);
  if (pos < 0 || pos + 3 >= length_) return -1;
  // Each high byte is widened to unsigned before the shift, because a top byte of 0x80 or more
  // would otherwise reach the sign bit of an int.
  uint32_t value = static_cast<uint32_t>(data_[pos]) << 24 | static_cast<uint32_t>(data_[pos + 1]) << 16 |
                   static_cast<uint32_t>(data_[pos + 2]) << 8 | data_[pos + 3];
  return static_cast<int32_t>(value);
}

int32_t TZMDataString::First() {
  Guard guard(this);
  return length_ > 0 ? data_[0] : -1;
}

int32_t TZMDataString::Last() {
  Guard guard(this);
  return length_ > 0 ? data_[length_ - 1] : -1;
}

std::string TZMDataString::ToAnsiString() {
  Guard guard(this);
  return std::string(reinterpret_cast<const char*>(data_), static_cast<size_t>(length_));
}

// Returns the position of the last matching byte, not the first: a two-byte pattern starting at 3
// gives 4, so what follows the match begins at the result plus 1.
int32_t TZMDataString::Contains(TZMDataString& pattern) {
  // The first occurrence; an empty pattern is found nowhere.
  int32_t n = pattern.length_;
  if (n == 0 || n > length_) return -1;
  for (int32_t start = 0; start + n <= length_; ++start) {
    if (std::memcmp(data_ + start, pattern.data_, static_cast<size_t>(n)) == 0) return start + n - 1;
  }
  return -1;
}

void TZMDataString::SetItem(int32_t pos, int32_t value) {
  Guard guard(this);
  // Setters only overwrite existing bytes; a position past the end is ignored and does not
  // lengthen the buffer.
  if (pos >= 0 && pos < length_ && value >= 0 && value <= 255) data_[pos] = static_cast<uint8_t>(value);
}

void TZMDataString::SetItemW(int32_t pos, uint16_t w) {
  Guard guard(this);
  if (pos < 0 || pos + 1 >= length_) return;
  data_[pos] = static_cast<uint8_t>(w >> 8);
  data_[pos + 1] = static_cast<uint8_t>(w);
}

void TZMDataString::SetItemDW(int32_t pos, uint32_t d) {
  Guard guard(this);
  if (pos < 0 || pos + 3 >= length_) return;
  for (int i = 0; i < 4; ++i) data_[pos + i] = static_cast<uint8_t>(d >> (24 - 8 * i));
}

// The caller holds the lock and has checked that pos + count is within length_. With 5 bytes,
// removing 2 at position 1 moves the last 2 down and leaves 3; the ranges may overlap, hence
// memmove.
void TZMDataString::RemoveLocked(int32_t pos, int32_t count) {
  std::memmove(data_ + pos, data_ + pos + count, static_cast<size_t>(length_ - pos - count));
  length_ -= count;
}

int32_t TZMDataString::DeleteByte(int32_t pos) {
  Guard guard(this);
  if (pos >= 0 && pos < length_) RemoveLocked(pos, 1);
  return 0;
}

int32_t TZMDataString::DeleteWord(int32_t pos) {
  Guard guard(this);
  if (pos >= 0 && pos + 1 < length_) RemoveLocked(pos, 2);
  return 0;
}

int32_t TZMDataString::DeleteDWord(int32_t pos) {
  Guard guard(this);
  if (pos >= 0 && pos + 3 < length_) RemoveLocked(pos, 4);
  return 0;
}

int32_t TZMDataString::Clear() {
  Guard guard(this);
  length_ = 0;
  // The array is kept at its size, but only one block of it counts as usable. The next growth past
  // 4096 bytes therefore allocates 8192 bytes anew, even if the old array was larger.
  blockCount_ = 1;
  std::memset(data_, 0, 4);
  return 0;
}

int32_t TZMDataString::CopyTo(TZMDataString* destination) {
  if (!destination) return 1;
  Guard guard(this);
  // The destination stays locked from the clearing to the last byte, so other threads that lock it
  // do not see a partial copy.
  destination->Lock(0);
  destination->Clear();
  for (int32_t i = 0; i < length_; ++i) destination->IntAddByte(data_[i]);
  destination->Unlock();
  return 0;
}
