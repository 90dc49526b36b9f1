#include "drivers/manipulator/core/axis/stop_together.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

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
  // those re-sends as their waiting stop and counts as unanswered. A driver about to be deleted is
  // sent nothing more (kWrongState): the try under way was its last. True in *resend when the
  // calling thread is to send the re-sends.
  int FirstTry(MotorDriver* driver, bool plain, bool* resend) {
    *resend = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return uses_[driver].phase != Phase::kTrying || uses_[driver].going; });
      Use& use = uses_[driver];
      if (use.going) return MotorDriver::kWrongState;
      if (use.phase == Phase::kResending) {
        use.waiting = use.waiting.value_or(false) || plain;
        return MotorDriver::kNoAnswer;
      }
      use.phase = Phase::kTrying;
      use.plain = plain;
    }
    const int result = driver->StopOnce(plain);
    const bool unanswered = result == MotorDriver::kNoAnswer && driver->StopResends() > 0;
    std::lock_guard<std::mutex> lock(mutex_);
    Use& use = uses_[driver];
    use.phase = unanswered && !use.going ? Phase::kResending : Phase::kIdle;
    *resend = use.phase == Phase::kResending;
    changed_.notify_all();
    return result;
  }
  // The stop the next re-send sends: the one under way, plain once a plain stop has joined; the
  // waiting stop goes out with it. False once the driver is going.
  bool NextResend(MotorDriver* driver, bool* plain) {
    std::lock_guard<std::mutex> lock(mutex_);
    Use& use = uses_[driver];
    use.plain = use.plain || use.waiting.value_or(false);
    use.waiting.reset();
    *plain = use.plain;
    return !use.going;
  }
  // Ends the re-sends, *plain being the kind the last one sent. True when a stop still waits to go
  // out: a plain one joined after a decelerating stop was answered, or one joined the last re-send,
  // which went unanswered. The caller then sends *plain once more.
  bool EndResends(MotorDriver* driver, bool answered, bool* plain) {
    std::lock_guard<std::mutex> lock(mutex_);
    Use& use = uses_[driver];
    use.phase = Phase::kIdle;
    const std::optional<bool> waiting = std::exchange(use.waiting, std::nullopt);
    changed_.notify_all();
    if (!waiting || use.going) return false;
    if (answered) {
      if (!*waiting || *plain) return false;  // the controller took a stop of that kind or a stronger one
      *plain = true;
      return true;
    }
    *plain = use.plain || *waiting;
    return true;
  }
  // Each holder is in one try at most (bounded by its protocol time-out; the tries queued behind it
  // send nothing) and takes no lock the deleting thread may hold.
  void Forget(MotorDriver* driver) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = uses_.find(driver);
    if (it == uses_.end()) return;
    it->second.going = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return uses_.find(driver) == uses_.end(); });
  }

 private:
  // Where a driver's stop stands: nothing under way, one try, or the re-sends of a try that had no
  // answer.
  enum class Phase { kIdle, kTrying, kResending };
  struct Use {
    int threads = 0;
    Phase phase = Phase::kIdle;
    bool plain = false;            // what the try or the re-sends under way send
    std::optional<bool> waiting;   // a stop that joined the re-sends and has not gone out yet: plain or not
    bool going = false;            // the driver is about to be deleted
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
  bool resend = false, plain = false;
  const int result = axis->StopController(pause, driver, [&](MotorDriver* d, bool kind) {
    plain = kind;
    return holds.FirstTry(d, kind, &resend);
  });
  tries->Done(index, result);  // from here on the axis may go: only the held driver is used
  if (driver == nullptr) return;
  bool answered = result != MotorDriver::kNoAnswer;
  if (resend) {
    const int resends = driver->StopResends();
    for (int i = 0; i < resends && !answered && holds.NextResend(driver, &plain); ++i)
      answered = driver->StopOnce(plain) != MotorDriver::kNoAnswer;
    if (holds.EndResends(driver, answered, &plain)) answered = driver->StopOnce(plain) != MotorDriver::kNoAnswer;
  }
  // A stop that joined another's re-sends is theirs to send; one that reached no controller stays
  // owed to it, sent by the axis's poll before anything else once the controller answers again.
  if (answered && result != MotorDriver::kWrongState)
    driver->SettleStop(plain);
  else if (resend || (result == MotorDriver::kNoAnswer && driver->StopResends() == 0))
    driver->OweStop(plain);
  holds.Release(driver);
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
