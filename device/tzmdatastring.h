#pragma once
// The byte buffer of every frame: grows in 4096-byte blocks, 16- and 32-bit values most
// significant byte first, out-of-range reads answer -1 (0xFFFF for words), and it is its own lock.
#include <cstdint>
#include <string>

#include "framework/zelmar_rwsync.h"

class TZMDataString : public Zelmar::RWSync {
 public:
  static constexpr int32_t kBlockSize = 4096;

  TZMDataString();
  TZMDataString(TZMDataString& source);
  ~TZMDataString() override;
  TZMDataString& operator=(TZMDataString& source);

  int32_t AddByte(uint8_t b);
  int32_t IntAddByte(uint8_t b);  // without the lock, for operations that already hold it
  int32_t AddWord(uint16_t w);
  int32_t AddDWord(uint32_t d);
  int32_t AddDataString(TZMDataString* source);
  int32_t AddAnsiString(const std::string& s);

  int32_t GetLength();
  int32_t GetLengthW();
  int32_t GetLengthDW();
  int32_t GetItem(int32_t pos);
  uint16_t GetItemW(int32_t pos);
  int32_t GetItemDW(int32_t pos);
  int32_t First();
  int32_t Last();
  uint8_t* GetData() { return data_; }
  std::string ToAnsiString();
  int32_t Contains(TZMDataString& pattern);

  void SetItem(int32_t pos, int32_t value);
  void SetItemW(int32_t pos, uint16_t w);
  void SetItemDW(int32_t pos, uint32_t d);
  int32_t DeleteByte(int32_t pos);
  int32_t DeleteWord(int32_t pos);
  int32_t DeleteDWord(int32_t pos);
  int32_t Clear();
  void SetLength(int32_t n) { length_ = n; }
  int32_t CopyTo(TZMDataString* destination);
  int32_t CheckFreeSpace(int32_t n);
  int32_t AllocNewBlock();
  void Show();

  int32_t GetBlockCount() const { return blockCount_; }

 private:
  class Guard {
   public:
    explicit Guard(TZMDataString* s) : s_(s) { s_->Lock(0); }
    ~Guard() { s_->Unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    TZMDataString* s_;
  };
  void Grow(int32_t n);
  void RemoveLocked(int32_t pos, int32_t count);

  int32_t length_ = 0;
  int32_t blockCount_ = 1;
  uint8_t* data_ = nullptr;
  int32_t allocated_ = 0;  // size of the array actually held
};
