#pragma once
// The re-entrant form of the library lock: the holder may lock again any number of times.
// "Read" and "write" take the same exclusive lock; there is no shared reading.
#include "framework/zelmar_critical_section.h"

namespace Zelmar {

class RWSync : public CriticalSection {
 public:
  // Takes the read lock on construction and releases it on destruction; a null lock is ignored.
  class ReadScope {
   public:
    explicit ReadScope(RWSync* sync, int sleepMs = 0);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

   private:
    RWSync* sync_;
  };

  RWSync() = default;
  ~RWSync() override;

  void Lock(int sleepMs = 0) override;
  void Unlock() override;
  virtual void BeginRead(int sleepMs = 0);
  virtual void EndRead();

  void BeginWrite(int sleepMs = 0) { Lock(sleepMs); }
  void EndWrite() { Unlock(); }
};

}  // namespace Zelmar
