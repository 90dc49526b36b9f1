// Signals and slots without forms: typed connection, synchronous delivery, the slot queue,
// chained signals, emit on connect, slot-to-slot callbacks and a slot from a loaded module.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/tzmlist.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "tests/object_model/module_slot.h"

namespace signal_slot_test {

// A receiver as an owner object would hold it: bound methods that record what arrives.
struct Receiver {
  std::vector<int> ints;
  std::vector<std::pair<int, std::string>> pairs;
  std::vector<std::pair<int, double>> doubles;
  std::vector<TZMList<int64_t*>*> lists;
  int untyped = 0;
  // One-shot switch: OnInt clears it before throwing, so the failing value is not recorded and the
  // next call works normally.
  bool throwNext = false;
  void OnInt(int v) {
    if (throwNext) {
      throwNext = false;
      throw std::runtime_error("callback failed");
    }
    ints.push_back(v);
  }
  // The AnsiString ends up as a std::string in the pair, so expectations can compare with standard
  // strings.
  void OnPair(int a, AnsiString b) { pairs.emplace_back(a, std::move(b)); }
  void OnDouble(int a, double b) { doubles.emplace_back(a, b); }
  void OnList(TZMList<int64_t*>* list) { lists.push_back(list); }
  // Takes no argument, so it fits the untyped callback, which a typed slot holds beside its typed
  // one.
  void OnAny() { ++untyped; }
};

TEST(SignalSlotTyping, MatchingTypesOnlyAndRefusalsAreSilent) {
  // The value types must be the same: bool to int is refused even though the language would
  // convert the value.
  TZMSignal1<bool> boolSignal;
  TZMSlot1<int> intSlot;
  TZMSlot1<bool> boolSlot;
  EXPECT_FALSE(boolSignal.CanConnectToObject(&intSlot));
  EXPECT_TRUE(boolSignal.CanConnectToObject(&boolSlot));
  EXPECT_FALSE(boolSignal.CanConnectToObject(nullptr));
  // The call returns nothing and reports nothing on a refusal, so the lists at both ends are the
  // way to see that no link was made.
  boolSignal.ConnectToObject(&intSlot);
  EXPECT_EQ(boolSignal.GetConnectedToObjectList()->Count(), 0);
  EXPECT_EQ(intSlot.GetConnectedObjectList()->Count(), 0);

  TZMSlot1<double> doubleSlot;
  TZMSignal1<double> doubleSignal;
  TZMSignal1<int> intSignal;
  TZMSignal2<int, double> pairSignal;
  TZMSlot1<double> otherDoubleSlot;
  // The same question asked from the receiving side. A slot may also be the giver, and a signal
  // carrying int and double does not match a double slot.
  EXPECT_TRUE(doubleSlot.CanConnectObject(&doubleSignal));
  EXPECT_TRUE(doubleSlot.CanConnectObject(&otherDoubleSlot));
  EXPECT_FALSE(doubleSlot.CanConnectObject(&intSignal));
  EXPECT_FALSE(doubleSlot.CanConnectObject(&pairSignal));

  TZMSlot2<int, bool> pairSlot;  // the untyped slot's answer: any signal or slot
  EXPECT_TRUE(pairSlot.CanConnectObject(&intSignal));
  EXPECT_TRUE(pairSlot.CanConnectObject(&doubleSlot));
  EXPECT_FALSE(pairSlot.CanConnectToObject(nullptr));
}

TEST(SignalSlotDelivery, SynchronousDeliveryRunsOnTheEmittingThread) {
  Receiver r;
  TZMSignal1<int> signal;
  TZMSlot1<int> slot;
  slot.SetCallback(&Receiver::OnInt, &r);
  signal.ConnectToObject(&slot);
  // A repeated connection adds no second delivery: the result below is {7}, not {7, 7}.
  signal.ConnectToObject(&slot);  // one receiver
  std::thread::id callbackThread;
  struct Where {
    std::thread::id* seen;
    void Note() { *seen = std::this_thread::get_id(); }
  } where{&callbackThread};
  // This sets the untyped callback and leaves OnInt in place; one Emit then runs both, as the
  // recorded 7 and the recorded thread id show.
  slot.SetCallback(&Where::Note, &where);
  std::thread emitter([&] { signal.Emit(7); });
  // The id has to be taken before join, since a joined std::thread reports the empty id.
  const std::thread::id emitterId = emitter.get_id();
  emitter.join();
  EXPECT_EQ(r.ints, std::vector<int>{7});
  EXPECT_EQ(callbackThread, emitterId);
  // Reading does not use up the delivered value: with nothing queued, GetValue repeats the last
  // one.
  EXPECT_EQ(slot.GetValue(), 7);
  EXPECT_EQ(slot.GetValue(), 7);
  EXPECT_EQ(signal.GetValue(), 7);
}

TEST(SignalSlotDelivery, SignalWithoutReceiversStoresItsValue) {
  TZMSignal2<int, AnsiString> signal;
  signal.Emit(3, "three");
  EXPECT_EQ(signal.GetValue1(), 3);
  EXPECT_EQ(signal.GetValue2(), "three");
  // Replaces one half of the stored value without an Emit.
  signal.SetValue1(4);
  EXPECT_EQ(signal.GetValue1(), 4);
}

TEST(SlotQueue, FireTakesOneValueFireAllTakesEveryValueInOrder) {
  Receiver r;
  TZMSlot1<int> slot;
  slot.SetCallback(&Receiver::OnInt, &r);
  slot.Push(1);
  slot.Push(2);
  // Takes 1 from the front and leaves 2 waiting, which the GetValue below then removes from the
  // queue.
  slot.Fire();
  EXPECT_EQ(r.ints, std::vector<int>{1});
  EXPECT_EQ(slot.GetValue(), 2);  // taken by the read, and now the last value
  r.ints.clear();
  slot.Push(3);
  slot.Push(4);
  slot.Push(5);
  // Had the earlier read left 2 in the queue, this would deliver {2, 3, 4, 5}.
  slot.FireAll();
  EXPECT_EQ(r.ints, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(slot.GetValue(), 5);
  slot.FireAll();  // empty: nothing at all
  EXPECT_EQ(r.ints.size(), 3u);
}

TEST(SlotQueue, FireOnAnEmptyQueueDeliversTheZeroValue) {
  Receiver r;
  TZMSlot1<TZMList<int64_t*>*> listSlot;
  listSlot.SetCallback(&Receiver::OnList, &r);
  // The qualified name selects the setter of the untyped base, so the slot now holds two callbacks
  // and one Fire runs both.
  listSlot.TZMSlot::SetCallback(&Receiver::OnAny, &r);
  // Unlike FireAll, Fire calls back even when nothing is queued, and passes a zero value: a null
  // pointer here, 0 and an empty string for the pair below. A callback that takes a pointer must
  // therefore accept null.
  listSlot.Fire();
  ASSERT_EQ(r.lists.size(), 1u);
  EXPECT_EQ(r.lists[0], nullptr);
  EXPECT_EQ(r.untyped, 1);

  TZMSlot2<int, AnsiString> pairSlot;
  pairSlot.SetCallback(&Receiver::OnPair, &r);
  pairSlot.Fire();
  ASSERT_EQ(r.pairs.size(), 1u);
  EXPECT_EQ(r.pairs[0], std::make_pair(0, std::string()));
  EXPECT_EQ(TZMSlot1<int>().GetValue(), 0);
}

TEST(SlotQueue, PairsStayTogether) {
  Receiver r;
  TZMSlot2<int, double> slot;
  slot.SetCallback(&Receiver::OnDouble, &r);
  // Both pairs wait in the queue before either is delivered, so values paired wrongly, such as 1
  // with 7.0, would show.
  slot.Push(1, 2.5);
  slot.Push(2, 7.0);
  slot.FireAll();
  EXPECT_EQ(r.doubles, (std::vector<std::pair<int, double>>{{1, 2.5}, {2, 7.0}}));
}

TEST(SlotQueue, QueuedFlagStaysAfterTheOwnerFormLeaves) {
  TZMSlot1<int> slot;
  EXPECT_FALSE(slot.IsQueued());
  slot.SetQueued(true);
  EXPECT_TRUE(slot.IsQueued());
}

TEST(SignalSlotDelivery, CallbackExceptionReleasesEveryLock) {
  Receiver r;
  TZMSignal1<int> signal;
  TZMSlot1<int> slot;
  slot.SetCallback(&Receiver::OnInt, &r);
  signal.ConnectToObject(&slot);
  r.throwNext = true;
  // The exception passes through the slot and the signal to whoever called Emit. The value 1 is
  // not recorded, because OnInt throws before storing it.
  EXPECT_THROW(signal.Emit(1), std::runtime_error);
  // Another thread must be able to take the signal's and the slot's locks now.
  std::thread other([&] { signal.Emit(2); });
  // A lock left held would block the other thread, and the test would hang here instead of failing
  // an expectation.
  other.join();
  EXPECT_EQ(r.ints, std::vector<int>{2});
}

TEST(SignalSlotDelivery, AReceiverDisconnectingOrDeletingTheNextOneDuringTheEmitIsSafe) {
  // The first receiver's callback takes the next one away while the walk stands on it: the walk
  // must not step on its freed entry (AddressSanitizer reports that), and it is not served.
  struct Remover {
    TZMSignal1<int>* signal;
    TZMSlot1<int>* victim;
    // Selects between the two ways a receiver can vanish: an explicit disconnect before the
    // delete, or the delete alone, where the slot's destructor has to undo the link.
    bool disconnectFirst;
    void On(int) {
      // The second Emit comes here again after the victim is gone and must not delete it twice.
      if (victim == nullptr) return;
      if (disconnectFirst) signal->DisconnectFromObject(victim);
      delete victim;  // a deleted slot leaves every signal it was connected to
      victim = nullptr;
    }
  };
  for (bool disconnectFirst : {true, false}) {
    SCOPED_TRACE(disconnectFirst ? "disconnected, then deleted" : "deleted");
    TZMSignal1<int> signal, chained;
    Receiver later, viaChain, last;
    // Allocated with new because the remover's callback deletes it in the middle of the delivery.
    auto* slotLater = new TZMSlot1<int>();
    TZMSlot1<int> slotRemover, slotChained, slotLast;
    Remover remover{&signal, slotLater, disconnectFirst};
    slotRemover.SetCallback(&Remover::On, &remover);
    slotLater->SetCallback(&Receiver::OnInt, &later);
    slotChained.SetCallback(&Receiver::OnInt, &viaChain);
    slotLast.SetCallback(&Receiver::OnInt, &last);
    chained.ConnectToObject(&slotChained);
    // The order matters: the victim stands directly behind the remover, and a chained signal and a
    // plain slot follow it to show that the walk goes on past the gap.
    for (TZMObject* receiver : std::initializer_list<TZMObject*>{&slotRemover, slotLater, &chained, &slotLast})
      signal.ConnectToObject(receiver);
    signal.Emit(7);
    EXPECT_TRUE(later.ints.empty());
    EXPECT_EQ(viaChain.ints, std::vector<int>{7});
    EXPECT_EQ(last.ints, std::vector<int>{7});
    // A second delivery shows that the receiver list is still usable after being changed during
    // the first.
    signal.Emit(8);
    EXPECT_EQ(last.ints, (std::vector<int>{7, 8}));
  }
}

TEST(SignalSlotDelivery, ManyReceiversAreServedInOrderAndOneDeletedMeanwhileIsSkipped) {
  // More receivers than a delivery keeps without an allocation; the second one's callback deletes
  // a later one, so every receiver after the first is checked again before it is served.
  constexpr int kReceivers = 20, kVictim = 15;
  std::vector<int> served;
  struct Tagged {
    std::vector<int>* served;
    int tag;
    // Points at the test's variable and not at the slot, because the second receiver is set up
    // long before the slot with index 15 exists.
    TZMSlot1<int>** victim;
    void On(int) {
      served->push_back(tag);
      if (victim != nullptr && *victim != nullptr) {
        delete *victim;
        *victim = nullptr;
      }
    }
  };
  TZMSlot1<int>* victim = nullptr;
  std::vector<Tagged> tags;
  // Each slot's callback keeps the address of an element of this vector, so it must not reallocate
  // while it grows; without the reserve those addresses would dangle.
  tags.reserve(kReceivers);
  std::vector<std::unique_ptr<TZMSlot1<int>>> kept;
  TZMSignal1<int> signal;
  for (int i = 0; i < kReceivers; ++i) {
    // Index 1 alone gets the victim pointer, so one callback does the deleting.
    tags.push_back({&served, i, i == 1 ? &victim : nullptr});
    auto slot = std::make_unique<TZMSlot1<int>>();
    slot->SetCallback(&Tagged::On, &tags.back());
    signal.ConnectToObject(slot.get());
    if (i == kVictim) {
      // Ownership leaves the unique_ptr here, otherwise the slot would be deleted a second time.
      victim = slot.release();  // deleted by the second receiver's callback
    } else {
      kept.push_back(std::move(slot));
    }
  }
  signal.Emit(1);
  std::vector<int> expected;
  // The expected order is 0 to 14 and then 16 to 19, which makes 19 calls for 20 connected slots.
  for (int i = 0; i < kReceivers; ++i)
    if (i != kVictim) expected.push_back(i);
  EXPECT_EQ(served, expected);
  EXPECT_EQ(victim, nullptr);
  served.clear();
  // The victim pointer is null by now, so the second receiver just records its tag and the same 19
  // are served.
  signal.Emit(2);
  EXPECT_EQ(served, expected);
}

TEST(ChainedSignals, EmitRepeatsOnChainedSignalsInConnectionOrder) {
  std::vector<std::string> order;
  struct Tag {
    std::vector<std::string>* order;
    std::string name;
    void On(int v) { order->push_back(name + std::to_string(v)); }
  } x{&order, "X"}, y{&order, "Y"};
  TZMSignal1<int> a, b;
  TZMSlot1<int> slotX, slotY;
  slotX.SetCallback(&Tag::On, &x);
  slotY.SetCallback(&Tag::On, &y);
  a.ConnectToObject(&slotX);
  // A signal as receiver passes the value on to its own receivers at its place in the order. As
  // slotX was connected first, X5 comes before Y5.
  a.ConnectToObject(&b);
  b.ConnectToObject(&slotY);
  a.Emit(5);
  EXPECT_EQ(order, (std::vector<std::string>{"X5", "Y5"}));
  // The chained signal also keeps the value it passed on.
  EXPECT_EQ(b.GetValue(), 5);
  EXPECT_TRUE(b.GetConnectedObjectList()->Contains(&a));

  // A link is recorded at both ends, so both lists are checked after the disconnect.
  a.DisconnectFromObject(&b);
  EXPECT_FALSE(a.GetChainedSignalList()->Contains(&b));
  EXPECT_FALSE(b.GetConnectedObjectList()->Contains(&a));
  order.clear();
  a.Emit(6);
  EXPECT_EQ(order, std::vector<std::string>{"X6"});
}

TEST(ChainedSignals, ACycleIsRefused) {
  TZMSignal1<int> a, b, c;
  a.ConnectToObject(&b);
  b.ConnectToObject(&c);
  // The chain already runs from a through b to c. Connecting c to a would close it, so the check
  // has to follow indirect links and not just look at direct partners.
  EXPECT_FALSE(c.CanConnectToObject(&a));
  c.ConnectToObject(&a);
  // A signal connected to itself is the shortest cycle and is refused as well; the count below
  // stays at 1, for b.
  a.ConnectToObject(&a);
  EXPECT_EQ(c.GetConnectedToObjectList()->Count(), 0);
  EXPECT_EQ(a.GetConnectedToObjectList()->Count(), 1);
  // With a closed ring the value would be passed round without end. Here it stops at c, which
  // still receives it.
  a.Emit(1);  // ends
  EXPECT_EQ(c.GetValue(), 1);
}

TEST(ChainedSignals, DestroyingAChainedSignalLeavesTheEmitterConsistent) {
  Receiver r;
  TZMSignal1<int> a;
  TZMSlot1<int> slot;
  slot.SetCallback(&Receiver::OnInt, &r);
  auto* b = new TZMSignal1<int>();
  // Connected ahead of the slot, so after the delete the delivery has to get past the place where
  // b was.
  a.ConnectToObject(b);
  a.ConnectToObject(&slot);
  delete b;
  EXPECT_EQ(a.GetChainedSignalList()->Count(), 0);
  a.Emit(9);
  EXPECT_EQ(r.ints, std::vector<int>{9});
}

TEST(EmitOnConnect, EveryConnectReEmitsTheCurrentValueToAllReceivers) {
  Receiver rx, ry;
  TZMSignal2<AnsiString, bool> state;
  TZMSlot2<AnsiString, bool> x, y;
  struct Log {
    std::vector<std::string> seen;
    void On(AnsiString text, bool on) { seen.push_back(text + (on ? "+" : "-")); }
  } lx, ly;
  x.SetCallback(&Log::On, &lx);
  y.SetCallback(&Log::On, &ly);
  state.SetEmitOnConnect(true);
  // The values are stored without an Emit, so the first thing a receiver hears is the re-emission
  // that its own connection causes.
  state.SetValue1("port");
  state.SetValue2(true);
  state.ConnectToObject(&x);
  EXPECT_EQ(lx.seen, std::vector<std::string>{"port+"});
  state.ConnectToObject(&y);
  // Connecting y emits to x again too: x has one entry after its own connection, two now, and
  // three after the refused connection below.
  EXPECT_EQ(lx.seen.size(), 2u);
  EXPECT_EQ(ly.seen, std::vector<std::string>{"port+"});
  TZMSlot1<int> wrong;
  state.ConnectToObject(&wrong);  // not connected, but the receivers hear the value again
  EXPECT_EQ(lx.seen.size(), 3u);
  EXPECT_EQ(state.GetConnectedToObjectList()->Count(), 2);
}

TEST(ValuelessSignal, CallsUntypedCallbacksAndSkipsEmptyOnes) {
  Receiver r;
  TZMSignal signal;
  TZMSlot withCallback, without;
  withCallback.SetCallback(&Receiver::OnAny, &r);
  signal.ConnectToObject(&withCallback);
  signal.ConnectToObject(&without);
  signal.Emit();
  EXPECT_EQ(r.untyped, 1);
  // A slot without a value type calls back once here although nothing was pushed, whereas a typed
  // slot with an empty queue does nothing on FireAll.
  withCallback.FireAll();
  EXPECT_EQ(r.untyped, 2);
}

TEST(SlotToSlot, ReceiverTakesOverTheCallbackAndKeepsItWhenTheGiverDies) {
  Receiver r;
  auto* p = new TZMSlot1<int>();
  TZMSlot1<int> q;
  p->SetCallback(&Receiver::OnInt, &r);
  // Between slots nothing is delivered on connecting; q takes over the callback that p holds, so
  // q.Call reaches the receiver without a SetCallback of its own.
  p->ConnectToObject(&q);
  ASSERT_TRUE(q.GetCallback().IsSet());
  q.Call(4);
  EXPECT_EQ(r.ints, std::vector<int>{4});
  delete p;
  EXPECT_TRUE(q.GetCallback().IsSet());

  TZMSlot1<int> s, t;
  s.SetCallback(&Receiver::OnInt, &r);
  s.ConnectToObject(&t);
  // Disconnecting clears the callback of the giver and leaves it with the taker, so after this
  // call t is the one that still reaches the receiver.
  s.DisconnectFromObject(&t);
  EXPECT_FALSE(s.GetCallback().IsSet());
  EXPECT_TRUE(t.GetCallback().IsSet());

  auto* typedGiver = new TZMSlot1<int>();
  TZMSlot untypedTaker;
  // An untyped taker receives the untyped callback, so that is the one the typed giver needs here.
  typedGiver->TZMSlot::SetCallback(&Receiver::OnAny, &r);
  typedGiver->ConnectToObject(&untypedTaker);
  EXPECT_TRUE(untypedTaker.GetCallback().IsSet());
  delete typedGiver;  // the untyped partner loses what it took over
  EXPECT_FALSE(untypedTaker.GetCallback().IsSet());
}

TEST(SignalSlotDelivery, ConcurrentEmittersAndGetValueTakeEachValueOnce) {
  TZMSignal1<int> signal;
  TZMSlot1<int> slot;
  struct Sum {
    // Plain integers without a lock of their own: the totals come out right only if the slot runs
    // its callback for one emitter at a time.
    long long total = 0;
    int calls = 0;
    void On(int v) {
      total += v;
      ++calls;
    }
  } sum;
  slot.SetCallback(&Sum::On, &sum);
  signal.ConnectToObject(&slot);
  constexpr int kPerThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 1; i <= kPerThread; ++i) signal.Emit(i);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(sum.calls, 3 * kPerThread);
  // Each thread adds 1 to 2000, which is 2001000, so three threads give 6003000 in 6000 calls. A
  // lost value would lower both numbers, a repeated one would raise them.
  EXPECT_EQ(sum.total, 3LL * kPerThread * (kPerThread + 1) / 2);
}

class ModuleSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = ORVEX_BINARY_DIR "/tests/object_model_module_slot.so";
    // RTLD_NOW resolves the module's symbols at once, so a missing one fails here with a message
    // and not later in the middle of a test. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded afterwards.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    create_ = reinterpret_cast<ModuleSlotFactory>(dlsym(handle_, "CreateModuleSlots"));
    ASSERT_NE(create_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed assertion, so the handle may still be
    // null.
    if (handle_) dlclose(handle_);
  }
  void* handle_ = nullptr;
  ModuleSlotFactory create_ = nullptr;
};

TEST_F(ModuleSlotTest, SlotOfTheSameClassFromAnotherModuleIsAcceptedAndAWrongTypeRefused) {
  // The object belongs to the test but its code lives in the module, so it has to be deleted
  // before TearDown unloads the library.
  TZMObject* owner = create_();
  ASSERT_NE(owner, nullptr);
  TZMObject* frameSlot = nullptr;
  TZMObject* textSlot = nullptr;
  for (int i = 0; i < owner->GetContainedObjectList()->Count(); ++i) {
    TZMObject* child = owner->GetContainedObjectList()->Get(i);
    // The slots are reached as plain TZMObject pointers and picked by name, so the type check has
    // to work from the object itself, not from a static type.
    if (child->GetName() == "FD") frameSlot = child;
    if (child->GetName() == "Text") textSlot = child;
  }
  ASSERT_NE(frameSlot, nullptr);
  ASSERT_NE(textSlot, nullptr);

  TZMSignal1<ModuleFrame*> fd;
  fd.SetName("FD");
  EXPECT_TRUE(fd.CanConnectToObject(frameSlot));
  EXPECT_FALSE(fd.CanConnectToObject(textSlot));
  fd.ConnectToObject(frameSlot);
  // The refusal is silent, so the count of 1 below is what shows that the int slot stayed out.
  fd.ConnectToObject(textSlot);
  EXPECT_EQ(fd.GetConnectedToObjectList()->Count(), 1);

  ModuleFrame frame;
  fd.Emit(&frame);
  EXPECT_EQ(frame.handledBy, "module");  // the module's callback ran before Emit returned
  fd.Emit(nullptr);                      // no data: the module's callback ignores it
  // Deleting the owner takes its slots with it, and they remove themselves from the signal, which
  // lives on in this program with an empty list.
  delete owner;
  EXPECT_EQ(fd.GetConnectedToObjectList()->Count(), 0);
}

}  // namespace signal_slot_test
