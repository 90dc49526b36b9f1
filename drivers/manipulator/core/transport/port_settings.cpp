#include "drivers/manipulator/core/transport/port_settings.h"

namespace Zelmar {

PortSettings::PortSettings() : Object(nullptr) {}

PortSettings::~PortSettings() { ReleasePorts(); }

void PortSettings::ReleasePorts() {
  while (Object* port = GetContainedObjectList()->Back()) {
    // Under the prototype's lock, as the frame shares ports under it.
    Object* prototype = port->GetBaseObject();
    if (prototype) {
      ObjectGuard guard(prototype);
      DeleteObject(port);
    } else {
      DeleteObject(port);
    }
  }
}

void PortSettings::SetName(const char* text) {
  ReleasePorts();
  Object::SetName(text);
}

void PortSettings::Notify(void* data) {
  void* what = data ? data : static_cast<Object*>(this);
  if (!GetContainedObjectList()->IsEmpty())
    GetContainedObjectList()->ForEach([what](Object* m) { m->Notify(what); });
  else
    GetConnectedObjectList()->ForEach([what](Object* m) { m->Notify(what); });
}

std::string PortSettings::PortName() {
  ObjectGuard guard(this);  // a rename may run on another thread
  return GetName();
}

}  // namespace Zelmar
