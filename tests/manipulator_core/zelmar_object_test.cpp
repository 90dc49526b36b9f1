/*
 * Checks how Zelmar objects keep their mutual relations in step: owner and contained object,
 * sender and listener, base and copy. A relation can be made from either partner and shows up in
 * the lists of both. Probes write into a log owned by the test, so one comparison settles which
 * objects were notified or destroyed and in which order. A last test drives the pointer set behind
 * those lists directly, through insertion, removal, appending and clearing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/manipulator/core/kernel/zelmar_object.h"

namespace {

using Zelmar::Object;

// Records every notification it receives, and its own destruction.
class Probe : public Object {
 public:
  // The log is borrowed and must outlive the probe, whose destructor still appends to it; the
  // tests therefore declare the log before their probes.
  Probe(const char* name, std::vector<std::string>* log) : log_(log) { SetName(name); }
  // This body runs before the destructor of Object, so an owner's entry comes ahead of those of
  // the objects it takes with it.
  ~Probe() override { log_->push_back(std::string("~") + GetName()); }
  void Notify(void* data) override {
    log_->push_back(GetName());
    // Passing the call on is what reaches contained and connected objects; without it the log
    // would end at the first probe.
    Object::Notify(data);
  }

 private:
  std::vector<std::string>* log_;
};

TEST(ZelmarObject, NameIsObjectAndKeepsAtMost64Characters) {
  Object o;
  EXPECT_STREQ(o.GetName(), "Object");
  o.SetName(std::string(70, 'x').c_str());
  EXPECT_EQ(std::string(o.GetName()), std::string(64, 'x'));
  o.SetName("Ax");
  EXPECT_STREQ(o.GetName(), "Ax");
  // A null name is ignored and the last one stays.
  o.SetName(nullptr);
  EXPECT_STREQ(o.GetName(), "Ax");
}

TEST(ZelmarObject, ConnectingTwiceFromEitherSideKeepsOneEntryOnEachSide) {
  std::vector<std::string> log;
  Probe a("A", &log);
  Probe b("B", &log);
  a.ConnectToObject(&b);  // A listens to B
  a.ConnectToObject(&b);
  // The same relation stated from B's side, so it must find the entry that A's first call made in
  // both lists.
  b.ConnectObject(&a);
  EXPECT_EQ(a.GetConnectedToObjectList()->Count(), 1);
  EXPECT_EQ(b.GetConnectedObjectList()->Count(), 1);
  // The relation has a direction: A listening to B does not make B listen to A.
  EXPECT_EQ(a.GetConnectedObjectList()->Count(), 0);
  EXPECT_EQ(b.GetConnectedToObjectList()->Count(), 0);

  b.Notify(nullptr);  // each probe logs itself, then passes the notification on
  EXPECT_EQ(log, (std::vector<std::string>{"B", "A"}));

  b.DisconnectObject(&a);
  EXPECT_TRUE(a.GetConnectedToObjectList()->IsEmpty());
  EXPECT_TRUE(b.GetConnectedObjectList()->IsEmpty());
  // Null partners must be tolerated here. Nothing is expected of the result, so only a crash would
  // fail these lines.
  a.ConnectToObject(nullptr);
  a.DisconnectFromObject(nullptr);
  a.ContainObject(nullptr);
  a.RemoveOwnerObject(nullptr);
  a.RegisterCopy(nullptr);
}

TEST(ZelmarObject, NotifyReachesContainedThenConnectedAndFansOut) {
  std::vector<std::string> log;
  // These three live on the heap because an owner deletes what it contains.
  auto* root = new Probe("root", &log);
  auto* child = new Probe("child", &log);
  auto* grandchild = new Probe("grandchild", &log);
  Probe listener("listener", &log);
  root->ContainObject(child);
  grandchild->AddOwnerObject(child);  // the mirror call
  root->ConnectObject(&listener);

  root->Notify(nullptr);
  // Contained objects go first and depth-first: grandchild, reached through child, is logged
  // before listener, which hangs directly on root.
  EXPECT_EQ(log, (std::vector<std::string>{"root", "child", "grandchild", "listener"}));
  EXPECT_TRUE(child->GetOwnerObjectList()->Contains(root));
  EXPECT_TRUE(child->GetContainedObjectList()->Contains(grandchild));

  log.clear();
  delete root;  // child and grandchild have no other owner
  EXPECT_EQ(log, (std::vector<std::string>{"~root", "~child", "~grandchild"}));
  // The listener was connected, not owned, so it survives and only loses its entry for root.
  EXPECT_TRUE(listener.GetConnectedToObjectList()->IsEmpty());
}

TEST(ZelmarObject, DeletingAnOwnerOnlyDetachesObjectsWithAnotherOwner) {
  std::vector<std::string> log;
  auto* owner1 = new Probe("owner1", &log);
  Probe owner2("owner2", &log);
  auto* shared = new Probe("shared", &log);
  auto* own = new Probe("own", &log);
  owner1->ContainObject(shared);
  owner2.ContainObject(shared);
  owner1->ContainObject(own);

  delete owner1;
  // shared still has owner2 and is merely detached, while own had no owner but owner1 and goes
  // with it.
  EXPECT_EQ(log, (std::vector<std::string>{"~owner1", "~own"}));
  EXPECT_EQ(shared->GetOwnerObjectList()->Count(), 1);
  EXPECT_TRUE(owner2.GetContainedObjectList()->Contains(shared));

  log.clear();
  // Null is not ignored here: the contained object is deleted and the list emptied, while owner2
  // itself stays.
  owner2.DeleteObject(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"~shared"}));
  EXPECT_TRUE(owner2.GetContainedObjectList()->IsEmpty());
}

TEST(ZelmarObject, DestroyingAPartnerLeavesNoDanglingRelation) {
  std::vector<std::string> log;
  Probe master("master", &log);
  Probe follower("follower", &log);
  {
    Probe middle("middle", &log);
    // middle gets a partner on each side, so its destructor has to clear a sender's list and a
    // listener's list.
    middle.ConnectToObject(&master);
    middle.ConnectObject(&follower);
  }
  EXPECT_TRUE(master.GetConnectedObjectList()->IsEmpty());
  EXPECT_TRUE(follower.GetConnectedToObjectList()->IsEmpty());
  log.clear();
  // An entry left behind would lead this notification into a destroyed object.
  master.Notify(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"master"}));
}

TEST(ZelmarObject, CopiesFollowTheirBaseAndDieWithIt) {
  std::vector<std::string> log;
  auto* base = new Probe("base", &log);
  Object* copy = base->CreateCopy();
  EXPECT_EQ(copy->GetBaseObject(), base);
  EXPECT_TRUE(base->GetCopyList()->Contains(copy));

  Probe other("other", &log);
  auto* moved = new Probe("moved", &log);
  moved->SetBaseObject(base);
  moved->SetBaseObject(&other);  // leaves base's copies
  EXPECT_FALSE(base->GetCopyList()->Contains(moved));
  EXPECT_TRUE(other.GetCopyList()->Contains(moved));

  auto* registered = new Probe("registered", &log);
  // The same relation made from the base's side; it has to set the copy's base pointer too.
  other.RegisterCopy(registered);
  EXPECT_EQ(registered->GetBaseObject(), &other);

  delete base;  // deletes its remaining copy
  // The created copy writes no entry of its own. The missing "~moved" shows that an object which
  // changed its base outlives the old one.
  EXPECT_EQ(log, (std::vector<std::string>{"~base"}));
  log.clear();
  delete moved;  // a copy that goes first leaves its base's set
  // Of moved and registered, only registered is left.
  EXPECT_EQ(other.GetCopyList()->Count(), 1);
}

TEST(ZelmarObject, FindObjectMatchesNamesWithRuns) {
  std::vector<std::string> log;
  Object owner;
  auto* x = new Probe("COM3", &log);
  auto* y = new Probe("Axis X", &log);
  owner.ContainObject(x);
  owner.ContainObject(y);
  // The # matches the 3 of COM3. A pattern has to cover the whole name, which is why "Axis" does
  // not find "Axis X".
  EXPECT_EQ(Object::FindObject("COM#", owner.GetContainedObjectList()), x);
  EXPECT_EQ(Object::FindObject("Axis X", owner.GetContainedObjectList()), y);
  EXPECT_EQ(Object::FindObject("Axis", owner.GetContainedObjectList()), nullptr);
  EXPECT_EQ(Object::FindObject("COM3", nullptr), nullptr);
}

}  // namespace

namespace {

// The set behind every relation list: each member once, in order, found and removed through its
// index whichever way a member goes (by value, by its node, popped, cleared).
TEST(ZelmarSet, KeepsEachMemberOnceAndItsIndexInStep) {
  Zelmar::Set<int*> set;
  // Members are compared as pointers, so five equal zeros still give five different members.
  int v[5] = {};
  // Five insertions leave four members, v0, v1, v2, v3 in that order, because the second &v[1] is
  // dropped.
  for (int* p : {&v[0], &v[1], &v[2], &v[1], &v[3]}) set.Insert(p);
  EXPECT_EQ(set.Count(), 4);
  EXPECT_EQ(set.PushFront(&v[3]), set.Find(&v[3]));  // already held: its node, nothing added
  set.Remove(&v[1]);
  EXPECT_FALSE(set.Contains(&v[1]));
  set.Erase(set.Find(&v[0]));
  EXPECT_FALSE(set.Contains(&v[0]));
  // v3 is still the last member: PushFront on a member already held did not move it.
  EXPECT_EQ(set.PopBack(), &v[3]);
  EXPECT_FALSE(set.Contains(&v[3]));
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(set.Back(), &v[2]);
  set.Insert(&v[1]);  // a removed member may come back, at the end
  EXPECT_EQ(set.Get(1), &v[1]);
  Zelmar::List<int*> other;
  other.PushBack(&v[2]);
  other.PushBack(&v[4]);
  // The set holds v2, v1 and gains only v4, which makes three; other is emptied, its duplicate v2
  // included.
  set.Append(&other);  // what the set holds already is not added twice
  EXPECT_EQ(set.Count(), 3);
  EXPECT_TRUE(set.Contains(&v[4]));
  EXPECT_EQ(other.Count(), 0);
  // The index must be cleared with the members, or the next Insert would take v2 for held and add
  // nothing.
  set.Clear();
  EXPECT_FALSE(set.Contains(&v[2]));
  set.Insert(&v[2]);
  EXPECT_EQ(set.Count(), 1);
}

}  // namespace
