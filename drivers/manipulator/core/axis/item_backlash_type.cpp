/*
 * Wraps each read or write of one field in its own guard on the object, so two calls in a row are
 * not one step. SetName keeps the pointer, so the text must outlive the object.
 */
#include "drivers/manipulator/core/axis/item_backlash_type.h"

#include "drivers/manipulator/core/kernel/object_guard.h"

const char* ItemBacklashType::GetName() {
  Zelmar::ObjectGuard guard(this);
  return name_;
}

int ItemBacklashType::GetId() {
  Zelmar::ObjectGuard guard(this);
  return id_;
}

double ItemBacklashType::GetDistance() {
  Zelmar::ObjectGuard guard(this);
  return distance_;
}

void ItemBacklashType::SetName(const char* name) {
  Zelmar::ObjectGuard guard(this);
  name_ = name;
}

void ItemBacklashType::SetId(int id) {
  Zelmar::ObjectGuard guard(this);
  id_ = id;
}

void ItemBacklashType::SetDistance(double distance) {
  Zelmar::ObjectGuard guard(this);
  distance_ = distance;
}
