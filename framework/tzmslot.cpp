/*
 * Untyped base behaviour of slots: it keeps each slot in a process-wide live registry, passes the
 * callback along when slots are wired together, and ties delivery to owner forms. A signal reads
 * the queued flag and the owner list, then either runs the callback directly or calls
 * PostFireMessage so that a form fires the slot later.
 */
#include "framework/tzmslot.h"

#include "framework/tabstractform.h"
#include "framework/tzmsignal.h"
#include "platform/live_objects.h"

namespace {
// Kind tag of slots in the process-wide registry of live objects.
constexpr uint32_t kLiveSlotKind = 0x534C4F54;  // "SLOT"
}  // namespace

TZMSlot::TZMSlot() {
  SetName("TZMSlot");
  platform::RegisterLiveObject(this, kLiveSlotKind);
}

TZMSlot::~TZMSlot() {
  // From here on no posted fire message may reach this slot.
  platform::UnregisterLiveObject(this, kLiveSlotKind);
  TZMSet<TZMObject*>* partners = GetConnectedToObjectList();
  for (int i = 0;; ++i) {
    TZMObject* partner = partners->Get(i);
    if (partner == nullptr) break;
    partner->DisconnectFromObject(this);
  }
}

bool TZMSlot::IsLive(const void* slot) { return platform::IsLiveObject(slot, kLiveSlotKind); }

TZMObject* TZMSlot::CreateCopy() {
  auto* copy = new TZMSlot();
  RegisterCopy(copy);
  return copy;
}

void TZMSlot::ConnectToObject(TZMObject* obj) {
  if (auto* other = dynamic_cast<TZMSlot*>(obj)) {
    other->callback_ = callback_;
    other->RefreshQueuedFlag();
  }
  TZMObject::ConnectToObject(obj);
}

void TZMSlot::ConnectObject(TZMObject* obj) {
  if (auto* other = dynamic_cast<TZMSlot*>(obj)) {
    callback_ = other->callback_;
    RefreshQueuedFlag();
  }
  TZMObject::ConnectObject(obj);
}

// Only parting from another slot clears the callback; parting from a signal keeps it.
void TZMSlot::DisconnectFromObject(TZMObject* obj) {
  if (dynamic_cast<TZMSlot*>(obj) != nullptr) callback_.Clear();
  TZMObject::DisconnectFromObject(obj);
}

void TZMSlot::DisconnectObject(TZMObject* obj) {
  // The sender is unlinked before the purge, so it cannot post again behind it.
  TZMObject::DisconnectObject(obj);
  PurgeFireMessages();
}

void TZMSlot::AddOwnerForm(TAbstractForm* owner) {
  // Signals queue only when the flag is set and an owner is listed, so delivery stays direct
  // between these two steps.
  SetQueued(true);
  TZMObject::AddOwnerForm(owner);
}

bool TZMSlot::CanConnectToObject(TZMObject* obj) { return dynamic_cast<TZMSlot*>(obj) != nullptr; }

bool TZMSlot::CanConnectObject(TZMObject* obj) {
  return dynamic_cast<TZMSignal*>(obj) != nullptr || dynamic_cast<TZMSlot*>(obj) != nullptr;
}

void TZMSlot::Fire() {
  // The local copy lets the callback replace or clear callback_ while it runs.
  Callback callback = callback_;
  if (callback.IsSet()) callback();
}

void TZMSlot::FireAll() { Fire(); }

void TZMSlot::SetQueued(bool queued) {
  TZMRWSync::WriteScope hold(this);
  // Pairs with the acquire load in IsQueued, which takes no lock.
  queued_.store(queued, std::memory_order_release);
}


// Adding the listed owners again sets the flag through AddOwnerForm; without owners the flag keeps
// its value, so this never clears it.
void TZMSlot::RefreshQueuedFlag() {
  TZMSet<TAbstractForm*>* owners = GetOwnerFormList();
  for (int i = 0;; ++i) {
    TAbstractForm* form = owners->Get(i);
    if (form == nullptr) break;
    AddOwnerForm(form);
  }
}

void TZMSlot::PostFireMessage(TZMObject* signal) {
  // With three owner forms, one emit still posts once, to form 0.
  TAbstractForm* form = GetOwnerFormList()->Get(0);
  if (form != nullptr) form->PostFireSlot(signal, this);
}

void TZMSlot::PurgeFireMessages() {
  TZMSet<TAbstractForm*>* owners = GetOwnerFormList();
  const int count = owners->Count();
  for (int i = 0; i < count; ++i) {
    TAbstractForm* form = owners->Get(i);
    // The count is read once, so a list that shrinks meanwhile can yield null here.
    if (form != nullptr) form->RemoveFireSlotMessages(this);
  }
}
