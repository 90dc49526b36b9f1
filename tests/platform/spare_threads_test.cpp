// Work handed to spare threads: each piece on a thread of its own at once, on a thread an earlier
// piece left when one waits, named by the work while it runs.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/spare_threads.h"
#include "platform/threads.h"

using namespace platform;

namespace {

// Long enough never to expire on a loaded machine; only reached when something is broken.
constexpr auto kGenerous = std::chrono::seconds(30);

std::string CurrentName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// What the pieces of work saw, and a gate they wait at until the test opens it.
struct Pieces {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint32_t> threads;
  std::vector<std::string> names;
  bool open = false;

  // The work of one piece: notes its thread and name, then waits at the gate.
  std::function<void()> Piece(const std::string& name) {
    return [this, name] {
      SetCurrentThreadName(name);
      std::unique_lock<std::mutex> lock(mutex);
      threads.push_back(CurrentThreadId());
      names.push_back(CurrentName());
      changed.notify_all();
      changed.wait(lock, [this] { return open; });
    };
  }
  bool WaitForPieces(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kGenerous, [&] { return threads.size() >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
};

bool WaitForSpares(int count) {
  const auto end = std::chrono::steady_clock::now() + kGenerous;
  while (SpareThreadsWaiting() < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

// Pieces handed together all run at once, each on its own thread: none waits for another to end.
// Once they are done their threads wait, and the next pieces run on them, under their own names.
TEST(SpareThreads, PiecesRunAtOnceAndTheirThreadsServeTheNextOnes) {
  constexpr int kPieces = 6;
  Pieces first;
  for (int i = 0; i < kPieces; ++i) ASSERT_TRUE(RunOnSpareThread(first.Piece("First " + std::to_string(i))));
  ASSERT_TRUE(first.WaitForPieces(kPieces)) << "a piece waited for another";
  first.Open();
  ASSERT_TRUE(WaitForSpares(kPieces));

  Pieces next;
  for (int i = 0; i < kPieces; ++i) ASSERT_TRUE(RunOnSpareThread(next.Piece("Next " + std::to_string(i))));
  ASSERT_TRUE(next.WaitForPieces(kPieces));
  for (int i = 0; i < kPieces; ++i) {
    EXPECT_NE(std::find(first.threads.begin(), first.threads.end(), next.threads[i]), first.threads.end())
        << "piece " << i << " ran on a new thread";
    EXPECT_EQ(next.names[i].rfind("Next ", 0), 0u) << next.names[i];
  }
  next.Open();
  ASSERT_TRUE(WaitForSpares(kPieces));
}
