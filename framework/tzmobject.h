#pragma once
// The root of every framework object: identity, persistence of name and description, and
// the relation graph (connections, containment, owners, copies, registrations) that is kept
// on both sides. Objects cross module boundaries as pointers and are called through their
// virtual table, so the order of the virtual operations below must never change.
#include <cstdint>
#include <mutex>

#include "framework/tzmrwsync.h"
#include "framework/tzmset.h"
#include "platform/win_types.h"

class TAbstractForm;
class TZMAbstractIniFile;
class QObject;
using TComponent = QObject;  // the VCL component that shows an object

class TZMObject : public TZMRWSync {
 public:
  TZMObject();
  ~TZMObject() override;

  TZMObject(const TZMObject&) = delete;
  TZMObject& operator=(const TZMObject&) = delete;

  // ---- virtual operations, in this order for every module ----
  virtual void CopyContained(TZMObject* target);
  virtual void RegisterObject(TZMObject* obj);
  virtual void UnregisterObject(TZMObject* obj);
  virtual AnsiString GetName();
  virtual void SetName(AnsiString name);
  virtual int NotificationFrom(TZMObject* sender);
  virtual void LoadParameters(AnsiString section, TZMAbstractIniFile* ini);
  virtual void SaveParameters(AnsiString section, TZMAbstractIniFile* ini);
  virtual TZMObject* CreateCopy();
  virtual void ConnectToObject(TZMObject* obj);
  virtual void ConnectObject(TZMObject* obj);
  virtual void DisconnectFromObject(TZMObject* obj);
  virtual void DisconnectObject(TZMObject* obj);
  virtual void ConnectToForm(TAbstractForm* form);
  virtual void ConnectForm(TAbstractForm* form);
  virtual void DisconnectFromForm(TAbstractForm* form);
  virtual void DisconnectForm(TAbstractForm* form);
  virtual void RegisterCopy(TZMObject* copy);
  virtual void UnregisterCopy(TZMObject* copy);
  virtual void ContainObject(TZMObject* obj);
  virtual void ContainForm(TAbstractForm* form);
  virtual void TakeObject(TZMObject* obj);
  virtual void TakeForm(TAbstractForm* form);
  virtual void AddOwnerObject(TZMObject* owner);
  virtual void AddOwnerForm(TAbstractForm* owner);
  virtual void RemoveOwnerObject(TZMObject* owner);
  virtual void RemoveOwnerForm(TAbstractForm* owner);
  virtual bool CanConnectToObject(TZMObject* obj);
  virtual bool CanConnectToForm(TAbstractForm* form);
  virtual bool CanConnectObject(TZMObject* obj);
  virtual bool CanConnectForm(TAbstractForm* form);

  // ---- identity ----
  void SetID(AnsiString id) { ID = std::move(id); }
  AnsiString GetID() { return ID; }
  void SetDescription(AnsiString text) { Description = std::move(text); }
  AnsiString GetDescription() { return Description; }
  void SetVisualObject(TComponent* component);
  TComponent* GetVisualObject();
  void SetIconFileName(AnsiString name) { IconFileName = std::move(name); }
  AnsiString GetIconFileName() { return IconFileName; }
  void SetIniPath(AnsiString path) { IniPath = std::move(path); }
  AnsiString GetIniPath() { return IniPath; }
  void SetBaseObject(TZMObject* base) { baseObject_ = base; }
  TZMObject* GetBaseObject() { return baseObject_; }

  // ---- the relation sets (read and iterate; change only through the operations) ----
  TZMSet<TZMObject*>* GetConnectedToObjectList() { return &connectedToObjects_; }
  TZMSet<TZMObject*>* GetConnectedObjectList() { return &connectedObjects_; }
  TZMSet<TAbstractForm*>* GetConnectedToFormList() { return &connectedToForms_; }
  TZMSet<TAbstractForm*>* GetConnectedFormList() { return &connectedForms_; }
  TZMSet<TZMObject*>* GetCopyList() { return &copies_; }
  TZMSet<TZMObject*>* GetContainedObjectList() { return &containedObjects_; }
  TZMSet<TAbstractForm*>* GetContainedFormList() { return &containedForms_; }
  TZMSet<TZMObject*>* GetOwnerObjectList() { return &ownerObjects_; }
  TZMSet<TAbstractForm*>* GetOwnerFormList() { return &ownerForms_; }
  TZMSet<TZMObject*>* GetRegisteredObjectList() { return &registeredObjects_; }
  TZMSet<TAbstractForm*>* GetRegisteredFormList() { return &registeredForms_; }

  int NotifyRegisteredObjects();
  int NotifyRegisteredObjects(TZMObject* sender);
  void TraverseInTreeWithRegister(TZMObject* obj, TZMObject* previous);

  uint32_t GetRefreshMessageId() const { return refreshMessageId_; }

 protected:
  // Detaches this object from every object that delivers to it. A receiver whose derived part holds
  // what a delivery touches calls it from its own destructor, before those members go.
  void DisconnectSenders();

  AnsiString Name = "TZMObject";
  AnsiString Description;
  AnsiString IniPath;

 private:
  struct TraverseState;
  void TraverseVisited(TZMObject* obj, TZMObject* previous, TraverseState& state);
  void UndoRegistrations();

  TComponent* visualObject_ = nullptr;
  TZMSet<TZMObject*> connectedToObjects_;
  TZMSet<TZMObject*> connectedObjects_;
  TZMSet<TAbstractForm*> connectedToForms_;
  TZMSet<TAbstractForm*> connectedForms_;
  TZMSet<TZMObject*> copies_;
  TZMSet<TZMObject*> containedObjects_;
  TZMSet<TAbstractForm*> containedForms_;
  TZMSet<TZMObject*> ownerObjects_;
  TZMSet<TAbstractForm*> ownerForms_;
  TZMObject* baseObject_ = nullptr;
  TZMSet<TZMObject*> registeredObjects_;
  TZMSet<TAbstractForm*> registeredForms_;
  uint32_t refreshMessageId_ = 0;
  std::mutex nameLock_;  // the name is read on device threads (log lines) while a host may rename

 protected:
  AnsiString IconFileName;
  AnsiString ID;
};
