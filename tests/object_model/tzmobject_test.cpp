// Object relations kept on both sides, destruction, copies, persistence and registration.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/tzminifile.h"
#include "framework/tzmobject.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"

namespace object_model_test {

// Counts destructions and fills the registered set as the derived classes of the system would.
class Probe : public TZMObject {
 public:
  // The counter belongs to the test and must outlive the probe; without one, destruction goes
  // uncounted.
  explicit Probe(int* deaths = nullptr) : deaths_(deaths) {}
  ~Probe() override {
    if (deaths_) ++*deaths_;
  }
  // Records one direction only. For both lists to be filled, the call has to be made on each of
  // the two objects.
  void RegisterObject(TZMObject* obj) override { GetRegisteredObjectList()->Add(obj); }
  void UnregisterObject(TZMObject* obj) override { GetRegisteredObjectList()->Remove(obj); }
  // Keeps every call in order, duplicates included, so tests can check how often an object was
  // told as well as by whom.
  int NotificationFrom(TZMObject* sender) override {
    notified.push_back(sender);
    return 0;
  }
  // The copy shares the death counter, so its destruction is counted too. CopyContained fills it
  // with copies of the children, and RegisterCopy hands it to this object, so the caller must not
  // delete it.
  TZMObject* CreateCopy() override {
    auto* copy = new Probe(deaths_);
    copy->SetName(GetName());
    CopyContained(copy);
    RegisterCopy(copy);
    return copy;
  }
  std::vector<TZMObject*> notified;

 private:
  int* deaths_;
};

using SetOf = std::function<TZMSet<TZMObject*>*(TZMObject*)>;

// One way to make a relation and one way to undo it, with the two lists that must mirror each
// other: the one in a that names b and the one in b that names a.
struct RelationCase {
  const char* name;
  std::function<void(TZMObject* a, TZMObject* b)> make;
  std::function<void(TZMObject* a, TZMObject* b)> undo;  // started from either side
  SetOf onA;  // must hold b
  SetOf onB;  // must hold a
};

TEST(TZMObjectRelations, EveryOperationIsRecordedOnBothSidesAndUndoneFromEitherSide) {
  const std::vector<RelationCase> cases = {
      {"ConnectToObject / DisconnectObject on partner", [](auto a, auto b) { a->ConnectToObject(b); },
       [](auto a, auto b) { b->DisconnectObject(a); }, [](auto o) { return o->GetConnectedToObjectList(); },
       [](auto o) { return o->GetConnectedObjectList(); }},
      {"ConnectToObject / DisconnectFromObject", [](auto a, auto b) { a->ConnectToObject(b); },
       [](auto a, auto b) { a->DisconnectFromObject(b); }, [](auto o) { return o->GetConnectedToObjectList(); },
       [](auto o) { return o->GetConnectedObjectList(); }},
      {"ConnectObject / DisconnectFromObject on partner", [](auto a, auto b) { a->ConnectObject(b); },
       [](auto a, auto b) { b->DisconnectFromObject(a); }, [](auto o) { return o->GetConnectedObjectList(); },
       [](auto o) { return o->GetConnectedToObjectList(); }},
      {"ContainObject / RemoveOwnerObject on partner", [](auto a, auto b) { a->ContainObject(b); },
       [](auto a, auto b) { b->RemoveOwnerObject(a); }, [](auto o) { return o->GetContainedObjectList(); },
       [](auto o) { return o->GetOwnerObjectList(); }},
      {"ContainObject / TakeObject", [](auto a, auto b) { a->ContainObject(b); },
       [](auto a, auto b) { a->TakeObject(b); }, [](auto o) { return o->GetContainedObjectList(); },
       [](auto o) { return o->GetOwnerObjectList(); }},
      {"AddOwnerObject / TakeObject on partner", [](auto a, auto b) { a->AddOwnerObject(b); },
       [](auto a, auto b) { b->TakeObject(a); }, [](auto o) { return o->GetOwnerObjectList(); },
       [](auto o) { return o->GetContainedObjectList(); }},
      {"AddOwnerObject / RemoveOwnerObject", [](auto a, auto b) { a->AddOwnerObject(b); },
       [](auto a, auto b) { a->RemoveOwnerObject(b); }, [](auto o) { return o->GetOwnerObjectList(); },
       [](auto o) { return o->GetContainedObjectList(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh pair for each case, so a relation left over from one cannot hide a fault in the
    // next.
    TZMObject a, b;
    c.make(&a, &b);
    c.make(&a, &b);  // a second time changes nothing
    EXPECT_EQ(c.onA(&a)->Count(), 1);
    EXPECT_TRUE(c.onA(&a)->Contains(&b));
    EXPECT_EQ(c.onB(&b)->Count(), 1);
    EXPECT_TRUE(c.onB(&b)->Contains(&a));
    c.undo(&a, &b);
    EXPECT_EQ(c.onA(&a)->Count(), 0);
    EXPECT_EQ(c.onB(&b)->Count(), 0);
  }
}

TEST(TZMObjectRelations, NullPartnersAndCanConnectDefaults) {
  TZMObject a;
  // A null partner is ignored without an entry in any list; a stored null would be followed later,
  // when the object unlinks its partners.
  a.ConnectToObject(nullptr);
  a.ContainObject(nullptr);
  a.RegisterCopy(nullptr);
  EXPECT_EQ(a.GetConnectedToObjectList()->Count(), 0);
  EXPECT_EQ(a.GetContainedObjectList()->Count(), 0);
  TZMObject b;
  EXPECT_FALSE(a.CanConnectObject(&b));
  EXPECT_FALSE(a.CanConnectForm(nullptr));
  // The two answers differ on purpose: the default accepts null but refuses a real object.
  EXPECT_TRUE(a.CanConnectToObject(nullptr));
  EXPECT_FALSE(a.CanConnectToObject(&b));
}

TEST(TZMObjectLifetime, DestructorUnlinksPartnersAndDeletesWhatItOwns) {
  int deaths = 0;
  auto* a = new TZMObject();
  // These outlive a, so their lists can be examined after it has been deleted. Each stands for a
  // different relation: a's target, a's source and a's owner.
  TZMObject connectedTo, connectedFrom, owner;
  auto* child = new Probe(&deaths);
  auto* taken = new Probe(&deaths);
  a->ConnectToObject(&connectedTo);
  connectedFrom.ConnectToObject(a);
  owner.ContainObject(a);
  a->ContainObject(child);
  a->ContainObject(taken);
  // Ends the ownership before the delete below, which leaves taken to be freed by the test.
  a->TakeObject(taken);
  EXPECT_EQ(taken->GetOwnerObjectList()->Count(), 0);

  delete a;
  EXPECT_EQ(deaths, 1);  // the child, not the taken one
  // Each partner must have dropped its pointer to a. A stale entry would be followed when these
  // objects are destroyed, and owner would delete a once more.
  EXPECT_EQ(connectedTo.GetConnectedObjectList()->Count(), 0);
  EXPECT_EQ(connectedFrom.GetConnectedToObjectList()->Count(), 0);
  EXPECT_EQ(owner.GetContainedObjectList()->Count(), 0);
  delete taken;
}

TEST(TZMObjectLifetime, DestructorUndoesRegistrations) {
  auto* a = new Probe();
  Probe b;
  // One call fills both lists, b in a's and a in b's, which gives the destructor something to undo
  // on the other side.
  a->TraverseInTreeWithRegister(&b, nullptr);
  ASSERT_TRUE(b.GetRegisteredObjectList()->Contains(a));
  ASSERT_TRUE(a->GetRegisteredObjectList()->Contains(&b));
  // Probe's destructor does no unlinking, so this happens in the base destructor. There a is no
  // longer a Probe and virtual calls on it reach the base versions, so the entry must be removed
  // through b, which is still whole.
  delete a;
  EXPECT_EQ(b.GetRegisteredObjectList()->Count(), 0);
}

TEST(TZMObjectCopies, CopySkipsSignalsAndSlotsAndBelongsToTheOriginal) {
  int deaths = 0;
  auto* original = new Probe(&deaths);
  original->SetName("Device");
  auto* signal = new TZMSignal1<int>();
  auto* slot = new TZMSlot1<int>();
  auto* plain = new Probe(&deaths);
  plain->SetName("Plain");
  // Ownership is set from the child's side here; it puts the child in original's contained list
  // just as ContainObject would.
  signal->AddOwnerObject(original);
  slot->AddOwnerObject(original);
  plain->AddOwnerObject(original);

  TZMObject* copy = original->CreateCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), "Device");
  EXPECT_EQ(copy->GetBaseObject(), original);
  EXPECT_TRUE(original->GetCopyList()->Contains(copy));
  // Three children, one copied: the signal and the slot are skipped.
  ASSERT_EQ(copy->GetContainedObjectList()->Count(), 1);
  TZMObject* inner = copy->GetContainedObjectList()->Get(0);
  // The child is duplicated, not shared; a shared one would have two owners that both delete it.
  EXPECT_NE(inner, plain);
  EXPECT_EQ(inner->GetName(), "Plain");
  // The inner copy has the derived type, so it was made by the child's own CreateCopy and not as a
  // bare TZMObject.
  EXPECT_NE(dynamic_cast<Probe*>(inner), nullptr);

  delete original;  // original, plain, the copy and the copy's child
  EXPECT_EQ(deaths, 4);
}

TEST(TZMObjectCopies, SignalAndSlotCopiesArePlainAndRegistered) {
  TZMSlot1<double> slot;
  slot.SetName("DoubleSlot");
  TZMObject* slotCopy = slot.CreateCopy();
  // typeid compares the exact type. A dynamic_cast would also accept a TZMSlot1, so it could not
  // show that the copy is the plain class.
  EXPECT_EQ(typeid(*slotCopy), typeid(TZMSlot));
  // The copy does not inherit "DoubleSlot" but has the plain class's name.
  EXPECT_EQ(slotCopy->GetName(), "TZMSlot");
  EXPECT_EQ(slotCopy->GetBaseObject(), &slot);
  TZMSignal1<int> signal;
  TZMObject* signalCopy = signal.CreateCopy();
  EXPECT_EQ(typeid(*signalCopy), typeid(TZMSignal));
  EXPECT_TRUE(signal.GetCopyList()->Contains(signalCopy));
}

TEST(TZMObjectIdentity, SetNameSetsTheIconNameOnce) {
  TZMObject a;
  a.SetName("Heater");
  EXPECT_EQ(a.GetIconFileName(), "_Heater.bmp");
  a.SetName("Other");
  // Only the first name sets the icon. Renaming leaves an icon name that is already there, so the
  // two can differ.
  EXPECT_EQ(a.GetIconFileName(), "_Heater.bmp");
  EXPECT_EQ(a.GetName(), "Other");
}

class TZMObjectPersistence : public ::testing::Test {
 protected:
  // The process id and the test name keep directories apart when several tests or processes run at
  // once. The ini file itself is not created here.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tzmobject_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "objects.ini").string();
  }
  // Runs after a failed assertion too, so no directory is left behind.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(TZMObjectPersistence, DescriptionLinesRoundTripThroughAFile) {
  struct Case {
    std::string description;
    int count;
    std::vector<std::string> lines;
    std::string loaded;
  };
  const std::vector<Case> cases = {
      {"first\r\nsecond", 2, {"first", "second"}, "first\r\nsecond"},
      {"one line", 1, {"one line"}, "one line"},
      {"ends\r\n", 2, {"ends", ""}, "ends\r\n"},
      {"", 1, {""}, ""},
      // A lone CR at the end gives an empty last line; nothing is read past the text.
      {"lone\r", 2, {"lone", ""}, "lone\r\n"},
      // The byte after a CR is taken for its LF.
      {"a\rbc", 2, {"a", "c"}, "a\r\nc"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    // All cases share one file, so each has its own section and cannot read another's lines.
    const std::string section = "Object" + std::to_string(i);
    {
      TZMObject a;
      a.SetName("Name" + std::to_string(i));
      a.SetDescription(c.description);
      // This ini object and a both end with the inner scope, so what is read below can only come
      // from the file.
      TZMIniFile ini(path_);
      a.SaveParameters(section, &ini);
    }
    TZMIniFile ini(path_);
    // The default of -1 tells a missing key from a stored count. An empty description still counts
    // as one empty line.
    EXPECT_EQ(ini.ReadInteger(section, "DescriptionCount", -1), c.count);
    for (size_t l = 0; l < c.lines.size(); ++l) {
      // The "?" default separates a missing key from a line stored empty, such as the second line
      // of "ends\r\n".
      EXPECT_EQ(ini.ReadString(section, "Description" + std::to_string(l), "?"), c.lines[l]);
    }
    TZMObject b;
    b.LoadParameters(section, &ini);
    EXPECT_EQ(b.GetName(), "Name" + std::to_string(i));
    // Lines are joined again with CR LF, so unusual breaks come back changed: "lone\r" is stored
    // as "lone" and "" and loads as "lone\r\n", while "a\rbc" loses its b and loads as "a\r\nc".
    EXPECT_EQ(b.GetDescription(), c.loaded);
  }
}

TEST_F(TZMObjectPersistence, LoadingAnEmptySectionEmptiesNameAndDescriptionKeepsIcon) {
  TZMObject a;
  a.SetName("Kept?");
  a.SetDescription("text");
  TZMIniFile ini(path_);
  // Nothing is stored under this section, so name and description are overwritten with empty text,
  // but the icon derived from the earlier name stays.
  a.LoadParameters("Missing", &ini);
  EXPECT_EQ(a.GetName(), "");
  EXPECT_EQ(a.GetDescription(), "");
  EXPECT_EQ(a.GetIconFileName(), "_Kept?.bmp");
  // A null ini file is accepted by both calls, which then do nothing.
  a.SaveParameters("Ignored", nullptr);
  a.LoadParameters("Ignored", nullptr);
}

TEST_F(TZMObjectPersistence, IconIsTakenOnlyWhenTheFileExists) {
  const std::string icon = (dir_ / "icon.bmp").string();
  // The temporary stream is closed at the end of this statement, so the file exists before
  // anything is loaded.
  std::ofstream(icon) << "x";
  TZMIniFile ini(path_);
  ini.WriteString("Present", "Icon", icon);
  ini.WriteString("Absent", "Icon", (dir_ / "none.bmp").string());
  TZMObject a;
  // Loaded first, while the icon is still empty: a path taken without checking the file would show
  // up here.
  a.LoadParameters("Absent", &ini);
  EXPECT_EQ(a.GetIconFileName(), "");
  a.LoadParameters("Present", &ini);
  EXPECT_EQ(a.GetIconFileName(), icon);
}

TEST(TZMObjectRegistration, TraverseRegistersTheSubtreeBothWaysWithEveryNode) {
  // Owners are declared before what they contain. Destruction runs in reverse, so each child
  // unlinks itself before its owner goes, and no owner tries to delete an object on the stack.
  Probe root, node, leaf, obj, objChild;
  root.ContainObject(&node);
  node.ContainObject(&leaf);
  obj.ContainObject(&objChild);
  // Starts at the leaf, yet root and node are expected to be registered too: the walk climbs to
  // the owners, and it covers obj's child as well as obj.
  leaf.TraverseInTreeWithRegister(&obj, nullptr);
  for (Probe* n : {&root, &node, &leaf}) {
    EXPECT_TRUE(n->GetRegisteredObjectList()->Contains(&obj));
    EXPECT_TRUE(n->GetRegisteredObjectList()->Contains(&objChild));
    EXPECT_TRUE(obj.GetRegisteredObjectList()->Contains(n));
    EXPECT_TRUE(objChild.GetRegisteredObjectList()->Contains(n));
  }
}

TEST(TZMObjectRegistration, TraverseEndsWithTwoOwnersAndCycles) {
  Probe p1, p2, c, obj;
  p1.ContainObject(&p2);
  p1.ContainObject(&c);
  p2.ContainObject(&c);  // c has two owners
  // c can be reached through both p1 and p2, and p1 only by climbing from p2, so the walk must
  // cope with meeting a node twice.
  p2.TraverseInTreeWithRegister(&obj, nullptr);
  EXPECT_TRUE(p1.GetRegisteredObjectList()->Contains(&obj));
  EXPECT_TRUE(c.GetRegisteredObjectList()->Contains(&obj));

  Probe x, y, z;  // containment cycle
  x.ContainObject(&y);
  y.ContainObject(&x);
  // x and y contain each other, so a walk that did not notice visited nodes would never return.
  x.TraverseInTreeWithRegister(&z, nullptr);
  EXPECT_TRUE(y.GetRegisteredObjectList()->Contains(&z));
  // The cycle must be broken by hand: y is destroyed before x and, still containing it, would
  // delete an object on the stack.
  x.TakeObject(&y);
  y.TakeObject(&x);
  p1.TakeObject(&p2);
  p1.TakeObject(&c);
  p2.TakeObject(&c);
}

TEST(TZMObjectRegistration, NotifyRegisteredObjectsSkipsOnlyItself) {
  Probe a, b, c;
  // Entered directly and one way only, so b and c do not know that a lists them.
  a.GetRegisteredObjectList()->Add(&b);
  a.GetRegisteredObjectList()->Add(&c);
  a.NotifyRegisteredObjects(&a);
  EXPECT_TRUE(b.notified.empty());
  // Passing a itself told nobody; with any other argument every listed object is told, b included
  // although it is the argument, and a is given as the sender.
  a.NotifyRegisteredObjects(&b);
  ASSERT_EQ(b.notified.size(), 1u);
  EXPECT_EQ(b.notified[0], &a);
  EXPECT_EQ(c.notified.size(), 1u);
  // c and b are destroyed before a, and having no entry for a they cannot remove themselves from
  // its list. Without this, a's destructor would find pointers to dead objects.
  a.GetRegisteredObjectList()->Clear();
}

}  // namespace object_model_test
