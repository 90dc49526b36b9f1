#include "drivers/manipulator/core/axis/stop_together.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "platform/threads.h"

namespace StopTogether {
namespace {

// The drivers stop threads use, so that no driver is deleted under one of them, and what is sent
// to each driver's controller: one try at a time, then the re-sends of one thread.
class DriverHolds {
 public:
  static DriverHolds& Instance() {
    static auto* holds = new DriverHolds;  // never destroyed: a re-sending thread may outlive main
    return *holds;
  }

  // The caller holds the axis lock, so the driver is not replaced (and deleted) meanwhile.
  void Hold(MotorDriver* driver) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++uses_[driver].threads;
  }
  void Release(MotorDriver* driver) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = uses_.find(driver);
    if (it != uses_.end() && --it->second.threads == 0) uses_.erase(it);
    changed_.notify_all();
  }
  // The stop's one try. A stop that comes while another stop's try is under way waits for it (one
  // try at most) rather than for the line; while the controller is being re-sent a stop, it joins
  // those re-sends (a plain stop makes them plain) and counts as unanswered. True in *resend when
  // the calling thread is to send the re-sends.
  int FirstTry(MotorDriver* driver, bool plain, bool* resend) {
    *resend = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !uses_[driver].trying; });
      Use& use = uses_[driver];
      if (use.resending) {
        use.plain = use.plain || plain;
        use.joined = true;
        return MotorDriver::kNoAnswer;
      }
      use.trying = true;
    }
    const int result = driver->StopOnce(plain);
    const bool unanswered = result == MotorDriver::kNoAnswer && driver->StopResends() > 0;
    std::lock_guard<std::mutex> lock(mutex_);
    Use& use = uses_[driver];
    use.trying = false;
    if (unanswered && !use.going) {
      use.resending = *resend = true;
      use.plain = plain;
    }
    changed_.notify_all();
    return result;
  }
  // The stop the next re-send sends (it carries the stops that joined so far); false once the
  // driver is going.
  bool NextResend(MotorDriver* driver, bool* plain) {
    std::lock_guard<std::mutex> lock(mutex_);
    Use& use = uses_[driver];
    *plain = use.plain;
    use.joined = false;
    return !use.going;
  }
  // Ends the re-sends. True when a stop that joined has not gone out yet: the controller answered
  // a decelerating stop while a plain one joined, or a stop joined the last re-send, which went
  // unanswered. The caller then sends *plain once more.
  bool EndResends(MotorDriver* driver, bool answered, bool* plain) {
    std::lock_guard<std::mutex> lock(mutex_);
    Use& use = uses_[driver];
    use.resending = false;
    const bool due = answered ? use.plain && !*plain : use.joined;
    use.joined = false;
    *plain = use.plain;
    return due && !use.going;
  }
  void Forget(MotorDriver* driver) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = uses_.find(driver);
    if (it == uses_.end()) return;
    it->second.going = true;
    // Each holder is in one try at most (bounded by its protocol time-out) and takes no lock the
    // deleting thread may hold.
    changed_.wait(lock, [&] { return uses_.find(driver) == uses_.end(); });
  }

 private:
  struct Use {
    int threads = 0;
    bool trying = false;     // a stop's one try is under way
    bool resending = false;  // a thread re-sends the stop the controller did not answer
    bool plain = false;      // what the re-sends send
    bool joined = false;     // a stop joined the re-sends since the last one began
    bool going = false;      // the driver is about to be deleted
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_map<MotorDriver*, Use> uses_;
};

// The first tries of one group stop, which its caller waits for, and their answers.
class FirstTries {
 public:
  explicit FirstTries(size_t count) : pending_(count), results_(count, MotorDriver::kWrongState) {}
  void Done(size_t index, int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_[index] = result;
    --pending_;
    done_.notify_all();
  }
  std::vector<int> Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    return results_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  size_t pending_;
  std::vector<int> results_;
};

// One axis's part of the group stop: the first try, then (the caller gone on) the re-sends.
void StopAxis(Axis* axis, size_t index, bool pause, const std::shared_ptr<FirstTries>& tries) {
  DriverHolds& holds = DriverHolds::Instance();
  MotorDriver* driver;
  {
    Zelmar::ObjectGuard guard(axis);
    driver = axis->GetMotorDriver();
    if (driver != nullptr) holds.Hold(driver);
  }
  bool resend = false;
  const int result = axis->StopController(
      pause, driver, [&](MotorDriver* d, bool plain) { return holds.FirstTry(d, plain, &resend); });
  tries->Done(index, result);  // from here on the axis may go: only the held driver is used
  if (resend) {
    bool plain = false, answered = false;
    const int resends = driver->StopResends();
    for (int i = 0; i < resends && !answered && holds.NextResend(driver, &plain); ++i)
      answered = driver->StopOnce(plain) != MotorDriver::kNoAnswer;
    if (holds.EndResends(driver, answered, &plain)) driver->StopOnce(plain);
  }
  if (driver != nullptr) holds.Release(driver);
}

}  // namespace

std::vector<int> Stop(const std::vector<Axis*>& axes, bool pause) {
  std::vector<size_t> order(axes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_partition(order.begin(), order.end(),
                        [&axes](size_t i) { return axes[i]->GetState() != Axis::kNoCommunication; });
  auto tries = std::make_shared<FirstTries>(axes.size());
  for (size_t i : order) {
    Axis* axis = axes[i];
    try {
      std::thread([axis, i, pause, tries] {
        platform::SetCurrentThreadName("Stop " + axis->NameCopy());
        StopAxis(axis, i, pause, tries);
      }).detach();
    } catch (const std::system_error&) {
      StopAxis(axis, i, pause, tries);  // no thread to be had: this one is stopped from here, re-sends and all
    }
  }
  return tries->Wait();
}

void Forget(MotorDriver* driver) {
  if (driver != nullptr) DriverHolds::Instance().Forget(driver);
}

}  // namespace StopTogether
