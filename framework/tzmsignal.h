#pragma once
// The sending end of the signal/slot mechanism. Emitting stores the value as the signal's
// current value and hands it to every receiver in connection order: a slot without an owner
// form is called at once on the emitting thread, a slot with an owner form gets the value
// queued and a "TZMFireSlotMessage" posted to the form, and a chained signal of the same
// type repeats the emit. The receiver list and the chained set stay locked for the whole
// delivery (both re-entrant for the emitting thread). A callback may disconnect or delete any
// receiver meanwhile: the delivery walks the receivers as they were when it began and skips
// the ones that have left.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "framework/tzmobject.h"
#include "framework/tzmslot.h"

class TZMSignal : public TZMObject {
 public:
  TZMSignal();
  ~TZMSignal() override;

  TZMObject* CreateCopy() override;
  void ConnectToObject(TZMObject* obj) override;
  void ConnectObject(TZMObject* obj) override;
  void DisconnectFromObject(TZMObject* obj) override;
  void DisconnectObject(TZMObject* obj) override;
  bool CanConnectToObject(TZMObject* obj) override;
  bool CanConnectObject(TZMObject* obj) override;

  // Value-less delivery: untyped callbacks only.
  void Emit();

  void SetEmitOnConnect(bool on);
  bool GetEmitOnConnect();

  uint32_t GetFireSlotMessageId() const { return fireSlotMessageId_; }
  TZMSet<TZMObject*>* GetChainedSignalList() { return &chained_; }

 protected:
  // Records a matching slot as a receiver.
  void ConnectReceiver(TZMObject* slot) { TZMObject::ConnectToObject(slot); }
  // Records a matching signal as receiver and chained signal under both list locks.
  // A signal that would close a cycle of chained signals is refused (its emit would never end).
  void ConnectChained(TZMSignal* signal);
  // Whether `signal` is this signal or already repeats its emits, directly or further down.
  bool WouldCloseCycle(TZMSignal* signal);

  // Calls serve(receiver, isChainedSignal) for each receiver connected when it begins that is
  // still connected when its turn comes. The caller holds the receiver list's lock.
  template <class Serve>
  void ForEachReceiver(Serve&& serve) {
    TZMSet<TZMObject*>* receivers = GetConnectedToObjectList();
    const ReceiverSnapshot snapshot(*receivers);
    // With the lock held only a callback of this delivery can change the lists (the chained set
    // changes under the receiver lock too): until one has run, every receiver is still there.
    bool calledOut = false;
    for (TZMObject* receiver : snapshot) {
      if (calledOut && !receivers->Contains(receiver)) continue;
      const bool chained = !chained_.IsEmpty() && chained_.Contains(receiver);
      calledOut = true;
      serve(receiver, chained);
    }
  }

  // The receivers as a delivery begins; a few fit without an allocation. The caller holds the
  // receiver list's lock.
  class ReceiverSnapshot {
   public:
    explicit ReceiverSnapshot(TZMSet<TZMObject*>& receivers) {
      auto it = receivers.Begin();
      const auto end = it.End();
      for (; it != end && count_ < kInline; it++) inline_[count_++] = *it;
      if (it == end) return;
      const int count = receivers.Count();
      heap_ = std::make_unique<TZMObject*[]>(static_cast<size_t>(count));
      std::copy(inline_, inline_ + count_, heap_.get());
      for (; it != end && count_ < count; it++) heap_[count_++] = *it;
    }
    TZMObject* const* begin() const { return Data(); }
    TZMObject* const* end() const { return Data() + count_; }

   private:
    static constexpr int kInline = 8;
    TZMObject** Data() { return heap_ ? heap_.get() : inline_; }
    TZMObject* const* Data() const { return heap_ ? heap_.get() : inline_; }
    TZMObject* inline_[kInline] = {};
    std::unique_ptr<TZMObject*[]> heap_;
    int count_ = 0;
  };

  // Holds the receiver list, then the chained set, for a whole delivery or a change of both.
  class ListsScope {
   public:
    explicit ListsScope(TZMSignal& signal)
        : receivers_(signal.GetConnectedToObjectList()), chained_(&signal.chained_) {}

   private:
    TZMRWSync::WriteScope receivers_;
    TZMRWSync::WriteScope chained_;
  };

 private:
  bool ChainReaches(TZMSignal* from, TZMSignal* target, int depth);

  uint32_t fireSlotMessageId_ = 0;
  TZMSet<TZMObject*> chained_;
  bool emitOnConnect_ = false;
};

template <typename T>
class TZMSignal1 : public TZMSignal {
 public:
  TZMSignal1() = default;
  ~TZMSignal1() override = default;

  void ConnectToObject(TZMObject* obj) override {
    if (dynamic_cast<TZMSlot1<T>*>(obj) != nullptr) {
      ConnectReceiver(obj);
    } else if (auto* signal = dynamic_cast<TZMSignal1<T>*>(obj)) {
      ConnectChained(signal);
    }
    if (GetEmitOnConnect()) Emit(GetValue());
  }
  bool CanConnectToObject(TZMObject* obj) override {
    if (dynamic_cast<TZMSlot1<T>*>(obj) != nullptr) return true;
    auto* signal = dynamic_cast<TZMSignal1<T>*>(obj);
    return signal != nullptr && !WouldCloseCycle(signal);
  }
  bool CanConnectObject(TZMObject* obj) override { return dynamic_cast<TZMSignal1<T>*>(obj) != nullptr; }

  using TZMSignal::Emit;
  void Emit(T value) {
    // Every change of the chained set is made under the receiver lock too, so holding the
    // receiver lock keeps both lists still for the whole walk.
    TZMRWSync::WriteScope receiversHeld(GetConnectedToObjectList());
    value_.Store(*this, value);
    ForEachReceiver([&](TZMObject* receiver, bool chained) {
      if (chained) {
        static_cast<TZMSignal1<T>*>(receiver)->Emit(value);
        return;
      }
      auto* slot = static_cast<TZMSlot1<T>*>(receiver);
      if (slot->IsQueued() && slot->GetOwnerFormList()->Count() > 0) {
        TZMRWSync::WriteScope holdSlot(slot);
        slot->Push(value);
        slot->PostFireMessage(this);
      } else {
        slot->Call(value);
      }
    });
  }

  void SetValue(T value) { value_.Store(*this, std::move(value)); }
  T GetValue() { return value_.Load(*this); }

 private:
  TZMValueCell<T> value_;
};

template <typename A, typename B>
class TZMSignal2 : public TZMSignal {
 public:
  TZMSignal2() = default;
  ~TZMSignal2() override = default;

  void ConnectToObject(TZMObject* obj) override {
    if (dynamic_cast<TZMSlot2<A, B>*>(obj) != nullptr) {
      ConnectReceiver(obj);
    } else if (auto* signal = dynamic_cast<TZMSignal2<A, B>*>(obj)) {
      ConnectChained(signal);
    }
    if (GetEmitOnConnect()) {
      A a = GetValue1();
      B b = GetValue2();
      Emit(std::move(a), std::move(b));
    }
  }
  bool CanConnectToObject(TZMObject* obj) override {
    if (dynamic_cast<TZMSlot2<A, B>*>(obj) != nullptr) return true;
    auto* signal = dynamic_cast<TZMSignal2<A, B>*>(obj);
    return signal != nullptr && !WouldCloseCycle(signal);
  }
  bool CanConnectObject(TZMObject* obj) override { return dynamic_cast<TZMSignal2<A, B>*>(obj) != nullptr; }

  using TZMSignal::Emit;
  void Emit(A value1, B value2) {
    TZMRWSync::WriteScope receiversHeld(GetConnectedToObjectList());
    value1_.Store(*this, value1);
    value2_.Store(*this, value2);
    ForEachReceiver([&](TZMObject* receiver, bool chained) {
      if (chained) {
        static_cast<TZMSignal2<A, B>*>(receiver)->Emit(value1, value2);
        return;
      }
      auto* slot = static_cast<TZMSlot2<A, B>*>(receiver);
      if (slot->IsQueued() && slot->GetOwnerFormList()->Count() > 0) {
        TZMRWSync::WriteScope holdSlot(slot);
        slot->Push(value1, value2);
        slot->PostFireMessage(this);
      } else {
        slot->Call(value1, value2);
      }
    });
  }

  void SetValue1(A value) { value1_.Store(*this, std::move(value)); }
  void SetValue2(B value) { value2_.Store(*this, std::move(value)); }
  A GetValue1() { return value1_.Load(*this); }
  B GetValue2() { return value2_.Load(*this); }

 private:
  TZMValueCell<A> value1_;
  TZMValueCell<B> value2_;
};
