#pragma once
// The sending end of the signal/slot mechanism. Emitting stores the value as the signal's
// current value and hands it to every receiver in connection order: a slot without an owner
// form is called at once on the emitting thread, a slot with an owner form gets the value
// queued and a "TZMFireSlotMessage" posted to the form, and a chained signal of the same
// type repeats the emit. The receiver list and the chained set stay locked for the whole
// delivery (both re-entrant for the emitting thread).
#include <cstdint>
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
    ListsScope lists(*this);
    {
      TZMRWSync::WriteScope hold(this);
      value_ = value;
    }
    TZMSet<TZMObject*>& receivers = *GetConnectedToObjectList();
    auto chainedCursor = GetChainedSignalList()->Begin();
    const auto chainedEnd = chainedCursor.End();
    // Each cursor moves on before its receiver is served, so a callback may disconnect the
    // receiver being served.
    for (auto it = receivers.Begin(), end = it.End(); it != end;) {
      TZMObject* receiver = *it;
      it++;
      if (chainedCursor != chainedEnd && receiver == *chainedCursor) {
        chainedCursor++;
        static_cast<TZMSignal1<T>*>(receiver)->Emit(value);
        continue;
      }
      auto* slot = static_cast<TZMSlot1<T>*>(receiver);
      if (slot->GetOwnerFormList()->Count() > 0 && slot->IsQueued()) {
        TZMRWSync::WriteScope holdSlot(slot);
        slot->Push(value);
        slot->PostFireMessage(this);
      } else {
        slot->Call(value);
      }
    }
  }

  void SetValue(T value) {
    TZMRWSync::WriteScope hold(this);
    value_ = std::move(value);
  }
  T GetValue() {
    TZMRWSync::WriteScope hold(this);
    return value_;
  }

 private:
  T value_ = TZMZeroValue<T>();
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
      A a = TZMZeroValue<A>();
      B b = TZMZeroValue<B>();
      {
        TZMRWSync::WriteScope hold(this);
        a = value1_;
        b = value2_;
      }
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
    ListsScope lists(*this);
    {
      TZMRWSync::WriteScope hold(this);
      value1_ = value1;
      value2_ = value2;
    }
    TZMSet<TZMObject*>& receivers = *GetConnectedToObjectList();
    auto chainedCursor = GetChainedSignalList()->Begin();
    const auto chainedEnd = chainedCursor.End();
    // Each cursor moves on before its receiver is served, so a callback may disconnect the
    // receiver being served.
    for (auto it = receivers.Begin(), end = it.End(); it != end;) {
      TZMObject* receiver = *it;
      it++;
      if (chainedCursor != chainedEnd && receiver == *chainedCursor) {
        chainedCursor++;
        static_cast<TZMSignal2<A, B>*>(receiver)->Emit(value1, value2);
        continue;
      }
      auto* slot = static_cast<TZMSlot2<A, B>*>(receiver);
      if (slot->GetOwnerFormList()->Count() > 0 && slot->IsQueued()) {
        TZMRWSync::WriteScope holdSlot(slot);
        slot->Push(value1, value2);
        slot->PostFireMessage(this);
      } else {
        slot->Call(value1, value2);
      }
    }
  }

  void SetValue1(A value) {
    TZMRWSync::WriteScope hold(this);
    value1_ = std::move(value);
  }
  void SetValue2(B value) {
    TZMRWSync::WriteScope hold(this);
    value2_ = std::move(value);
  }
  A GetValue1() {
    TZMRWSync::WriteScope hold(this);
    return value1_;
  }
  B GetValue2() {
    TZMRWSync::WriteScope hold(this);
    return value2_;
  }

 private:
  A value1_ = TZMZeroValue<A>();
  B value2_ = TZMZeroValue<B>();
};
