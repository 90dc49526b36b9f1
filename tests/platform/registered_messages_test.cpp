// Registered message ids, also when many threads register at once.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/registered_messages.h"

using namespace platform;

TEST(RegisteredMessages, SameNameSameIdFromTheRegisteredRange) {
  const UINT fire = RegisterWindowMessage("TZMFireSlotMessage");
  const UINT refresh = RegisterWindowMessage("ZMRefreshForms");
  // Ids lie in 0xC000 to 0xFFFF, which leaves 0 free to report the refused empty name below.
  EXPECT_GE(fire, 0xC000u);
  EXPECT_LE(fire, 0xFFFFu);
  EXPECT_NE(fire, refresh);
  EXPECT_EQ(RegisterWindowMessage("TZMFireSlotMessage"), fire);
  EXPECT_NE(RegisterWindowMessage("zmrefreshforms"), refresh);  // names are exact
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(RegisteredMessages, ThreadsRacingForNamesAgree) {
  constexpr int kThreads = 8, kNames = 50;
  // Sized in full beforehand, so each thread writes only its own row without a lock; the rows are
  // read after the joins.
  std::vector<std::vector<UINT>> seen(kThreads, std::vector<UINT>(kNames));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kNames; ++i) seen[t][i] = RegisterWindowMessage("race-" + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  std::set<UINT> distinct;
  for (int i = 0; i < kNames; ++i) {
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][i], seen[0][i]);
    // Thread 0's id stands for the name, since the loop above holds the others to it; two names
    // sharing an id would leave fewer than 50 here.
    distinct.insert(seen[0][i]);
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kNames));
}
