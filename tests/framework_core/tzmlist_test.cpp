// TZMList and TZMSet: indexed operations, their results, and the set's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/tzmlist.h"
#include "framework/tzmset.h"

namespace {

// The end marker comes from the iterator itself through it.End(), so the walk needs only the
// list's Begin. An empty list gives an empty vector, because the first comparison already fails.
template <typename T>
std::vector<T> Items(const TZMList<T>& list) {
  std::vector<T> out;
  for (auto it = list.Begin(); it != it.End(); it++) out.push_back(*it);
  return out;
}

using Strings = std::vector<std::string>;

}  // namespace

// The calls that report a result do so by value: TryGet gives a null pointer and Delete gives -1,
// while Clear on nothing still counts as success. DeleteFirst and DeleteLast return nothing, so
// here they only have to leave the empty list intact.
TEST(TZMList, NewListIsEmpty) {
  TZMList<int*> list;
  EXPECT_EQ(list.Count(), 0);
  // Starts true so that a TryGet which forgets to write the flag on a miss is caught.
  bool found = true;
  EXPECT_EQ(list.TryGet(0, found), nullptr);
  EXPECT_FALSE(found);
  EXPECT_EQ(list.Delete(0), -1);
  list.DeleteFirst();
  list.DeleteLast();
  EXPECT_EQ(list.Clear(), 0);
  EXPECT_FALSE(list.Begin() != list.Begin().End());
}

// Each row runs one operation on a fresh list of a, b, c, then compares both its result and the
// contents left behind. Rows are independent, so they can be added or reordered freely.
TEST(TZMList, OperationsTable) {
  using List = TZMList<std::string>;
  struct Case {
    const char* name;
    std::function<int(List&)> op;  // result of the operation, 0 where it has none
    int result;
    Strings expected;
  };
  // Insert puts the value before the item at that index. An index past the end or below zero does
  // not append: 3, 99 and -1 all land before the last item, giving a, b, x, c. Delete answers -1
  // for such an index and changes nothing. Remove takes only the first match, so a, b, c, b
  // without "b" becomes a, c, b.
  const Case cases[] = {
      {"add", [](List&) { return 0; }, 0, {"a", "b", "c"}},
      {"add first", [](List& l) { return l.AddFirst("z"); }, 0, {"z", "a", "b", "c"}},
      {"add last", [](List& l) { return l.AddLast("d"); }, 0, {"a", "b", "c", "d"}},
      {"insert 1", [](List& l) { return l.Insert(1, "x"); }, 0, {"a", "x", "b", "c"}},
      {"insert 0", [](List& l) { return l.Insert(0, "x"); }, 0, {"x", "a", "b", "c"}},
      {"insert 2", [](List& l) { return l.Insert(2, "x"); }, 0, {"a", "b", "x", "c"}},
      {"insert 3", [](List& l) { return l.Insert(3, "x"); }, 0, {"a", "b", "x", "c"}},
      {"insert 99", [](List& l) { return l.Insert(99, "x"); }, 0, {"a", "b", "x", "c"}},
      {"insert -1", [](List& l) { return l.Insert(-1, "x"); }, 0, {"a", "b", "x", "c"}},
      {"delete 0", [](List& l) { return l.Delete(0); }, 0, {"b", "c"}},
      {"delete 1", [](List& l) { return l.Delete(1); }, 0, {"a", "c"}},
      {"delete 2", [](List& l) { return l.Delete(2); }, 0, {"a", "b"}},
      {"delete 3", [](List& l) { return l.Delete(3); }, -1, {"a", "b", "c"}},
      {"delete -1", [](List& l) { return l.Delete(-1); }, -1, {"a", "b", "c"}},
      {"delete first", [](List& l) { l.DeleteFirst(); return 0; }, 0, {"b", "c"}},
      {"delete last", [](List& l) { l.DeleteLast(); return 0; }, 0, {"a", "b"}},
      {"remove b", [](List& l) { return l.Remove("b"); }, 0, {"a", "c"}},
      {"remove a", [](List& l) { return l.Remove("a"); }, 0, {"b", "c"}},
      {"remove c", [](List& l) { return l.Remove("c"); }, 0, {"a", "b"}},
      {"remove q", [](List& l) { return l.Remove("q"); }, -1, {"a", "b", "c"}},
      {"remove first of two", [](List& l) { l.Add("b"); return l.Remove("b"); }, 0, {"a", "c", "b"}},
      {"replace 1", [](List& l) { l.Replace(1, "y"); return 0; }, 0, {"a", "y", "c"}},
      {"replace 0", [](List& l) { l.Replace(0, "y"); return 0; }, 0, {"y", "b", "c"}},
      {"index of c", [](List& l) { return l.IndexOf("c"); }, 2, {"a", "b", "c"}},
      {"index of q", [](List& l) { return l.IndexOf("q"); }, -1, {"a", "b", "c"}},
      {"contains q", [](List& l) { return int(l.Contains("q")); }, 0, {"a", "b", "c"}},
      {"clear", [](List& l) { return l.Clear(); }, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list;
    // ASSERT rather than EXPECT, because a row says nothing about its operation if the starting
    // contents are wrong.
    for (const char* v : {"a", "b", "c"}) ASSERT_EQ(list.Add(v), 0);
    EXPECT_EQ(c.op(list), c.result);
    EXPECT_EQ(Items(list), c.expected);
    EXPECT_EQ(list.Count(), int(c.expected.size()));
    // Reading by index agrees with the walk, and ends in the empty value.
    for (int i = 0; i < int(c.expected.size()); ++i) EXPECT_EQ(list.Get(i), c.expected[i]);
    // The index tried next equals the size, the first one past the end. It must clear the flag and
    // give an empty string, and so must index -1 through the brackets.
    bool found = true;
    EXPECT_EQ(list.TryGet(int(c.expected.size()), found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(list[-1], "");
  }
}

// With one item, the first and the last are the same, so each way of removing it has to reset both
// ends. The adds at the front and back afterwards would show an end that still referred to the
// removed item.
TEST(TZMList, RemovingTheOnlyItemEmptiesBothEnds) {
  for (int way = 0; way < 4; ++way) {
    SCOPED_TRACE(way);
    TZMList<int> list;
    list.Add(5);
    switch (way) {
      case 0: list.Delete(0); break;
      case 1: list.DeleteFirst(); break;
      case 2: list.DeleteLast(); break;
      case 3: list.Remove(5); break;
    }
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Begin() != list.Begin().End());
    // The list is usable again from both ends.
    list.AddFirst(1);
    list.Add(2);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 2}));
  }
}

TEST(TZMList, EmptyInsertAtAnyIndexAndReplaceWithNull) {
  TZMList<int*> list;
  int a = 0, b = 0, c = 0, x = 0;
  // An empty list has no last item to insert before, so the value simply becomes the only one,
  // whatever the index.
  EXPECT_EQ(list.Insert(5, &x), 0);
  EXPECT_EQ(Items(list), std::vector<int*>{&x});
  list.Clear();
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  // Null is stored like another value: the slot stays, and c keeps index 2.
  list.Replace(1, nullptr);
  EXPECT_EQ(Items(list), (std::vector<int*>{&a, nullptr, &c}));
}

namespace {
// Counts its destructions in an int owned by the test, which must outlive every object pointing at
// it.
struct Counted {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() { ++*deaths_; }
  int* deaths_;
};
}  // namespace

TEST(TZMList, FreeAllDeletesObjectsClearDoesNot) {
  int deaths = 0;
  // Owns the objects while the first list merely points at them, so neither Clear nor that list's
  // destructor may delete them.
  std::vector<std::unique_ptr<Counted>> keep;
  {
    TZMList<Counted*> list;
    for (int i = 0; i < 3; ++i) {
      keep.push_back(std::make_unique<Counted>(&deaths));
      list.Add(keep.back().get());
    }
    list.Add(nullptr);
    EXPECT_EQ(list.Clear(), 0);
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 0);
  TZMList<Counted*> owning;
  // release() passes ownership on, leaving null in keep. FreeAll is then the only one to delete
  // the objects, and keep does not delete them a second time. The null entry added next must be
  // tolerated and adds no death, hence 3 for four items.
  for (auto& k : keep) owning.Add(k.release());
  owning.Add(nullptr);
  EXPECT_EQ(owning.FreeAll(), 0);
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(owning.Count(), 0);
}

// The integer needs all 64 bits, so storage or a return path of 32 bits would lose its upper half.
// The double is compared byte by byte to show that nothing was rounded on the way.
TEST(TZMList, WideValuesComeBackWhole) {
  TZMList<uint64_t> words;
  words.Add(0xFEDCBA9876543210ull);
  bool found = false;
  EXPECT_EQ(words.TryGet(0, found), 0xFEDCBA9876543210ull);
  EXPECT_TRUE(found);
  TZMList<double> samples;
  const double v = -1.2345678901234567e-300;
  samples.Add(v);
  const double back = samples.Get(0);
  EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0);
  EXPECT_EQ(*samples.Begin(), v);
  // Reading the end marker gives the type's empty value, not an error.
  EXPECT_EQ(*samples.Begin().End(), 0.0);
}

// A refused duplicate returns 0, just as a successful add does, so a caller can learn of the
// refusal only from Count or Contains. The value already held keeps its place.
TEST(TZMSet, RefusesValuesItHolds) {
  int a = 0, b = 0;
  TZMSet<int*> set;
  EXPECT_EQ(set.Add(&a), 0);
  EXPECT_EQ(set.Add(&a), 0);
  EXPECT_EQ(set.Insert(0, &a), 0);
  EXPECT_EQ(set.AddFirst(&a), 0);
  EXPECT_EQ(set.AddLast(&a), 0);
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(set.AddLast(&b), 0);
  EXPECT_EQ(Items<int*>(set), (std::vector<int*>{&a, &b}));
  TZMList<int*>& asList = set;  // through the base, the set still refuses
  asList.Add(&b);
  asList.AddFirst(&a);
  EXPECT_EQ(set.Count(), 2);
}

TEST(TZMSet, ConcurrentAddsOfTheSameValuesKeepOneEach) {
  TZMSet<int> set;
  constexpr int kThreads = 4, kValues = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int v = 0; v < kValues; ++v) {
        // Threads meet on the same value through different methods: for v = 0, threads 0 and 3 use
        // Add, thread 1 AddFirst and thread 2 Insert. The membership check and the insertion must
        // therefore be one step under a shared lock, or two threads could both find the value
        // absent and Count would pass 500. Order depends on scheduling and is not checked.
        switch ((v + t) % 3) {
          case 0: set.Add(v); break;
          case 1: set.AddFirst(v); break;
          default: set.Insert(v % 7, v); break;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(set.Count(), kValues);
  for (int v = 0; v < kValues; ++v) EXPECT_TRUE(set.Contains(v)) << v;
}

// Past a few items the set answers membership from its index: every way in and out of the list
// must keep the index right, including removals that shift the index's entries around.
TEST(TZMSet, LargeSetAgreesWithAReferenceThroughEveryOperation) {
  TZMSet<int> set;
  std::vector<int> reference;  // the set's values in order
  // A fixed seed makes every run replay the same steps, so a failure can be repeated. The unsigned
  // arithmetic wraps, which is well defined.
  uint32_t random = 12345;
  auto next = [&random] { return random = random * 1103515245u + 12345u; };
  for (int step = 0; step < 20000; ++step) {
    const int value = static_cast<int>(next() % 600);
    // Looked up before the operation, since it decides what the set should do. Changing the vector
    // invalidates it, so each case uses it no later than its own change to reference.
    const auto held = std::find(reference.begin(), reference.end(), value);
    switch (next() % 7) {
      case 0:
      case 1:
        set.Add(value);
        if (held == reference.end()) reference.push_back(value);
        break;
      case 2:
        set.AddFirst(value);
        if (held == reference.end()) reference.insert(reference.begin(), value);
        break;
      case 3: {
        // Drawn from the current size, so the index is valid unless the set is empty, where 0 is
        // used. Out-of-range inserts are covered by the list's table.
        const int index = reference.empty() ? 0 : static_cast<int>(next() % reference.size());
        set.Insert(index, value);
        if (held == reference.end()) {
          if (reference.empty()) reference.push_back(value);
          else reference.insert(reference.begin() + index, value);
        }
        break;
      }
      case 4:
        EXPECT_EQ(set.Remove(value), held == reference.end() ? -1 : 0);
        if (held != reference.end()) reference.erase(held);
        break;
      case 5:
        if (!reference.empty()) {
          const int index = static_cast<int>(next() % reference.size());
          EXPECT_EQ(set.Delete(index), 0);
          reference.erase(reference.begin() + index);
        }
        break;
      default: {
        int last = 0;
        // On an empty set the call returns false, and the output is then not examined.
        EXPECT_EQ(set.TakeLast(&last), !reference.empty());
        if (!reference.empty()) {
          EXPECT_EQ(last, reference.back());
          reference.pop_back();
        }
        break;
      }
    }
    EXPECT_EQ(set.Contains(value), std::find(reference.begin(), reference.end(), value) != reference.end());
  }
  EXPECT_EQ(Items<int>(set), reference);
  // Covers the whole value range, so absent values must give -1 and held ones their exact
  // position.
  for (int v = 0; v < 600; ++v) {
    const auto at = std::find(reference.begin(), reference.end(), v);
    ASSERT_EQ(set.IndexOf(v), at == reference.end() ? -1 : static_cast<int>(at - reference.begin())) << v;
  }
  set.Clear();
  // Asks for a value that was held until Clear, which an index left uncleared would still report.
  EXPECT_FALSE(set.Contains(reference.empty() ? 0 : reference[0]));
  EXPECT_TRUE(set.IsEmpty());
}
