/*
 * Records each link between objects at both ends, so either side can find and undo it. The linking
 * methods insert on their own side and then call the partner, whose membership check ends the
 * mutual calls. Destruction undoes the links and also deletes the object's copies and those
 * contained objects that have no other owner.
 */
#include "drivers/manipulator/core/kernel/zelmar_object.h"

#include <cstring>

namespace Zelmar {

Object::Object(Object* base) {
  std::memset(name_, 0, sizeof(name_));
  SetName("Object");
  if (base != nullptr) {
    // Set before registering, so that RegisterCopy finds the link in place and does not call
    // SetBaseObject.
    base_ = base;
    base->RegisterCopy(this);
  }
}

Object::~Object() {
  while (Object* m = connected_.Back()) m->DisconnectFromObject(this);
  while (Object* m = connectedTo_.Back()) m->DisconnectObject(this);
  while (Object* m = contained_.Back()) {
    m->RemoveOwnerObject(this);
    // Guards against a member that refused to leave, so the loop always ends.
    contained_.Remove(m);
    // An object with two owners survives the first and goes with the last.
    if (m->owners_.IsEmpty()) delete m;
  }
  while (Object* m = owners_.Back()) RemoveOwnerObject(m);
  while (Object* m = copies_.Back()) {
    copies_.Remove(m);
    m->base_ = nullptr;  // we are going: the copy must not come back to our set
    delete m;
  }
  // Otherwise the base would later delete this object a second time.
  if (base_ != nullptr) base_->copies_.Remove(this);
}

void Object::SetName(const char* text) {
  if (text == nullptr) return;
  ObjectGuard guard(this);
  int i = 0;
  for (; i < kNameLength && text[i] != '\0'; ++i) name_[i] = text[i];
  // At least one of the 65 bytes is cleared, even for 64 characters, and nothing of a longer
  // earlier name remains.
  std::memset(name_ + i, 0, sizeof(name_) - i);
}

std::string Object::NameCopy() {
  ObjectGuard guard(this);
  return name_;
}

Object* Object::CreateCopy() { return new Object(this); }

// Visited objects are not marked: one reached by two paths is notified twice, and the links
// followed must not form a loop.
void Object::Notify(void* data) {
  contained_.ForEach([data](Object* m) { m->Notify(data); });
  connected_.ForEach([data](Object* m) { m->Notify(data); });
}

void Object::ConnectToObject(Object* obj) {
  if (obj == nullptr) return;
  connectedTo_.Insert(obj);
  // The insertion above has to come first: ConnectObject checks for it and would otherwise call
  // back here.
  if (!obj->connected_.Contains(this)) obj->ConnectObject(this);
}

void Object::ConnectObject(Object* obj) {
  if (obj == nullptr) return;
  connected_.Insert(obj);
  if (!obj->connectedTo_.Contains(this)) obj->ConnectToObject(this);
}

void Object::DisconnectFromObject(Object* obj) {
  if (obj == nullptr) return;
  connectedTo_.Remove(obj);
  obj->connected_.Remove(this);
}

void Object::DisconnectObject(Object* obj) {
  if (obj == nullptr) return;
  connected_.Remove(obj);
  obj->connectedTo_.Remove(this);
}

void Object::ContainObject(Object* obj) {
  if (obj == nullptr) return;
  contained_.Insert(obj);
  if (!obj->owners_.Contains(this)) obj->AddOwnerObject(this);
}

void Object::AddOwnerObject(Object* owner) {
  if (owner == nullptr) return;
  owners_.Insert(owner);
  if (!owner->contained_.Contains(this)) owner->ContainObject(this);
}

void Object::RemoveOwnerObject(Object* owner) {
  if (owner == nullptr) return;
  owners_.Remove(owner);
  owner->contained_.Remove(this);
}

void Object::DeleteObject(Object* obj) {
  if (obj != nullptr) {
    // Also takes obj out of contained_, which is what lets the loop for null come to an end.
    obj->RemoveOwnerObject(this);
    if (obj->owners_.IsEmpty()) delete obj;
    return;
  }
  while (Object* m = contained_.Back()) DeleteObject(m);
}

void Object::SetBaseObject(Object* obj) {
  // RegisterCopy reads the base through GetBaseObject, which takes this lock again, so it must be
  // re-entrant.
  ObjectGuard guard(this);
  if (base_ != nullptr && base_ != obj) base_->copies_.Remove(this);
  base_ = obj;
  if (obj != nullptr) obj->RegisterCopy(this);
}

Object* Object::GetBaseObject() {
  ObjectGuard guard(this);
  return base_;
}

void Object::RegisterCopy(Object* obj) {
  if (obj == nullptr) return;
  copies_.Insert(obj);
  if (obj->GetBaseObject() != this) obj->SetBaseObject(this);
}

Object* Object::FindObject(const char* name, Set<Object*>* set) {
  if (set == nullptr) return nullptr;
  Object* found = nullptr;
  // ForEach cannot stop early, so the null check keeps the first match.
  set->ForEach([&](Object* m) {
    if (found == nullptr && MatchName(name, m->GetName(), kNameLength)) found = m;
  });
  return found;
}

}  // namespace Zelmar
