/*
 * Implements the base form as a node in a graph of forms and objects, and as the window that
 * carries queued slot values over to the GUI thread. Connections and ownership are sets kept on
 * both partners, so the methods come in mirrored pairs that call each other until the two sides
 * agree. Containment decides lifetime: the destructor first unhooks the form from its partners and
 * owners, then deletes what it still contains and its copies. For delivery, PostFireSlot on any
 * thread counts a ticket and posts a message, RemoveFireSlotMessages cancels tickets, and Dispatch
 * settles them and fires the slot. The ticket map is shared between threads under fireMutex_, and
 * nothing is posted until GetHandle or showEvent has published the window handle.
 */
#include "framework/tabstractform.h"

#include <QFont>

#include "framework/relation_ops.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "platform/gui_thread.h"
#include "platform/registered_messages.h"

TAbstractForm::TAbstractForm(QWidget* owner)
    : platform::VclForm(owner),
      refreshMessageId_(platform::RegisterWindowMessage("ZMRefreshForms")),
      fireSlotMessageId_(platform::RegisterWindowMessage("TZMFireSlotMessage")) {
  SetCaption("AbstractForm");
  resize(345, 291);
  QFont font("Tahoma");
  font.setPixelSize(11);
  setFont(font);
}

TAbstractForm::~TAbstractForm() {
  // Cleared before anything is torn down, so a PostFireSlot that loads the handle from here on
  // returns without posting to a dying window.
  postHandle_.store(nullptr, std::memory_order_release);
  relation::DrainFromBack(connectedToObjects_, [this](TZMObject* a) {
    if (a->GetConnectedFormList()->Contains(this)) a->DisconnectForm(this);
  });
  relation::DrainFromBack(connectedObjects_, [this](TZMObject* a) {
    if (a->GetConnectedToFormList()->Contains(this)) a->DisconnectFromForm(this);
  });
  relation::DrainFromBack(connectedToForms_, [this](TAbstractForm* g) {
    if (g->GetConnectedFormList()->Contains(this)) g->DisconnectForm(this);
  });
  relation::DrainFromBack(connectedForms_, [this](TAbstractForm* g) {
    if (g->GetConnectedToFormList()->Contains(this)) g->DisconnectFromForm(this);
  });
  relation::DrainFromBack(ownerObjects_, [this](TZMObject* a) {
    if (a->GetContainedFormList()->Contains(this)) a->TakeForm(this);
  });
  // A form may have several owners. Leaving each owner's contained set here keeps the survivors
  // from deleting this form again when they die.
  relation::DrainFromBack(ownerForms_, [this](TAbstractForm* g) {
    if (g->GetContainedFormList()->Contains(this)) g->TakeForm(this);
  });
  // Placed with SetOwnerForm: the owner must not free this form a second time.
  if (ownerForm_ != nullptr) {
    ownerForm_->GetContainedFormList()->Remove(this);
    ownerForm_ = nullptr;
  }
  UndoRegistrations();
  // The deletes come after the unlinking. DrainFromBack takes an entry out of its set before
  // deleting it, so a contained form's destructor no longer finds itself in this form's set and
  // does not call TakeForm back.
  relation::DrainFromBack(containedObjects_, [](TZMObject* a) { delete a; });
  relation::DrainFromBack(containedForms_, [](TAbstractForm* g) { delete g; });
  // Copies belong to their base and die with it. Each copy's destructor still calls UnregisterCopy
  // on this form, which works because this body is running and the sets are not yet destroyed.
  relation::DrainFromBack(copies_, [](TAbstractForm* c) { delete c; });
  if (baseForm_ != nullptr) baseForm_->UnregisterCopy(this);
}

void TAbstractForm::UndoRegistrations() {
  relation::DrainFromBack(registeredObjects_, [this](TZMObject* a) { a->GetRegisteredFormList()->Remove(this); });
}

void TAbstractForm::Free(TAbstractForm* form) {
  if (form == nullptr) return;
  // The deletion on the GUI thread happens inside this condition: RunOnGuiAndWait runs the lambda
  // and its success skips the branch. The branch deletes directly when the caller is already on
  // the GUI thread, when there is no GUI, or when the call could not be run there.
  if (platform::IsGuiThread() || !platform::GuiAvailable() || !platform::RunOnGuiAndWait([form] { delete form; })) {
    delete form;
  }
}

void TAbstractForm::SaveParameters(AnsiString, TZMAbstractIniFile*) {}
void TAbstractForm::LoadParameters(AnsiString, TZMAbstractIniFile*) {}

// Builds a plain TAbstractForm whatever the dynamic type is, so a derived form has to override
// this to be copied as its own type.
TAbstractForm* TAbstractForm::CreateCopy(QWidget* owner) {
  auto* copy = new TAbstractForm(owner);
  CopyContained(copy);
  RegisterCopy(copy);
  return copy;
}

void TAbstractForm::SetOwnerForm(TAbstractForm* owner) {
  if (owner == ownerForm_) return;
  if (ownerForm_ != nullptr) ownerForm_->UnregisterForm(this);
  ownerForm_ = owner;
  // Only the owner's contained set learns of this placement; ownerForms_ does not. That is why the
  // destructor and TakeForm check ownerForm_ separately.
  if (owner != nullptr) owner->GetContainedFormList()->Add(this);
}

TAbstractForm* TAbstractForm::GetOwnerForm() { return ownerForm_; }

void TAbstractForm::ConnectToObject(TZMObject* obj) {
  relation::Link(this, connectedToObjects_, obj, &TZMObject::GetConnectedFormList, &TZMObject::ConnectForm);
}

void TAbstractForm::ConnectObject(TZMObject* obj) {
  relation::Link(this, connectedObjects_, obj, &TZMObject::GetConnectedToFormList, &TZMObject::ConnectToForm);
}

void TAbstractForm::DisconnectFromObject(TZMObject* obj) {
  relation::Unlink(this, connectedToObjects_, obj, &TZMObject::GetConnectedFormList, &TZMObject::DisconnectForm);
}

void TAbstractForm::DisconnectObject(TZMObject* obj) {
  relation::Unlink(this, connectedObjects_, obj, &TZMObject::GetConnectedToFormList, &TZMObject::DisconnectFromForm);
}

// With forms a and b, a.ConnectToForm(b) puts b in a's connectedToForms_, then calls
// b.ConnectForm(a), which adds a to b's connectedForms_, sees that a already holds b and stops.
// The calls back are virtual, so an override of either half must still update its set.
void TAbstractForm::ConnectToForm(TAbstractForm* form) {
  relation::Link(this, connectedToForms_, form, &TAbstractForm::GetConnectedFormList, &TAbstractForm::ConnectForm);
}

void TAbstractForm::ConnectForm(TAbstractForm* form) {
  relation::Link(this, connectedForms_, form, &TAbstractForm::GetConnectedToFormList, &TAbstractForm::ConnectToForm);
}

void TAbstractForm::DisconnectFromForm(TAbstractForm* form) {
  relation::Unlink(this, connectedToForms_, form, &TAbstractForm::GetConnectedFormList, &TAbstractForm::DisconnectForm);
}

void TAbstractForm::DisconnectForm(TAbstractForm* form) {
  relation::Unlink(this, connectedForms_, form, &TAbstractForm::GetConnectedToFormList, &TAbstractForm::DisconnectFromForm);
}

void TAbstractForm::ContainObject(TZMObject* obj) {
  if (obj == nullptr) return;
  containedObjects_.Add(obj);
  obj->AddOwnerForm(this);
}

void TAbstractForm::ContainForm(TAbstractForm* form) {
  if (form == nullptr) return;
  // Added before AddOwnerForm runs, so the Link there finds this side done and does not call
  // ContainForm again.
  containedForms_.Add(form);
  form->AddOwnerForm(this);
}

// Gives up ownership without deleting: unless another owner holds the object, its lifetime is now
// the caller's concern.
void TAbstractForm::TakeObject(TZMObject* obj) {
  relation::Unlink(this, containedObjects_, obj, &TZMObject::GetOwnerFormList, &TZMObject::RemoveOwnerForm);
}

void TAbstractForm::TakeForm(TAbstractForm* form) {
  if (form == nullptr) return;
  containedForms_.Remove(form);
  // A form placed here with SetOwnerForm is handed back too: it no longer names this owner.
  if (form->ownerForm_ == this) form->ownerForm_ = nullptr;
  if (form->GetOwnerFormList()->Contains(this)) form->RemoveOwnerForm(this);
}

void TAbstractForm::AddOwnerObject(TZMObject* owner) {
  relation::Link(this, ownerObjects_, owner, &TZMObject::GetContainedFormList, &TZMObject::ContainForm);
}

void TAbstractForm::AddOwnerForm(TAbstractForm* owner) {
  relation::Link(this, ownerForms_, owner, &TAbstractForm::GetContainedFormList, &TAbstractForm::ContainForm);
}

void TAbstractForm::RemoveOwnerObject(TZMObject* owner) {
  relation::Unlink(this, ownerObjects_, owner, &TZMObject::GetContainedFormList, &TZMObject::TakeForm);
}

void TAbstractForm::RemoveOwnerForm(TAbstractForm* owner) {
  relation::Unlink(this, ownerForms_, owner, &TAbstractForm::GetContainedFormList, &TAbstractForm::TakeForm);
}

void TAbstractForm::RegisterCopy(TAbstractForm* copy) {
  if (copy == nullptr) return;
  copy->SetBaseForm(this);
  copies_.Add(copy);
}

void TAbstractForm::UnregisterCopy(TAbstractForm* copy) {
  if (copy == nullptr) return;
  copies_.Remove(copy);
}

// The base form refuses every connection when asked, but the Connect methods above do not ask: a
// caller that wants the rule respected must check first.
bool TAbstractForm::CanConnectToObject(TZMObject*) { return false; }
bool TAbstractForm::CanConnectToForm(TAbstractForm*) { return false; }
bool TAbstractForm::CanConnectObject(TZMObject*) { return false; }
bool TAbstractForm::CanConnectForm(TAbstractForm*) { return false; }

void TAbstractForm::SetRelativePosition(int dx, int dy) {
  move(Left() + dx, Top() + dy);
  for (int i = 0;; ++i) {
    TAbstractForm* form = containedForms_.Get(i);
    if (form == nullptr) break;
    // A hidden form stays where it is, and so does whatever it contains, since the recursion stops
    // there.
    if (form->Visible()) form->SetRelativePosition(dx, dy);
  }
}

// Turned into a shift so that contained forms keep their offsets: from Left 100, Top 50, a move to
// (130, 40) shifts this form and its visible contained forms by (30, -10).
void TAbstractForm::SetAbsolutePosition(int x, int y) { SetRelativePosition(x - Left(), y - Top()); }

void TAbstractForm::SelectObject() {}
bool TAbstractForm::IsThisSameType(TAbstractForm*) { return false; }
void TAbstractForm::SetName(AnsiString name) { SetCaption(name); }
void TAbstractForm::RefreshView() {}

void TAbstractForm::CopyContained(TAbstractForm* target) {
  if (target == nullptr) return;
  for (int i = 0;; ++i) {
    TZMObject* obj = containedObjects_.Get(i);
    if (obj == nullptr) break;
    // Signals and slots are not duplicated, so the target holds only those it already has.
    if (dynamic_cast<TZMSignal*>(obj) != nullptr || dynamic_cast<TZMSlot*>(obj) != nullptr) continue;
    TZMObject* objCopy = obj->CreateCopy();
    if (objCopy != nullptr) objCopy->AddOwnerForm(target);
  }
  for (int i = 0;; ++i) {
    TAbstractForm* form = containedForms_.Get(i);
    if (form == nullptr) break;
    // The copy gets no parent widget; AddOwnerForm below makes the target its owner, and with that
    // responsible for deleting it.
    TAbstractForm* formCopy = form->CreateCopy(nullptr);
    if (formCopy == nullptr) continue;
    formCopy->AddOwnerForm(target);
    TZMSet<TZMObject*>* inner = formCopy->GetContainedObjectList();
    for (int j = 0;; ++j) {
      TZMObject* obj = inner->Get(j);
      if (obj == nullptr) break;
      // Objects inside the nested copy get the target as a further owner, so they appear in its
      // contained set as well as in the nested form's.
      obj->AddOwnerForm(target);
    }
  }
}

void TAbstractForm::UnregisterForm(TAbstractForm*) {}

HWND TAbstractForm::GetHandle() {
  HWND handle = Handle();
  postHandle_.store(handle, std::memory_order_release);
  return handle;
}

platform::RECT TAbstractForm::GetRect() {
  platform::RECT rect;
  rect.left = Top();
  rect.top = Left();
  rect.right = Width();
  rect.bottom = Height();
  return rect;
}

void TAbstractForm::showEvent(QShowEvent* event) {
  platform::VclForm::showEvent(event);
  // Publishes a handle that already exists; showing the form does not force one to be created.
  if (HandleAllocated()) postHandle_.store(Handle(), std::memory_order_release);
}

void TAbstractForm::PostFireSlot(TZMObject* signal, TZMSlot* slot) {
  HWND handle = postHandle_.load(std::memory_order_acquire);
  if (handle == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(fireMutex_);
    FireTickets& tickets = fireTickets_[slot];
    // A fire message still on its way drains every value queued before it is served.
    if (tickets.posted > tickets.dropped) return;
    // Counted before the message is posted, because the GUI thread may dispatch it before
    // PostMessage returns here. The lock is released first, and a failed post takes the ticket
    // back below.
    ++tickets.posted;
  }
  if (!platform::PostMessage(handle, fireSlotMessageId_, reinterpret_cast<WPARAM>(signal),
                             reinterpret_cast<LPARAM>(slot))) {
    std::lock_guard<std::mutex> hold(fireMutex_);
    auto it = fireTickets_.find(slot);
    if (it != fireTickets_.end() && --it->second.posted <= 0) fireTickets_.erase(it);
  }
}

void TAbstractForm::RemoveFireSlotMessages(TZMSlot* slot) {
  std::lock_guard<std::mutex> hold(fireMutex_);
  auto it = fireTickets_.find(slot);
  // Posted messages cannot be recalled, so they are marked to be ignored. With one on its way,
  // posted and dropped are both 1; a later PostFireSlot sees nothing live and posts again, giving
  // 2 and 1. Dispatch then swallows the first message, leaving 1 and 0, and delivers on the
  // second.
  if (it != fireTickets_.end()) it->second.dropped = it->second.posted;
}

void TAbstractForm::Dispatch(platform::TMessage& message) {
  if (message.Msg == refreshMessageId_) return;
  if (message.Msg == fireSlotMessageId_) {
    auto* slot = reinterpret_cast<TZMSlot*>(message.LParam);
    bool cancelled = false;
    {
      std::lock_guard<std::mutex> hold(fireMutex_);
      auto it = fireTickets_.find(slot);
      if (it != fireTickets_.end()) {
        // Cancelled tickets are used up first, which matches the messages as long as they arrive
        // in the order they were posted.
        if (it->second.dropped > 0) {
          --it->second.dropped;
          cancelled = true;
        }
        // The ticket is settled before FireAll runs, so a value queued during delivery gets a
        // message of its own. FireAll also runs outside the lock, as a callback that posts to this
        // form would otherwise block on fireMutex_.
        if (--it->second.posted <= 0) fireTickets_.erase(it);
      }
    }
    // A message that outlived its slot, or was purged by a disconnect, delivers nothing.
    if (!cancelled && slot != nullptr && TZMSlot::IsLive(slot)) slot->FireAll();
    return;
  }
  platform::VclForm::Dispatch(message);
}
