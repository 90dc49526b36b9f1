// Zelmar::List: walks by node copies, sentinels, lookups past the end and moving Append.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/zelmar_list.h"

namespace {

// Begin gives the head sentinel, not the first element, so the loop steps before it compares or
// reads. The iterator is a copy of that node: advancing it moves only the copy and leaves the
// list's sentinel alone.
template <typename T>
std::vector<T> Walk(Zelmar::List<T>& list) {
  std::vector<T> out;
  for (auto it = *list.Begin(); ++it != *list.End();) out.push_back(*it);
  return out;
}

using Strings = std::vector<std::string>;

Zelmar::List<std::string>* Filled(Zelmar::List<std::string>& list, const Strings& values) {
  for (const auto& v : values) list.PushBack(v);
  return &list;
}

}  // namespace

// A single step from the head sentinel reaches the tail. Lookups and pops give null, and a pop on
// nothing must not push the count below zero.
TEST(ZelmarList, NewListIsEmpty) {
  Zelmar::List<int*> list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.IsEmpty());
  auto it = *list.Begin();
  ++it;
  EXPECT_FALSE(it != *list.End());
  EXPECT_EQ(list.Get(0), nullptr);
  int x = 1;
  EXPECT_EQ(list.Find(&x), nullptr);
  EXPECT_EQ(list.PopFront(), nullptr);
  EXPECT_EQ(list.PopBack(), nullptr);
  EXPECT_EQ(list.Count(), 0);
}

TEST(ZelmarList, OperationsTable) {
  using List = Zelmar::List<std::string>;
  struct Case {
    const char* name;
    std::function<void(List&)> op;
    Strings expected;
  };
  // Erase ignores null, which is what Find gives for an absent value, and both sentinels. Given
  // the address of a walking copy, it must remove the list's own node, since the copy lives on the
  // stack. Set ignores an index outside the list. InsertAfter takes a node made with new and links
  // it in, and does nothing with null.
  const Case cases[] = {
      {"push back", [](List&) {}, {"a", "b", "c"}},
      {"push front", [](List& l) { l.PushFront("d"); }, {"d", "a", "b", "c"}},
      {"erase found", [](List& l) { l.Erase(l.Find("b")); }, {"a", "c"}},
      {"erase absent", [](List& l) { l.Erase(l.Find("q")); }, {"a", "b", "c"}},
      {"erase sentinels", [](List& l) { l.Erase(l.Begin()); l.Erase(l.End()); l.Erase(nullptr); }, {"a", "b", "c"}},
      {"erase walking copy",
       [](List& l) {
         auto it = *l.Begin();
         ++it;
         ++it;  // stands on b
         l.Erase(&it);
       },
       {"a", "c"}},
      {"erase copy past end",
       [](List& l) {
         auto it = *l.Begin();
         // The empty body is intended: the condition alone moves the copy until it stands on the
         // tail.
         while (++it != *l.End()) {
         }
         l.Erase(&it);
       },
       {"a", "b", "c"}},
      {"set inside", [](List& l) { l.Set(1, "x"); }, {"a", "x", "c"}},
      {"set outside", [](List& l) { l.Set(3, "x"); l.Set(-1, "x"); }, {"a", "b", "c"}},
      {"write through iterator",
       [](List& l) {
         // The iterator is a copy of a node, yet writing through it reaches the element stored in
         // the list.
         for (auto it = *l.Begin(); ++it != *l.End();) *it += "!";
       },
       {"a!", "b!", "c!"}},
      {"pop back", [](List& l) { EXPECT_EQ(l.PopBack(), "c"); }, {"a", "b"}},
      {"pop front", [](List& l) { EXPECT_EQ(l.PopFront(), "a"); }, {"b", "c"}},
      {"clear and refill",
       [](List& l) {
         // Clear must leave the two sentinels linked to each other, or the push that follows would
         // have nothing to attach to.
         l.Clear();
         EXPECT_EQ(l.Count(), 0);
         l.PushBack("z");
       },
       {"z"}},
      {"insert after head", [](List& l) { l.InsertAfter(l.Begin(), new List::Iterator("h")); }, {"h", "a", "b", "c"}},
      {"insert null", [](List& l) { l.InsertAfter(l.Begin(), nullptr); l.InsertAfter(nullptr, nullptr); }, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list;
    Filled(list, {"a", "b", "c"});
    c.op(list);
    EXPECT_EQ(Walk(list), c.expected);
    EXPECT_EQ(list.Count(), int(c.expected.size()));
  }
}

// Any index outside the list gives the last element, so 3, 7 and -1 all read "c" here. Only an
// empty list gives the empty value, so a caller cannot detect the end from Get and needs Count.
TEST(ZelmarList, GetOutsideGivesLastElement) {
  Zelmar::List<std::string> list;
  Filled(list, {"a", "b", "c"});
  EXPECT_EQ(list.Get(0), "a");
  EXPECT_EQ(list.Get(1), "b");
  EXPECT_EQ(list[2], "c");
  EXPECT_EQ(list.Get(3), "c");
  EXPECT_EQ(list.Get(7), "c");
  EXPECT_EQ(list.Get(-1), "c");
  Zelmar::List<std::string>::Iterator* node = list.Find("b");
  ASSERT_NE(node, nullptr);
  **node = "B";  // the list's own node
  EXPECT_EQ(list.Get(1), "B");
}

TEST(ZelmarList, PopDrainsToEmpty) {
  Zelmar::List<double> list;
  list.PushBack(1.5);
  list.PushBack(2.5);
  EXPECT_EQ(list.PopBack(), 2.5);
  EXPECT_EQ(list.PopFront(), 1.5);
  EXPECT_TRUE(list.IsEmpty());
  // The 0.0 from an empty list looks the same as a stored 0.0, so emptiness has to be asked for
  // separately.
  EXPECT_EQ(list.PopFront(), 0.0);
}

// Appending an empty list, null or the list itself must leave the contents as they were.
TEST(ZelmarList, AppendMovesNodesAndEmptiesTheOther) {
  Zelmar::List<std::string> a, b, empty;
  Filled(a, {"a", "b"});
  Filled(b, {"c", "d"});
  a.Append(&b);
  EXPECT_EQ(Walk(a), (Strings{"a", "b", "c", "d"}));
  EXPECT_EQ(a.Count(), 4);
  EXPECT_EQ(b.Count(), 0);
  EXPECT_EQ(Walk(b), Strings{});
  a.Append(&empty);
  a.Append(nullptr);
  a.Append(&a);
  EXPECT_EQ(Walk(a), (Strings{"a", "b", "c", "d"}));
  // Both lists stay fully usable: no node is shared, so each frees only its own.
  b.PushBack("e");
  // Removes "d", a node that came from b, while b already holds a new element of its own.
  a.PopBack();
  a.Append(&b);
  EXPECT_EQ(Walk(a), (Strings{"a", "b", "c", "e"}));
  Zelmar::List<std::string> into;
  into.Append(&a);
  EXPECT_EQ(Walk(into), (Strings{"a", "b", "c", "e"}));
  EXPECT_TRUE(a.IsEmpty());
}

TEST(ZelmarList, PointerElementsAreNotDeleted) {
  // The use count shows copies held by the list: 2 while the element is stored, 1 once the list is
  // gone. The raw pointer below refers to a local variable, which the list must not delete.
  auto owned = std::make_shared<int>(7);
  {
    Zelmar::List<std::shared_ptr<int>> list;
    list.PushBack(owned);
    EXPECT_EQ(owned.use_count(), 2);
  }
  EXPECT_EQ(owned.use_count(), 1);  // the node's copy died with the list
  int value = 3;
  {
    Zelmar::List<int*> list;
    list.PushBack(&value);
  }
  EXPECT_EQ(value, 3);
}

// Odd threads push at the front and even ones at the back, while all pop at the back. Each thread
// pops only after a push of its own, so no pop can meet an empty list. Pops happen at i = 0, 3,
// ..., 4998, which is (5000 + 2) / 3 = 1667 per thread, leaving 4 * 3333 = 13332 elements.
TEST(ZelmarList, ConcurrentPushesAndPopsKeepTheCount) {
  Zelmar::List<int> list;
  constexpr int kThreads = 4, kRounds = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if (t % 2) list.PushFront(i); else list.PushBack(i);
        if (i % 3 == 0) list.PopBack();
      }
    });
  }
  for (auto& th : threads) th.join();
  // Counted along the links, to compare the chain itself with the stored count.
  int walked = 0;
  for (auto it = *list.Begin(); ++it != *list.End();) ++walked;
  EXPECT_EQ(walked, list.Count());
  EXPECT_EQ(walked, kThreads * (kRounds - (kRounds + 2) / 3));
}
