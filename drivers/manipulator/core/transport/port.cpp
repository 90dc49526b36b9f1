/*
 * Keeps the line's state under the object's lock and makes copies based on this port, whose lock
 * their owners take when releasing them.
 */
#include "drivers/manipulator/core/transport/port.h"

namespace Zelmar {

Port::Port(Object* base) : Object(base) { SetName("Port"); }

int Port::GetState() {
  CriticalSection::Scope lock(this);
  return state_;
}

void Port::SetState(int state) {
  CriticalSection::Scope lock(this);
  state_ = state;
}

Port* Port::CreateCopy(Object* owner) {
  auto* copy = new Port(this);
  if (owner) copy->AddOwnerObject(owner);
  return copy;
}

}  // namespace Zelmar
