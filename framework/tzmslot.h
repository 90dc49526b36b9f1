#pragma once
// The receiving end of the signal/slot mechanism. A slot holds a bound method of its owner
// and, in the typed forms, a first-in first-out queue of the values handed to it. A slot
// without an owner form is called on the emitting thread; a slot with an owner form is
// drained on the form's thread (FireAll, from the form's dispatch of "TZMFireSlotMessage").
#include <atomic>
#include <cstdint>
#include <utility>

#include "framework/tzmboundmethod.h"
#include "framework/tzmlist.h"
#include "framework/tzmobject.h"
#include "framework/tzmvaluecell.h"

template <typename T>
class TZMSignal1;

class TZMSlot : public TZMObject {
 public:
  using Callback = TZMBoundMethod<>;

  TZMSlot();
  ~TZMSlot() override;

  TZMObject* CreateCopy() override;
  void ConnectToObject(TZMObject* obj) override;
  void ConnectObject(TZMObject* obj) override;
  void DisconnectFromObject(TZMObject* obj) override;
  void DisconnectObject(TZMObject* obj) override;
  void AddOwnerForm(TAbstractForm* owner) override;
  bool CanConnectToObject(TZMObject* obj) override;
  bool CanConnectObject(TZMObject* obj) override;
  // Added behind the object's operations.
  virtual void Fire();
  virtual void FireAll();

  template <class C>
  void SetCallback(void (C::*method)(), C* target) { callback_ = Callback(method, target); }
  void SetCallback(Callback callback) { callback_ = callback; }
  Callback GetCallback() const { return callback_; }

  void SetQueued(bool queued);
  bool IsQueued() const { return queued_.load(std::memory_order_acquire); }

  // Queued delivery: posts the fire message for this slot to its first owner form when
  // that form has a window. Called by signals with this slot's lock held.
  void PostFireMessage(TZMObject* signal);

  // Whether `slot` is a slot that has not been destroyed yet (any module of the process).
  static bool IsLive(const void* slot);

 protected:
  // Throws away the fire messages of this slot still waiting for its owner forms' windows.
  void PurgeFireMessages();
  void RefreshQueuedFlag();

 private:
  Callback callback_;
  std::atomic<bool> queued_{false};  // read by every emit; written under the object lock
};

template <typename T>
class TZMSlot1 : public TZMSlot {
 public:
  using TypedCallback = TZMBoundMethod<T>;

  TZMSlot1() = default;
  // A delivery under way finishes before the typed parts it calls go.
  ~TZMSlot1() override { DisconnectSenders(); }

  void ConnectToObject(TZMObject* obj) override {
    if (auto* other = dynamic_cast<TZMSlot1<T>*>(obj)) {
      other->typed_ = typed_;
      other->RefreshQueuedFlag();
    }
    TZMObject::ConnectToObject(obj);
  }
  void ConnectObject(TZMObject* obj) override {
    if (auto* other = dynamic_cast<TZMSlot1<T>*>(obj)) {
      typed_ = other->typed_;
      RefreshQueuedFlag();
    }
    TZMObject::ConnectObject(obj);
  }
  void DisconnectFromObject(TZMObject* obj) override {
    if (dynamic_cast<TZMSlot1<T>*>(obj) != nullptr) typed_.Clear();
    TZMObject::DisconnectFromObject(obj);
  }
  bool CanConnectObject(TZMObject* obj) override {
    return dynamic_cast<TZMSignal1<T>*>(obj) != nullptr || dynamic_cast<TZMSlot1<T>*>(obj) != nullptr;
  }

  void Fire() override {
    Callback untyped = TZMSlot::GetCallback();
    if (untyped.IsSet()) untyped();
    T value = TZMZeroValue<T>();
    {
      TZMRWSync::WriteScope hold(this);
      TakeOldest(value);
    }
    if (typed_.IsSet()) typed_(std::move(value));
  }

  void FireAll() override {
    while (queue_.Count() > 0) {
      Callback untyped = TZMSlot::GetCallback();
      if (untyped.IsSet()) untyped();
      T value = TZMZeroValue<T>();
      {
        TZMRWSync::WriteScope hold(this);
        if (!TakeOldest(value)) return;  // another consumer took it meanwhile
      }
      if (typed_.IsSet()) typed_(std::move(value));
    }
  }

  using TZMSlot::SetCallback;
  template <class C>
  void SetCallback(void (C::*method)(T), C* target) { typed_ = TypedCallback(method, target); }
  void SetCallback(TypedCallback callback) { typed_ = callback; }
  TypedCallback GetCallback() const { return typed_; }

  void Push(T value) {
    if (queue_.Add(std::move(value)) == 0) pending_.fetch_add(1, std::memory_order_release);
  }
  // Push, then Fire. With nothing queued the value goes straight to the callbacks, which is
  // what Push and Fire would do, without a queue node.
  void Call(T value) {
    if (pending_.load(std::memory_order_acquire) == 0) {
      Callback untyped = TZMSlot::GetCallback();
      if (untyped.IsSet()) untyped();
      last_.Store(*this, value);
      if (typed_.IsSet()) typed_(std::move(value));
      return;
    }
    Push(std::move(value));
    Fire();
  }

  // The oldest queued value (consumed), or the last value when nothing is queued.
  T GetValue() {
    TZMRWSync::WriteScope hold(this);
    T value = TZMZeroValue<T>();
    if (TakeOldest(value)) return value;
    return last_.Load(*this);
  }

 private:
  // Under the object lock: moves the oldest value out; the value that empties the queue
  // becomes the last value.
  bool TakeOldest(T& value) {
    TZMRWSync::WriteScope hold(&queue_);
    bool found = false;
    value = queue_.TryGet(0, found);
    if (!found) return false;
    queue_.DeleteFirst();
    pending_.fetch_sub(1, std::memory_order_release);
    if (queue_.Count() == 0) last_.Store(*this, value);
    return true;
  }

  TypedCallback typed_;
  TZMList<T> queue_;
  std::atomic<int> pending_{0};  // values in the queue
  TZMValueCell<T> last_;
};

template <typename A, typename B>
class TZMSlot2 : public TZMSlot {
 public:
  using TypedCallback = TZMBoundMethod<A, B>;

  TZMSlot2() = default;
  // A delivery under way finishes before the typed parts it calls go.
  ~TZMSlot2() override { DisconnectSenders(); }

  void ConnectToObject(TZMObject* obj) override {
    if (auto* other = dynamic_cast<TZMSlot2<A, B>*>(obj)) {
      other->typed_ = typed_;
      other->RefreshQueuedFlag();
    }
    TZMObject::ConnectToObject(obj);
  }
  void DisconnectFromObject(TZMObject* obj) override {
    if (dynamic_cast<TZMSlot2<A, B>*>(obj) != nullptr) typed_.Clear();
    TZMObject::DisconnectFromObject(obj);
  }

  void Fire() override {
    Callback untyped = TZMSlot::GetCallback();
    if (untyped.IsSet()) untyped();
    A a = TZMZeroValue<A>();
    B b = TZMZeroValue<B>();
    {
      TZMRWSync::WriteScope hold(this);
      TakeOldest(a, b);
    }
    if (typed_.IsSet()) typed_(std::move(a), std::move(b));
  }

  void FireAll() override {
    while (first_.Count() > 0) {
      Callback untyped = TZMSlot::GetCallback();
      if (untyped.IsSet()) untyped();
      A a = TZMZeroValue<A>();
      B b = TZMZeroValue<B>();
      {
        TZMRWSync::WriteScope hold(this);
        if (!TakeOldest(a, b)) return;
      }
      if (typed_.IsSet()) typed_(std::move(a), std::move(b));
    }
  }

  using TZMSlot::SetCallback;
  template <class C>
  void SetCallback(void (C::*method)(A, B), C* target) { typed_ = TypedCallback(method, target); }
  void SetCallback(TypedCallback callback) { typed_ = callback; }
  TypedCallback GetCallback() const { return typed_; }

  // Both halves are appended under both queue locks, so a consumer never sees half a pair.
  void Push(A a, B b) {
    first_.BeginWrite();
    second_.BeginWrite();
    if (first_.Add(std::move(a)) == 0) {
      if (second_.Add(std::move(b)) == 0) {
        pending_.fetch_add(1, std::memory_order_release);
      } else {
        first_.DeleteLast();  // never half a pair
      }
    }
    first_.EndWrite();
    second_.EndWrite();
  }
  // Push, then Fire; with nothing queued the pair goes straight to the callbacks.
  void Call(A a, B b) {
    if (pending_.load(std::memory_order_acquire) == 0) {
      Callback untyped = TZMSlot::GetCallback();
      if (untyped.IsSet()) untyped();
      if (typed_.IsSet()) typed_(std::move(a), std::move(b));
      return;
    }
    Push(std::move(a), std::move(b));
    Fire();
  }

 private:
  bool TakeOldest(A& a, B& b) {
    TZMRWSync::WriteScope holdFirst(&first_);
    TZMRWSync::WriteScope holdSecond(&second_);
    bool found = false;
    a = first_.TryGet(0, found);
    if (!found) return false;
    b = second_.TryGet(0, found);
    first_.DeleteFirst();
    second_.DeleteFirst();
    pending_.fetch_sub(1, std::memory_order_release);
    return true;
  }

  TypedCallback typed_;
  TZMList<A> first_;
  TZMList<B> second_;
  std::atomic<int> pending_{0};  // pairs in the queues
};

// The type tests of the slots name the signal classes and the other way round.
#include "framework/tzmsignal.h"
