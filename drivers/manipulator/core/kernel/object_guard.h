#pragma once
// Holds an object's re-entrant lock for one scope.
#include "framework/zelmar_rwsync.h"

namespace Zelmar {

class ObjectGuard {
 public:
  explicit ObjectGuard(RWSync* sync) : sync_(sync) { sync_->Lock(0); }
  ~ObjectGuard() { sync_->Unlock(); }
  ObjectGuard(const ObjectGuard&) = delete;
  ObjectGuard& operator=(const ObjectGuard&) = delete;

 private:
  RWSync* sync_;
};

}  // namespace Zelmar
