#pragma once
// The manipulator's named object: symmetric relation sets and a notification along them.
#include <string>

#include "drivers/manipulator/core/kernel/match_name.h"
#include "drivers/manipulator/core/kernel/object_guard.h"
#include "drivers/manipulator/core/kernel/zelmar_set.h"
#include "framework/zelmar_rwsync.h"

namespace Zelmar {

class Object : public RWSync {
 public:
  explicit Object(Object* base = nullptr);
  ~Object() override;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Copies at most kNameLength characters; null does nothing.
  virtual void SetName(const char* text);
  // A new plain object whose base object is this one; classes that need a real clone override it.
  virtual Object* CreateCopy();
  // Reaches every contained object, then every connected object, in set order.
  virtual void Notify(void* data);
  virtual void ConnectToObject(Object* obj);
  virtual void ConnectObject(Object* obj);
  virtual void DisconnectFromObject(Object* obj);
  virtual void DisconnectObject(Object* obj);

  const char* GetName() const { return name_; }
  // The name copied under the object's lock, for threads that read it while another may set it.
  std::string NameCopy();

  void ContainObject(Object* obj);
  void AddOwnerObject(Object* owner);
  void RemoveOwnerObject(Object* owner);
  // obj lets this owner go and is deleted when it has no owner left; null does so for all contained.
  void DeleteObject(Object* obj);

  void SetBaseObject(Object* obj);
  Object* GetBaseObject();
  void RegisterCopy(Object* obj);

  Set<Object*>* GetOwnerObjectList() { return &owners_; }
  Set<Object*>* GetContainedObjectList() { return &contained_; }
  Set<Object*>* GetConnectedObjectList() { return &connected_; }
  Set<Object*>* GetConnectedToObjectList() { return &connectedTo_; }
  Set<Object*>* GetCopyList() { return &copies_; }

  // The first member of set whose name matches name over kNameLength characters, or null.
  static Object* FindObject(const char* name, Set<Object*>* set);

 private:
  char name_[kNameLength + 1];
  Object* base_ = nullptr;
  Set<Object*> owners_;
  Set<Object*> contained_;
  Set<Object*> connected_;
  Set<Object*> connectedTo_;
  Set<Object*> copies_;
};

}  // namespace Zelmar
