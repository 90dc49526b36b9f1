// Threads that wait for work once theirs is done.
#include "platform/spare_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/threads.h"

namespace platform {
namespace {

class SpareThreads {
 public:
  static SpareThreads& Instance() {
    static auto* threads = new SpareThreads;  // never destroyed: spare threads wait in it until the process ends
    return *threads;
  }

  int Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(waiting_ - handed_.size());
  }

  bool Run(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (waiting_ > handed_.size()) {  // a waiting thread will take it
        handed_.push_back(std::move(work));
        workHanded_.notify_one();
        return true;
      }
    }
    try {
      std::thread([this, first = std::move(work)]() mutable { Serve(std::move(first)); }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

 private:
  // Threads kept waiting at most: more than a stop of every axis at once needs, few enough that
  // their stacks cost little.
  static constexpr size_t kKept = 16;

  void Serve(std::function<void()> work) {
    for (;;) {
      work();
      work = nullptr;  // what the work holds goes before the thread waits
      SetCurrentThreadName("Spare");
      std::unique_lock<std::mutex> lock(mutex_);
      if (waiting_ >= kKept) return;
      ++waiting_;
      workHanded_.wait(lock, [this] { return !handed_.empty(); });
      --waiting_;
      work = std::move(handed_.front());
      handed_.pop_front();
    }
  }

  std::mutex mutex_;
  std::condition_variable workHanded_;
  size_t waiting_ = 0;                        // threads waiting for work
  std::deque<std::function<void()>> handed_;  // work not taken yet: fewer than the threads waiting
};

}  // namespace

bool RunOnSpareThread(std::function<void()> work) { return SpareThreads::Instance().Run(std::move(work)); }

int SpareThreadsWaiting() { return SpareThreads::Instance().Waiting(); }

}  // namespace platform
