#pragma once
#include "drivers/manipulator/core/kernel/zelmar_object.h"
#include "drivers/manipulator/core/transport/line_turns.h"

namespace Zelmar {

// A shared line: the turns every transaction on it takes (first come, first served; a stop's first
// try ahead), and its state.
class Port : public Object {
 public:
  enum State { kClosed = 0, kOpen = 1, kOpenFailed = 3 };

  explicit Port(Object* base = nullptr);

  int GetState();
  void SetState(int state);

  using Object::CreateCopy;
  // A new port whose base object is this one, owned by `owner`.
  virtual Port* CreateCopy(Object* owner);

  LineTurns& Turns() { return turns_; }

 private:
  LineTurns turns_;
  int state_ = kClosed;
};

}  // namespace Zelmar
