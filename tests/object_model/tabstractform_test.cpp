// The base form on the offscreen Qt platform: its side of the relations, the fire-slot
// dispatch, queued delivery from a worker thread, purges and messages that outlive a slot.
#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/tabstractform.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "framework/tzmthread4.h"
#include "platform/event.h"
#include "platform/gui_thread.h"
#include "platform/registered_messages.h"
#include "platform/win_window.h"

namespace form_test {

// Waits on this thread while running its event loop, because queued slot callbacks are delivered
// by that loop and a plain sleep would never let them run. The 20 seconds bound the wait, and
// callers assert the result.
bool ServeUntil(const std::function<bool()>& done) {
  return platform::WaitServingEvents(done, std::chrono::seconds(20));
}

// Records what reaches the VCL default handling.
class RecordingForm : public TAbstractForm {
 public:
  std::vector<UINT> passedOn;

 protected:
  // Records first, then forwards, so the base handling still takes place. Messages the form deals
  // with itself never get here, which is how a test sees that one was swallowed.
  void DefaultHandler(platform::TMessage& message) override {
    passedOn.push_back(message.Msg);
    TAbstractForm::DefaultHandler(message);
  }
};

// Callback target that keeps each value with the thread it arrived on. It has no lock: the test
// thread reads the vectors, so On has to run on that same thread.
struct Collector {
  std::vector<int> values;
  std::vector<std::thread::id> threads;
  void On(int v) {
    values.push_back(v);
    threads.push_back(std::this_thread::get_id());
  }
};

TEST(TAbstractFormRelations, ObjectAndFormRelationsOnBothSides) {
  // Each case makes the relation from one side and undoes it from the other, so neither class can
  // pass by updating just its own list.
  struct Case {
    const char* name;
    std::function<void(TZMObject*, TAbstractForm*)> make;
    std::function<void(TZMObject*, TAbstractForm*)> undo;
    std::function<TZMSet<TAbstractForm*>*(TZMObject*)> onObject;
    std::function<TZMSet<TZMObject*>*(TAbstractForm*)> onForm;
  };
  const std::vector<Case> cases = {
      {"object ConnectToForm / form DisconnectObject", [](auto a, auto f) { a->ConnectToForm(f); },
       [](auto a, auto f) { f->DisconnectObject(a); }, [](auto a) { return a->GetConnectedToFormList(); },
       [](auto f) { return f->GetConnectedObjectList(); }},
      {"form ConnectToObject / object DisconnectForm", [](auto a, auto f) { f->ConnectToObject(a); },
       [](auto a, auto f) { a->DisconnectForm(f); }, [](auto a) { return a->GetConnectedFormList(); },
       [](auto f) { return f->GetConnectedToObjectList(); }},
      {"object ContainForm / form RemoveOwnerObject", [](auto a, auto f) { a->ContainForm(f); },
       [](auto a, auto f) { f->RemoveOwnerObject(a); }, [](auto a) { return a->GetContainedFormList(); },
       [](auto f) { return f->GetOwnerObjectList(); }},
      {"form ContainObject / object RemoveOwnerForm", [](auto a, auto f) { f->ContainObject(a); },
       [](auto a, auto f) { a->RemoveOwnerForm(f); }, [](auto a) { return a->GetOwnerFormList(); },
       [](auto f) { return f->GetContainedObjectList(); }},
      {"object AddOwnerForm / form TakeObject", [](auto a, auto f) { a->AddOwnerForm(f); },
       [](auto a, auto f) { f->TakeObject(a); }, [](auto a) { return a->GetOwnerFormList(); },
       [](auto f) { return f->GetContainedObjectList(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TZMObject a;
    TAbstractForm f;
    c.make(&a, &f);
    // The second call must add nothing: the lists are sets, the count stays 1, and a single undo
    // is enough to empty both sides.
    c.make(&a, &f);
    EXPECT_EQ(c.onObject(&a)->Count(), 1);
    EXPECT_TRUE(c.onObject(&a)->Contains(&f));
    EXPECT_EQ(c.onForm(&f)->Count(), 1);
    EXPECT_TRUE(c.onForm(&f)->Contains(&a));
    c.undo(&a, &f);
    EXPECT_EQ(c.onObject(&a)->Count(), 0);
    EXPECT_EQ(c.onForm(&f)->Count(), 0);
  }

  TAbstractForm f, g;
  f.ConnectToForm(&g);
  EXPECT_TRUE(g.GetConnectedFormList()->Contains(&f));
  g.DisconnectFromForm(&f);  // not g's connected-to: nothing changes
  EXPECT_TRUE(f.GetConnectedToFormList()->Contains(&g));
  // The partner that was connected to can end the link as well: f is in g's connected-form list,
  // so this call clears the entries in both forms.
  g.DisconnectForm(&f);
  EXPECT_EQ(f.GetConnectedToFormList()->Count(), 0);
  EXPECT_EQ(g.GetConnectedFormList()->Count(), 0);
  // The base form refuses even null here, whereas TZMObject answers true to
  // CanConnectToObject(nullptr).
  EXPECT_FALSE(f.CanConnectToObject(nullptr));
  EXPECT_FALSE(f.CanConnectToForm(&g));
  EXPECT_FALSE(f.CanConnectObject(nullptr));
  EXPECT_FALSE(f.CanConnectForm(&g));
}

TEST(TAbstractFormLifetime, DestroyingAFormUnlinksAndDeletesWhatItOwns) {
  // Reports its destruction through a counter outside the object, which can still be read once the
  // object is gone.
  struct Counted : TZMObject {
    int* deaths;
    explicit Counted(int* d) : deaths(d) {}
    ~Counted() override { ++*deaths; }
  };
  int deaths = 0;
  TZMObject connected, owner;
  auto* form = new TAbstractForm();
  auto* child = new Counted(&deaths);
  auto* taken = new Counted(&deaths);
  auto* childForm = new TAbstractForm();
  connected.ConnectToForm(form);
  owner.ContainForm(form);
  form->ContainObject(child);
  form->ContainObject(taken);
  // Taking the object out ends the form's ownership, so deleting the form leaves it alive and the
  // test has to delete it itself.
  form->TakeObject(taken);
  form->ContainForm(childForm);
  delete form;
  // One death is child alone; had the form also freed taken, the count would be 2 and the later
  // delete would free it a second time.
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(connected.GetConnectedToFormList()->Count(), 0);
  EXPECT_EQ(owner.GetContainedFormList()->Count(), 0);
  delete taken;
}

TEST(TAbstractFormLifetime, FormPlacedWithSetOwnerFormLeavesItsOwnerWhenDestroyed) {
  TAbstractForm owner;
  auto* child = new TAbstractForm();
  // This link is stored as the child's owner pointer plus an entry in the owner's contained list.
  // The child's owner-form list stays empty, so code that walks that list will not find this
  // owner.
  child->SetOwnerForm(&owner);
  EXPECT_TRUE(owner.GetContainedFormList()->Contains(child));
  EXPECT_EQ(child->GetOwnerFormList()->Count(), 0);  // no mirror entry
  EXPECT_EQ(child->GetOwnerForm(), &owner);
  delete child;
  // A leftover entry would make owner, destroyed at the end of the scope, reach for a child that
  // is already freed.
  EXPECT_EQ(owner.GetContainedFormList()->Count(), 0);

  auto* owned = new TAbstractForm();
  {
    auto* parent = new TAbstractForm();
    owned->SetOwnerForm(parent);
    delete parent;  // frees owned once
  }
  (void)owned;
}

TEST(TAbstractFormCopies, CopySkipsSignalsAndSlotsAndIsOwnedByTheOriginal) {
  auto* form = new TAbstractForm();
  auto* signal = new TZMSignal1<int>();
  auto* plain = new TZMObject();
  plain->SetName("Plain");
  form->ContainObject(signal);
  form->ContainObject(plain);
  form->ContainObject(new TZMSlot1<int>());
  // Three objects are contained, but signals and slots are left out, so the copy holds one.
  TAbstractForm* copy = form->CreateCopy(nullptr);
  EXPECT_EQ(copy->GetBaseForm(), form);
  ASSERT_EQ(copy->GetContainedObjectList()->Count(), 1);
  EXPECT_EQ(copy->GetContainedObjectList()->Get(0)->GetName(), "Plain");
  EXPECT_TRUE(form->GetCopyList()->Contains(copy));
  // Only the original is deleted: the copy is in its copy list and belongs to it, so a separate
  // delete would free it twice.
  delete form;
}

TEST(TAbstractFormGeometry, RectOrderAndPositionsMoveVisibleChildren) {
  TAbstractForm form;
  EXPECT_EQ(form.Caption(), "AbstractForm");
  form.SetBounds(30, 20, 200, 100);
  const platform::RECT r = form.GetRect();
  EXPECT_EQ(r.left, 20);  // Top
  EXPECT_EQ(r.top, 30);   // Left
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 100);

  auto* visible = new TAbstractForm();
  auto* hidden = new TAbstractForm();
  visible->SetBounds(40, 40, 50, 50);
  hidden->SetBounds(60, 60, 50, 50);
  form.ContainForm(visible);
  form.ContainForm(hidden);
  visible->Show();
  // Read back after Show instead of assuming 40, so the checks below measure only the shift caused
  // by the move.
  const int visibleLeft = visible->Left(), visibleTop = visible->Top();
  // Visible children move by the same distance as the form: from 30 to 100 is 70 to the right,
  // from 20 to 50 is 30 down. The hidden child keeps its 60, 60.
  form.SetAbsolutePosition(100, 50);
  EXPECT_EQ(form.Left(), 100);
  EXPECT_EQ(form.Top(), 50);
  EXPECT_EQ(visible->Left(), visibleLeft + 70);
  EXPECT_EQ(visible->Top(), visibleTop + 30);
  EXPECT_EQ(hidden->Left(), 60);
  EXPECT_EQ(hidden->Top(), 60);
  form.SetName("Renamed");
  EXPECT_EQ(form.Caption(), "Renamed");
}

TEST(TAbstractFormDispatch, FireMessageDrainsTheSlotAndRefreshIsSwallowed) {
  RecordingForm form;
  Collector c;
  auto* slot = new TZMSlot1<int>();
  slot->SetCallback(&Collector::On, &c);
  form.ContainObject(slot);
  slot->Push(1);
  slot->Push(2);
  slot->Push(3);
  HWND h = form.GetHandle();
  // Registering the same text again yields the same id, so these strings must match the ones the
  // form registers.
  const UINT fire = platform::RegisterWindowMessage("TZMFireSlotMessage");
  const UINT refresh = platform::RegisterWindowMessage("ZMRefreshForms");
  // The message carries the slot's address in its LPARAM, and SendMessage returns after handling,
  // so the values can be checked at once. One message empties the whole slot: three pushes, one
  // send.
  platform::SendMessage(h, fire, 0, reinterpret_cast<LPARAM>(slot));
  EXPECT_EQ(c.values, (std::vector<int>{1, 2, 3}));
  platform::SendMessage(h, refresh, 0, 0);
  // An id the form has no handling for. It shows that the recorder works, so the absence of the
  // fire and refresh ids means something.
  platform::SendMessage(h, platform::WM_USER + 7, 0, 0);
  EXPECT_EQ(form.passedOn, std::vector<UINT>{platform::WM_USER + 7});
}

TEST(QueuedDelivery, WorkerThreadEmitsAndTheFormDrainsOnTheGuiThread) {
  TZMSignal1<int> signal;
  TAbstractForm form;
  Collector c;
  auto* slot = new TZMSlot1<int>();
  slot->SetCallback(&Collector::On, &c);
  form.ContainObject(slot);
  // A precondition: a slot that was not queued would run its callback directly on the emitting
  // worker.
  ASSERT_TRUE(slot->IsQueued());
  // Called for its effect: the window must exist before queued values can be delivered, and it is
  // created here on the GUI thread.
  form.GetHandle();
  signal.ConnectToObject(slot);

  // Declared last so that it is destroyed first: the worker has ended before the form, its slot
  // and the signal go away.
  class Emitter : public TZMThread4 {
   public:
    explicit Emitter(TZMSignal1<int>* s) : signal_(s) { SetName("emitter"); }
    // The thread must end here and not in the base destructor, since Run uses sent_ and signal_,
    // which are gone by then.
    ~Emitter() override {
      Terminate();
      WaitFor(platform::INFINITE);
    }
    // Incrementing before the emit makes the first value 1, so element i must be i + 1.
    void Run() override { signal_->Emit(++sent_); }
    std::atomic<int> sent_{0};

   private:
    TZMSignal1<int>* signal_;
  } emitter(&signal);
  constexpr int kValues = 500;
  emitter.FSetRunCount(kValues);
  emitter.Resume();
  ASSERT_TRUE(ServeUntil([&] { return static_cast<int>(c.values.size()) == kValues; }));
  for (int i = 0; i < kValues; ++i) ASSERT_EQ(c.values[i], i + 1);
  for (const auto& id : c.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(QueuedDelivery, ValuesWaitWhileTheFormHasNoWindow) {
  TZMSignal1<int> signal;
  TAbstractForm form;
  Collector c;
  auto* slot = new TZMSlot1<int>();
  slot->SetCallback(&Collector::On, &c);
  form.ContainObject(slot);
  signal.ConnectToObject(slot);
  signal.Emit(1);
  signal.Emit(2);
  platform::ServePendingEvents();
  EXPECT_TRUE(c.values.empty());
  HWND h = form.GetHandle();
  // Creating the window posts nothing for the two values already waiting; they stay in the slot
  // until a later emit.
  EXPECT_EQ(platform::CountPostedMessages(h, form.GetFireSlotMessageId()), 0);
  signal.Emit(3);
  EXPECT_TRUE(c.values.empty());  // queued: Emit returned before the callback
  // The message from the third emit drains everything the slot holds, so 1 and 2 arrive ahead of
  // 3.
  ASSERT_TRUE(ServeUntil([&] { return c.values.size() == 3; }));
  EXPECT_EQ(c.values, (std::vector<int>{1, 2, 3}));
}

TEST(QueuedDelivery, DisconnectPurgesOnlyThatSlotsMessages) {
  TZMSignal1<int> signal;
  TAbstractForm form;
  Collector c1, c2;
  auto* s1 = new TZMSlot1<int>();
  auto* s2 = new TZMSlot1<int>();
  s1->SetCallback(&Collector::On, &c1);
  s2->SetCallback(&Collector::On, &c2);
  form.ContainObject(s1);
  form.ContainObject(s2);
  form.GetHandle();
  signal.ConnectToObject(s1);
  signal.ConnectToObject(s2);
  signal.Emit(5);
  signal.DisconnectFromObject(s1);
  ASSERT_TRUE(ServeUntil([&] { return c2.values.size() == 1; }));
  // Serves whatever is left after s2 got its value, so a message for s1 that escaped the purge
  // would show up in c1.
  platform::ServePendingEvents();
  EXPECT_TRUE(c1.values.empty());
  EXPECT_EQ(s1->GetValue(), 5);  // the value stays queued in the slot
}

TEST(QueuedDelivery, MessageThatOutlivedItsSlotIsDropped) {
  TZMSignal1<int> signal;
  TAbstractForm form;
  Collector c;
  auto* slot = new TZMSlot1<int>();
  slot->SetCallback(&Collector::On, &c);
  form.ContainObject(slot);
  HWND h = form.GetHandle();
  signal.ConnectToObject(slot);
  signal.Emit(1);
  // Makes sure a message really is pending; otherwise the rest would pass without testing
  // anything.
  ASSERT_EQ(platform::CountPostedMessages(h, form.GetFireSlotMessageId()), 1);
  // Taken out first, or the form would delete the slot again. A message still queued after the
  // delete holds the address of a freed object, so the form must not read through it.
  form.TakeObject(slot);
  delete slot;
  ASSERT_TRUE(ServeUntil([&] { return platform::CountPostedMessages(h, 0) == 0; }));
  EXPECT_TRUE(c.values.empty());
}

TEST(QueuedDelivery, ValuelessEmitPostsForAnUntypedSlot) {
  TZMSignal signal;
  TAbstractForm form;
  struct Count {
    int calls = 0;
    void On() { ++calls; }
  } count;
  auto* slot = new TZMSlot();
  slot->SetCallback(&Count::On, &count);
  form.ContainObject(slot);
  form.GetHandle();
  signal.ConnectToObject(slot);
  signal.Emit();
  // Still zero because Emit only posted; the callback needs the event loop to run.
  EXPECT_EQ(count.calls, 0);
  ASSERT_TRUE(ServeUntil([&] { return count.calls == 1; }));
}

TEST(WorkerOnTheGuiThread, WaitForKeepsServingTheGuiWhileTheWorkerNeedsIt) {
  // The worker's run needs the GUI thread (as a message box asked for on it would); the GUI
  // thread stopping it must keep serving events or both would wait for ever.
  class GuiUser : public TZMThread4 {
   public:
    GuiUser() { SetName("gui user"); }
    ~GuiUser() override {
      Terminate();
      WaitFor(platform::INFINITE);
    }
    void Run() override {
      // Blocks the worker until the GUI thread has run the lambda, so each run depends on that
      // thread serving events.
      platform::RunOnGuiAndWait([this] { ++served; });
      ran.Set();
    }
    std::atomic<int> served{0};
    platform::Event ran{true, false};
  } worker;
  // The short delay makes the worker ask for the GUI thread again and again, so Terminate may well
  // find it inside such a request.
  worker.FSetLoopDelay(1);
  worker.Resume();
  ASSERT_TRUE(ServeUntil([&] { return worker.ran.IsSet(); }));
  worker.Terminate();
  // If WaitFor stopped serving events, this would show as a hang and not as a failed check, as the
  // wait has no limit.
  EXPECT_EQ(worker.WaitFor(platform::INFINITE), platform::WAIT_OBJECT_0);
  EXPECT_GE(worker.served.load(), 1);
}

}  // namespace form_test

int main(int argc, char** argv) {
  // Must exist before the first form is created and outlive all the tests, as Qt widgets need an
  // application object.
  QApplication app(argc, argv);
  platform::EnsureGuiThread();  // this program's main thread is the GUI thread
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
