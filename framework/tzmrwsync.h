#pragma once
// The lock of every framework object: one exclusive lock, re-entrant for its holder, taken by
// the read and the write operations alike.
#include "framework/zelmar_rwsync.h"

class TZMRWSync {
 public:
  // Scoped holds of an object's lock; a null object is ignored.
  class ReadScope {
   public:
    explicit ReadScope(const TZMRWSync* sync) : sync_(sync) {
      if (sync_) sync_->BeginRead();
    }
    ~ReadScope() {
      if (sync_) sync_->EndRead();
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

   private:
    const TZMRWSync* sync_;
  };
  class WriteScope {
   public:
    explicit WriteScope(const TZMRWSync* sync) : sync_(sync) {
      if (sync_) sync_->BeginWrite();
    }
    ~WriteScope() {
      if (sync_) sync_->EndWrite();
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

   private:
    const TZMRWSync* sync_;
  };

  TZMRWSync();
  virtual ~TZMRWSync();
  TZMRWSync(const TZMRWSync&) = delete;
  TZMRWSync& operator=(const TZMRWSync&) = delete;

  // Const so that getters of const objects can lock: the lock is not part of the value.
  void BeginRead() const { sync_.BeginRead(0); }
  void EndRead() const { sync_.EndRead(); }
  void BeginWrite() const { sync_.BeginWrite(0); }
  void EndWrite() const { sync_.EndWrite(); }
  void Lock() const { BeginWrite(); }
  void Unlock() const { EndWrite(); }
  void Acquire() const { BeginWrite(); }
  void Release() const { EndWrite(); }

  // The owned lock, for diagnostics and tests.
  Zelmar::RWSync* Sync() const { return &sync_; }

 private:
  // Held in the object rather than on the heap: framework objects are made by the thousand (a
  // status tree per status word), and the lock lives exactly as long as the object either way,
  // from before a derived constructor runs until after a derived destructor has finished.
  mutable Zelmar::RWSync sync_;
};
