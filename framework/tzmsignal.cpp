#include "framework/tzmsignal.h"

#include "platform/registered_messages.h"

namespace {
// Deeper chains than this are treated as closing a cycle: no real wiring comes near it.
constexpr int kMaxChainDepth = 256;
}  // namespace

TZMSignal::TZMSignal() : fireSlotMessageId_(platform::RegisterWindowMessage("TZMFireSlotMessage")) {
  SetName("TZMSignal");
}

TZMSignal::~TZMSignal() { chained_.Clear(); }

TZMObject* TZMSignal::CreateCopy() {
  auto* copy = new TZMSignal();
  RegisterCopy(copy);
  return copy;
}

void TZMSignal::ConnectToObject(TZMObject* obj) {
  if (dynamic_cast<TZMSlot*>(obj) != nullptr) {
    ConnectReceiver(obj);
  } else if (auto* signal = dynamic_cast<TZMSignal*>(obj)) {
    ConnectChained(signal);
  }
  if (GetEmitOnConnect()) Emit();
}

void TZMSignal::ConnectObject(TZMObject* obj) { TZMObject::ConnectObject(obj); }

void TZMSignal::ConnectChained(TZMSignal* signal) {
  if (WouldCloseCycle(signal)) return;
  ListsScope lists(*this);
  TZMObject::ConnectToObject(signal);
  chained_.Add(signal);
}

bool TZMSignal::WouldCloseCycle(TZMSignal* signal) { return signal == this || ChainReaches(signal, this, 0); }

bool TZMSignal::ChainReaches(TZMSignal* from, TZMSignal* target, int depth) {
  if (depth > kMaxChainDepth) return true;
  TZMSet<TZMObject*>* next = from->GetChainedSignalList();
  TZMRWSync::WriteScope hold(next);
  for (auto it = next->Begin(), end = it.End(); it != end; it++) {
    auto* signal = static_cast<TZMSignal*>(*it);
    if (signal == target || ChainReaches(signal, target, depth + 1)) return true;
  }
  return false;
}

// Both lists change under both locks, so an emit on another thread never finds the chained
// signal on the receiver list without it on the chained set; the partner is called after.
void TZMSignal::DisconnectFromObject(TZMObject* obj) {
  if (obj == nullptr) return;
  {
    ListsScope lists(*this);
    chained_.Remove(obj);
    GetConnectedToObjectList()->Remove(obj);
  }
  if (obj->GetConnectedObjectList()->Contains(this)) obj->DisconnectObject(this);
}

void TZMSignal::DisconnectObject(TZMObject* obj) {
  if (obj == nullptr) return;
  bool wasChained = false;
  {
    ListsScope lists(*this);
    wasChained = chained_.Remove(obj) == 0;
    // A chained signal never stays on the receiver list alone: the walk would take it for a slot.
    if (wasChained) GetConnectedToObjectList()->Remove(obj);
    GetConnectedObjectList()->Remove(obj);
  }
  if (wasChained && obj->GetConnectedObjectList()->Contains(this)) obj->DisconnectObject(this);
  if (obj->GetConnectedToObjectList()->Contains(this)) obj->DisconnectFromObject(this);
}

bool TZMSignal::CanConnectToObject(TZMObject* obj) {
  if (dynamic_cast<TZMSlot*>(obj) != nullptr) return true;
  auto* signal = dynamic_cast<TZMSignal*>(obj);
  return signal != nullptr && !WouldCloseCycle(signal);
}

bool TZMSignal::CanConnectObject(TZMObject* obj) { return dynamic_cast<TZMSignal*>(obj) != nullptr; }

void TZMSignal::Emit() {
  TZMRWSync::WriteScope receiversHeld(GetConnectedToObjectList());
  ForEachReceiver([this](TZMObject* receiver, bool chained) {
    if (chained) {
      static_cast<TZMSignal*>(receiver)->Emit();
      return;
    }
    auto* slot = static_cast<TZMSlot*>(receiver);
    TZMSlot::Callback callback = slot->TZMSlot::GetCallback();
    if (callback.IsEmpty()) return;
    if (slot->IsQueued() && slot->GetOwnerFormList()->Count() > 0) {
      slot->PostFireMessage(this);
    } else {
      callback();
    }
  });
}

void TZMSignal::SetEmitOnConnect(bool on) {
  TZMRWSync::WriteScope hold(this);
  emitOnConnect_ = on;
}

bool TZMSignal::GetEmitOnConnect() {
  TZMRWSync::WriteScope hold(this);
  return emitOnConnect_;
}
