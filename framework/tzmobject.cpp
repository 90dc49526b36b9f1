/*
 * Builds, copies, saves and tears down the graph that ties objects and forms together. Connections
 * and ownership rest on relation::Link and relation::Unlink, where each call names the partner's
 * mirror set and mirror operation, so a change can start at either end. The destructor goes
 * through the same sets, detaching partners first and then deleting contained items and copies.
 * Registration works differently: the base operations are empty, so an override has to fill the
 * sets that notification reads. The name has its own mutex, while the visual component pointer
 * uses the inherited lock.
 */
#include "framework/tzmobject.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "framework/relation_ops.h"
#include "framework/tabstractform.h"
#include "framework/tzmabstractinifile.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "platform/registered_messages.h"

namespace {

// Registered ids never change in a process, so one look-up serves every object of this module.
uint32_t RefreshMessageId() {
  // The function-local static registers on first use, and C++ makes that initialization
  // thread-safe when several objects are constructed at once.
  static const uint32_t id = platform::RegisterWindowMessage("ZMRefreshForms");
  return id;
}

}  // namespace

TZMObject::TZMObject() : refreshMessageId_(RefreshMessageId()) {}

void TZMObject::DisconnectSenders() {
  relation::DrainFromBack(connectedObjects_, [this](TZMObject* b) {
    // The partner is called only while it still lists this object, so a side that has already let
    // go is not asked twice.
    if (b->GetConnectedToObjectList()->Contains(this)) b->DisconnectFromObject(this);
  });
}

// Partners and owners are detached before anything is deleted, so no owner still lists this object
// while its children go. Virtual calls on this object now resolve to the TZMObject versions,
// because the derived part is already destroyed.
TZMObject::~TZMObject() {
  relation::DrainFromBack(connectedToObjects_, [this](TZMObject* b) {
    if (b->GetConnectedObjectList()->Contains(this)) b->DisconnectObject(this);
  });
  DisconnectSenders();
  relation::DrainFromBack(connectedToForms_, [this](TAbstractForm* f) {
    if (f->GetConnectedObjectList()->Contains(this)) f->DisconnectObject(this);
  });
  relation::DrainFromBack(connectedForms_, [this](TAbstractForm* f) {
    if (f->GetConnectedToObjectList()->Contains(this)) f->DisconnectFromObject(this);
  });
  relation::DrainFromBack(ownerObjects_, [this](TZMObject* b) {
    if (b->GetContainedObjectList()->Contains(this)) b->TakeObject(this);
  });
  relation::DrainFromBack(ownerForms_, [this](TAbstractForm* f) {
    if (f->GetContainedObjectList()->Contains(this)) f->TakeObject(this);
  });
  UndoRegistrations();
  // Containment is ownership: whatever is still contained here dies with this object. Call
  // TakeObject or TakeForm first to keep an item alive.
  relation::DrainFromBack(containedObjects_, [](TZMObject* b) { delete b; });
  relation::DrainFromBack(containedForms_, [](TAbstractForm* f) { TAbstractForm::Free(f); });
  // Copies do not outlive their base. Each copy's destructor calls UnregisterCopy on this object,
  // which still works because members are destroyed only after this body ends.
  relation::DrainFromBack(copies_, [](TZMObject* c) { delete c; });
  if (baseObject_ != nullptr) baseObject_->UnregisterCopy(this);
}

// Partners that registered with this object must not keep a pointer to it once it is gone.
void TZMObject::UndoRegistrations() {
  relation::DrainFromBack(registeredObjects_, [this](TZMObject* b) {
    if (b->GetRegisteredObjectList()->Contains(this)) b->UnregisterObject(this);
    // The explicit removal is needed because the base UnregisterObject does nothing; without it a
    // partner lacking an override would keep a dangling pointer.
    b->GetRegisteredObjectList()->Remove(this);
  });
  relation::DrainFromBack(registeredForms_, [this](TAbstractForm* f) { f->GetRegisteredObjectList()->Remove(this); });
}

// Copies the contained forms first, then the contained objects, and makes target the owner of each
// copy. Both loops end at the first null that Get returns rather than at a count. An item whose
// CreateCopy yields null is left out.
void TZMObject::CopyContained(TZMObject* target) {
  if (target == nullptr) return;
  for (int i = 0;; ++i) {
    TAbstractForm* form = containedForms_.Get(i);
    if (form == nullptr) break;
    TAbstractForm* formCopy = form->CreateCopy(nullptr);
    if (formCopy == nullptr) continue;
    formCopy->AddOwnerObject(target);
    TZMSet<TZMObject*>* inner = formCopy->GetContainedObjectList();
    for (int j = 0;; ++j) {
      TZMObject* obj = inner->Get(j);
      if (obj == nullptr) break;
      // Objects inside the copied form also get target as an owner, so they are reachable from it
      // directly and not only through the form.
      obj->AddOwnerObject(target);
    }
  }
  for (int i = 0;; ++i) {
    TZMObject* obj = containedObjects_.Get(i);
    if (obj == nullptr) break;
    // Signals and slots belong to the wiring of one instance; a copy gets none.
    if (dynamic_cast<TZMSignal*>(obj) != nullptr || dynamic_cast<TZMSlot*>(obj) != nullptr) continue;
    TZMObject* objCopy = obj->CreateCopy();
    if (objCopy != nullptr) objCopy->AddOwnerObject(target);
  }
}

void TZMObject::RegisterObject(TZMObject*) {}
void TZMObject::UnregisterObject(TZMObject*) {}

AnsiString TZMObject::GetName() {
  std::lock_guard hold(nameLock_);
  return Name;
}

void TZMObject::SetName(AnsiString name) {
  std::lock_guard hold(nameLock_);
  Name = std::move(name);
  // The icon name is derived once, while it is still empty: "Pump" gives "_Pump.bmp", and a later
  // rename to "Valve" keeps "_Pump.bmp".
  if (IconFileName.empty()) IconFileName = "_" + Name + ".bmp";
}

int TZMObject::NotificationFrom(TZMObject*) { return 0; }

void TZMObject::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (ini == nullptr) return;
  AnsiString icon = ini->ReadString(section, "Icon", "");
  if (!icon.empty()) {
    std::error_code ec;
    // An icon is accepted only if the file exists; otherwise the present one stays. The error_code
    // overload reports a file system failure as false instead of throwing.
    if (std::filesystem::exists(std::filesystem::path(icon), ec)) IconFileName = icon;
  }
  AnsiString name = ini->ReadString(section, "Name", "");
  {
    std::lock_guard hold(nameLock_);
    // Assigned directly rather than through SetName, so loading a name does not derive an icon
    // file name. The ini read comes before the lock, which keeps file access out of it.
    Name = std::move(name);
  }
  Description.clear();
  const int count = ini->ReadInteger(section, "DescriptionCount", 0);
  for (int i = 0; i < count; ++i) {
    Description += ini->ReadString(section, "Description" + std::to_string(i), "");
    // The separator goes between lines only: a count of 2 with "a" and "b" gives "a\r\nb". A count
    // of zero or less leaves the description empty.
    if (i + 1 < count) Description += "\r\n";
  }
}

void TZMObject::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (ini == nullptr) return;
  // The qualified call skips any override, so the stored name is saved and not one that a derived
  // type computes.
  ini->WriteString(section, "Name", TZMObject::GetName());
  // Lines end at CR; the byte after a CR (the LF) is skipped. A CR at the very end leaves an
  // empty last line instead of reading past the text.
  const std::string& text = Description;
  const size_t size = text.size();
  int lines = 0;
  size_t start = 0;
  for (size_t i = 0; i < size;) {
    if (text[i] == '\r') {
      ini->WriteString(section, "Description" + std::to_string(lines++), text.substr(start, i - start));
      // For "a\r\nb" the CR at 1 writes "a" and moves start to 3, leaving "b" as the second line.
      // For "a\r" the sum 3 exceeds the size 2, so start is clamped to 2; substr would throw
      // beyond the size.
      start = (i + 2 <= size) ? i + 2 : size;
      i = start;
    } else {
      ++i;
    }
  }
  // The rest after the last CR is written even when empty, so an empty description is stored as
  // one empty line with a count of 1.
  ini->WriteString(section, "Description" + std::to_string(lines++), text.substr(start));
  ini->WriteInteger(section, "DescriptionCount", lines);
}

// Makes a plain TZMObject, so a derived type must override this to keep its own type. Name and
// contained items are carried over; connections, owners and description are not. The copy is
// deleted along with its base unless it is unregistered or deleted earlier.
TZMObject* TZMObject::CreateCopy() {
  auto* copy = new TZMObject();
  copy->SetName(GetName());
  CopyContained(copy);
  copy->SetBaseObject(this);
  RegisterCopy(copy);
  return copy;
}

void TZMObject::ConnectToObject(TZMObject* obj) {
  // The last two arguments must name the opposite role: what is "connected to" here is "connected"
  // at the partner. The same pairing holds for the other Link and Unlink calls below.
  // CanConnectToObject is not consulted here, so a caller that cares must ask first.
  relation::Link(this, connectedToObjects_, obj, &TZMObject::GetConnectedObjectList, &TZMObject::ConnectObject);
}

void TZMObject::ConnectObject(TZMObject* obj) {
  relation::Link(this, connectedObjects_, obj, &TZMObject::GetConnectedToObjectList, &TZMObject::ConnectToObject);
}

void TZMObject::DisconnectFromObject(TZMObject* obj) {
  relation::Unlink(this, connectedToObjects_, obj, &TZMObject::GetConnectedObjectList, &TZMObject::DisconnectObject);
}

void TZMObject::DisconnectObject(TZMObject* obj) {
  relation::Unlink(this, connectedObjects_, obj, &TZMObject::GetConnectedToObjectList, &TZMObject::DisconnectFromObject);
}

void TZMObject::ConnectToForm(TAbstractForm* form) {
  relation::Link(this, connectedToForms_, form, &TAbstractForm::GetConnectedObjectList, &TAbstractForm::ConnectObject);
}

void TZMObject::ConnectForm(TAbstractForm* form) {
  relation::Link(this, connectedForms_, form, &TAbstractForm::GetConnectedToObjectList, &TAbstractForm::ConnectToObject);
}

void TZMObject::DisconnectFromForm(TAbstractForm* form) {
  relation::Unlink(this, connectedToForms_, form, &TAbstractForm::GetConnectedObjectList, &TAbstractForm::DisconnectObject);
}

void TZMObject::DisconnectForm(TAbstractForm* form) {
  relation::Unlink(this, connectedForms_, form, &TAbstractForm::GetConnectedToObjectList, &TAbstractForm::DisconnectFromObject);
}

void TZMObject::RegisterCopy(TZMObject* copy) {
  if (copy == nullptr) return;
  copy->SetBaseObject(this);
  copies_.Add(copy);
}

void TZMObject::UnregisterCopy(TZMObject* copy) {
  if (copy == nullptr) return;
  copies_.Remove(copy);
  // Clearing the base keeps the copy's destructor from calling back later. The copy itself is not
  // deleted.
  copy->SetBaseObject(nullptr);
}

void TZMObject::ContainObject(TZMObject* obj) {
  if (obj == nullptr) return;
  // Added before the owner link is made, so the contained list that AddOwnerObject passes to
  // relation::Link already holds the object.
  containedObjects_.Add(obj);
  obj->AddOwnerObject(this);
}

void TZMObject::ContainForm(TAbstractForm* form) {
  if (form == nullptr) return;
  containedForms_.Add(form);
  form->AddOwnerObject(this);
}

void TZMObject::TakeObject(TZMObject* obj) {
  relation::Unlink(this, containedObjects_, obj, &TZMObject::GetOwnerObjectList, &TZMObject::RemoveOwnerObject);
}

void TZMObject::TakeForm(TAbstractForm* form) {
  relation::Unlink(this, containedForms_, form, &TAbstractForm::GetOwnerObjectList, &TAbstractForm::RemoveOwnerObject);
}

void TZMObject::AddOwnerObject(TZMObject* owner) {
  relation::Link(this, ownerObjects_, owner, &TZMObject::GetContainedObjectList, &TZMObject::ContainObject);
}

void TZMObject::AddOwnerForm(TAbstractForm* owner) {
  relation::Link(this, ownerForms_, owner, &TAbstractForm::GetContainedObjectList, &TAbstractForm::ContainObject);
}

void TZMObject::RemoveOwnerObject(TZMObject* owner) {
  relation::Unlink(this, ownerObjects_, owner, &TZMObject::GetContainedObjectList, &TZMObject::TakeObject);
}

void TZMObject::RemoveOwnerForm(TAbstractForm* owner) {
  relation::Unlink(this, ownerForms_, owner, &TAbstractForm::GetContainedObjectList, &TAbstractForm::TakeObject);
}

// The receiving side decides, and null is accepted. The base CanConnectObject refuses, so a type
// that takes connections must override it.
bool TZMObject::CanConnectToObject(TZMObject* obj) { return obj == nullptr || obj->CanConnectObject(this); }
bool TZMObject::CanConnectToForm(TAbstractForm* form) { return form == nullptr || form->CanConnectObject(this); }
bool TZMObject::CanConnectObject(TZMObject*) { return false; }
bool TZMObject::CanConnectForm(TAbstractForm*) { return false; }

void TZMObject::SetVisualObject(TComponent* component) {
  BeginWrite();
  visualObject_ = component;
  EndWrite();
}

TComponent* TZMObject::GetVisualObject() {
  BeginRead();
  // The pointer is copied out under the lock; the lock does not cover later use of the component.
  TComponent* component = visualObject_;
  EndRead();
  return component;
}

int TZMObject::NotifyRegisteredObjects() {
  // Handlers run synchronously on the calling thread. Count is read again on each pass, so an
  // object appended by a handler is notified too.
  for (int i = 0; i < registeredObjects_.Count(); ++i) {
    TZMObject* obj = registeredObjects_.Get(i);
    if (obj != nullptr) obj->NotificationFrom(this);
  }
  return 0;
}

int TZMObject::NotifyRegisteredObjects(TZMObject* sender) {
  // A notification that this object started itself stops here instead of echoing.
  if (sender == this) return 0;
  return NotifyRegisteredObjects();
}

struct TZMObject::TraverseState {
  std::set<std::pair<TZMObject*, TZMObject*>> visited;  // (node, registered object)
};

void TZMObject::TraverseInTreeWithRegister(TZMObject* obj, TZMObject* previous) {
  TraverseState state;
  TraverseVisited(obj, previous, state);
}

// Every (node, object) pair is registered once: with two owners or a cycle in the tree the
// walk would otherwise never end.
void TZMObject::TraverseVisited(TZMObject* obj, TZMObject* previous, TraverseState& state) {
  if (obj == nullptr || obj == this) return;
  // Example: R contains A and B, X contains Y, and the walk starts at A with X. It registers X
  // with A, R and B, then Y with R, A and B, which makes six pairs.
  if (!state.visited.emplace(this, obj).second) return;
  RegisterObject(obj);
  obj->RegisterObject(this);
  const int count = containedObjects_.Count();
  for (int i = 0; i < count; ++i) {
    TZMObject* child = containedObjects_.Get(i);
    if (child != nullptr && child != previous) child->TraverseVisited(obj, this, state);
  }
  if (ownerObjects_.Count() > 0) {
    TZMObject* owner = ownerObjects_.Get(0);
    // Only the first owner is climbed. The node just left is skipped in both directions, since it
    // has already been handled.
    if (owner != nullptr && owner != previous) owner->TraverseVisited(obj, this, state);
    return;
  }
  // Reached only at a node without owners, so the objects inside obj are started from the top and
  // spread down the whole tree from there.
  TZMSet<TZMObject*>* under = obj->GetContainedObjectList();
  for (int i = 0; i < under->Count(); ++i) TraverseVisited(under->Get(i), this, state);
}
