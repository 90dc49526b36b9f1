#pragma once
#include "drivers/manipulator/core/kernel/queued_critical_section.h"
#include "drivers/manipulator/core/kernel/zelmar_object.h"

namespace Zelmar {

// A shared line: the first-come-first-served lock every transaction on it holds, and its state.
class Port : public Object {
 public:
  enum State { kClosed = 0, kOpen = 1, kOpenFailed = 3 };

  explicit Port(Object* base = nullptr);

  int GetState();
  void SetState(int state);

  using Object::CreateCopy;
  // A new port whose base object is this one, owned by `owner`.
  virtual Port* CreateCopy(Object* owner);

  QueuedCriticalSection& PortLock() { return portLock_; }

 private:
  QueuedCriticalSection portLock_;
  int state_ = kClosed;
};

}  // namespace Zelmar
