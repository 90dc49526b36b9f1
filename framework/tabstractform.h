#pragma once
// The base form: a VCL-like form that takes part in the object relation model like a
// TZMObject, and the window through which signals hand queued values to the slots it owns
// ("TZMFireSlotMessage", served by Dispatch on the GUI thread).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "framework/tzmobject.h"
#include "framework/tzmset.h"
#include "platform/vcl_form.h"
#include "platform/win_types.h"
#include "platform/win_window.h"

class TZMAbstractIniFile;
class TZMSlot;

class TAbstractForm : public platform::VclForm {
 public:
  explicit TAbstractForm(QWidget* owner = nullptr);
  ~TAbstractForm() override;

  // ---- virtual operations, in this order for every module ----
  virtual void SaveParameters(AnsiString section, TZMAbstractIniFile* ini);
  virtual void LoadParameters(AnsiString section, TZMAbstractIniFile* ini);
  virtual TAbstractForm* CreateCopy(QWidget* owner);
  virtual void SetOwnerForm(TAbstractForm* owner);
  virtual TAbstractForm* GetOwnerForm();
  virtual void ConnectToObject(TZMObject* obj);
  virtual void ConnectObject(TZMObject* obj);
  virtual void DisconnectFromObject(TZMObject* obj);
  virtual void DisconnectObject(TZMObject* obj);
  virtual void ConnectToForm(TAbstractForm* form);
  virtual void ConnectForm(TAbstractForm* form);
  virtual void DisconnectFromForm(TAbstractForm* form);
  virtual void DisconnectForm(TAbstractForm* form);
  virtual void ContainObject(TZMObject* obj);
  virtual void ContainForm(TAbstractForm* form);
  virtual void TakeObject(TZMObject* obj);
  virtual void TakeForm(TAbstractForm* form);
  virtual void AddOwnerObject(TZMObject* owner);
  virtual void AddOwnerForm(TAbstractForm* owner);
  virtual void RemoveOwnerObject(TZMObject* owner);
  virtual void RemoveOwnerForm(TAbstractForm* owner);
  virtual void RegisterCopy(TAbstractForm* copy);
  virtual void UnregisterCopy(TAbstractForm* copy);
  virtual bool CanConnectToObject(TZMObject* obj);
  virtual bool CanConnectToForm(TAbstractForm* form);
  virtual bool CanConnectObject(TZMObject* obj);
  virtual bool CanConnectForm(TAbstractForm* form);
  virtual void SetRelativePosition(int dx, int dy);
  virtual void SetAbsolutePosition(int x, int y);
  virtual void SelectObject();
  virtual bool IsThisSameType(TAbstractForm* form);
  virtual void SetName(AnsiString name);
  virtual void RefreshView();
  virtual void CopyContained(TAbstractForm* target);
  virtual void UnregisterForm(TAbstractForm* form);

  // "ZMRefreshForms" is swallowed; "TZMFireSlotMessage" drains the slot in its LPARAM.
  void Dispatch(platform::TMessage& message) override;

  // The window handle that signals post to, created on first use (GUI thread).
  HWND GetHandle();
  void SetBaseForm(TAbstractForm* base) { baseForm_ = base; }
  TAbstractForm* GetBaseForm() { return baseForm_; }
  // Top, Left, Width and Height, in the rectangle's four fields in that order.
  platform::RECT GetRect();
  void Refresh() { Update(); }
  void SetToFront() { BringToFront(); }
  void ShowForm() { Show(); }
  void Destroy() {}

  TZMSet<TZMObject*>* GetRegisteredObjectList() { return &registeredObjects_; }
  TZMSet<TZMObject*>* GetConnectedToObjectList() { return &connectedToObjects_; }
  TZMSet<TZMObject*>* GetConnectedObjectList() { return &connectedObjects_; }
  TZMSet<TAbstractForm*>* GetConnectedToFormList() { return &connectedToForms_; }
  TZMSet<TAbstractForm*>* GetConnectedFormList() { return &connectedForms_; }
  TZMSet<TAbstractForm*>* GetCopyList() { return &copies_; }
  TZMSet<TZMObject*>* GetContainedObjectList() { return &containedObjects_; }
  TZMSet<TAbstractForm*>* GetContainedFormList() { return &containedForms_; }
  TZMSet<TZMObject*>* GetOwnerObjectList() { return &ownerObjects_; }
  TZMSet<TAbstractForm*>* GetOwnerFormList() { return &ownerForms_; }

  uint32_t GetFireSlotMessageId() const { return fireSlotMessageId_; }
  uint32_t GetRefreshMessageId() const { return refreshMessageId_; }

  // Queued delivery (any thread): makes sure a fire message for the slot is on its way when
  // this form has a window (one pending message drains them all); without a window the
  // values wait in the slot's queue.
  void PostFireSlot(TZMObject* signal, TZMSlot* slot);
  // Drops the fire messages already posted for this slot alone (any thread).
  void RemoveFireSlotMessages(TZMSlot* slot);

  // Deletes a form on the GUI thread, from whichever thread asks.
  static void Free(TAbstractForm* form);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct FireTickets {
    int posted = 0;   // fire messages posted and not yet dispatched
    int dropped = 0;  // of those, how many a purge has cancelled
  };
  void UndoRegistrations();

  TAbstractForm* ownerForm_ = nullptr;
  TAbstractForm* baseForm_ = nullptr;
  TZMSet<TZMObject*> registeredObjects_;
  uint32_t refreshMessageId_ = 0;
  uint32_t fireSlotMessageId_ = 0;
  TZMSet<TZMObject*> connectedToObjects_;
  TZMSet<TZMObject*> connectedObjects_;
  TZMSet<TAbstractForm*> connectedToForms_;
  TZMSet<TAbstractForm*> connectedForms_;
  TZMSet<TAbstractForm*> copies_;
  TZMSet<TZMObject*> containedObjects_;
  TZMSet<TAbstractForm*> containedForms_;
  TZMSet<TZMObject*> ownerObjects_;
  TZMSet<TAbstractForm*> ownerForms_;

  // The window handle as other threads may read it; null before it exists and once dying.
  std::atomic<HWND> postHandle_{nullptr};
  std::mutex fireMutex_;
  std::unordered_map<const TZMSlot*, FireTickets> fireTickets_;
};
