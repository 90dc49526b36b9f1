#include "drivers/manipulator/core/axis/stop_together.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "platform/spare_threads.h"
#include "platform/threads.h"

namespace StopTogether {
namespace {

// A stop of kind `sent` (true: plain) answers for one of kind `asked`: a plain stop for either.
bool Covers(bool sent, bool asked) { return sent || !asked; }

bool Answered(int result) { return result != MotorDriver::kNoAnswer; }

// Per driver: the threads that use it (no driver is deleted under one of them), the one stop frame
// under way to its controller, and the re-sends of one thread. Nothing here is held across a frame.
class DriverHolds {
 public:
  static DriverHolds& Instance() {
    static auto* holds = new DriverHolds;  // never destroyed: a re-sending thread may outlive main
    return *holds;
  }

  // The caller holds the axis lock, or holds the driver otherwise: it is not replaced (and deleted)
  // meanwhile.
  void Hold(MotorDriver* driver) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++uses_[driver].threads;
  }
  void Release(MotorDriver* driver) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = uses_.find(driver);
    if (it != uses_.end() && --it->second.threads == 0 && !it->second.going) uses_.erase(it);
    changed_.notify_all();
  }

  // A stop's first try, of kind *plain, asked with `starts` starts begun on its axis. While the
  // controller is being re-sent a stop, it joins those re-sends as their waiting stop and counts as
  // unanswered at once; a frame under way that answers for it gives it its answer (and *plain the
  // kind it sent); otherwise it waits for the frame under way and sends its own, ahead of the
  // commands.
  // A driver about to be deleted is sent nothing more (kWrongState), unless the try is one a driver
  // that goes still gets (despiteGoing: a calibration run's own stop as the run ends), which is
  // its one try. True in *resend when the calling thread is to send the re-sends (resends of them).
  int FirstTry(MotorDriver* driver, bool* plain, unsigned starts, int resends, bool* resend,
               bool despiteGoing = false) {
    *resend = false;
    std::unique_lock<std::mutex> lock(mutex_);
    Use& use = uses_[driver];
    for (;;) {
      if (use.going && !despiteGoing) return MotorDriver::kWrongState;
      if (use.resending && !use.going) {
        use.waiting = use.waiting.value_or(false) || *plain;
        return MotorDriver::kNoAnswer;
      }
      if (use.sending && Covers(use.sendingPlain, *plain) && use.sendingStarts == starts) return Await(lock, use, plain);
      if (!use.sending) break;
      changed_.wait(lock);
    }
    const int result = Send(lock, driver, use, *plain, starts, true);
    if (!Answered(result) && !use.going && resends > 0) {
      use.resending = true;
      use.resendPlain = *plain;
      use.resendStarts = starts;
      *resend = true;
    }
    return result;
  }

  // One re-send: the stop under way, plain once a plain stop has joined; the waiting stop goes out
  // with it. Whether the controller answered it; false, and nothing sent, once the driver is going
  // (*going then set).
  bool Resend(MotorDriver* driver, bool* plain, bool* going) {
    std::unique_lock<std::mutex> lock(mutex_);
    Use& use = uses_[driver];
    changed_.wait(lock, [&] { return !use.sending || use.going; });
    *going = use.going;
    if (use.going) return false;
    use.resendPlain = use.resendPlain || use.waiting.value_or(false);
    use.waiting.reset();
    *plain = use.resendPlain;
    return Answered(Send(lock, driver, use, *plain, use.resendStarts, false));
  }

  // Ends the re-sends, *plain being the kind the last one sent and `answered` whether the
  // controller answered it. A stop still waiting to go out (a plain one joined after a
  // decelerating stop was answered, or one joined the last re-send, which went unanswered) is sent
  // once more. Whether the controller has answered a stop of kind *plain.
  bool EndResends(MotorDriver* driver, bool answered, bool* plain) {
    std::unique_lock<std::mutex> lock(mutex_);
    Use& use = uses_[driver];
    for (;;) {
      const std::optional<bool> waiting = std::exchange(use.waiting, std::nullopt);
      if (!waiting || use.going) break;
      if (answered && (!*waiting || *plain)) break;  // it took a stop of that kind or a stronger one
      *plain = *plain || *waiting || use.resendPlain;
      answered = Answered(Send(lock, driver, use, *plain, use.resendStarts, false));
    }
    use.resending = false;
    changed_.notify_all();
    return answered;
  }

  // The payment of a stop of kind `plain` owed to the controller, asked with `starts` starts begun
  // on its axis: the answer of a frame under way of that kind or a stronger one (its kind in
  // *sent), or of the next re-send while they go on, else of a frame of its own. kNoAnswer, and
  // nothing sent, once the driver is going.
  int PayOwed(MotorDriver* driver, bool plain, unsigned starts, bool* sent) {
    std::unique_lock<std::mutex> lock(mutex_);
    Use& use = uses_[driver];
    for (;;) {
      if (use.going) return MotorDriver::kNoAnswer;
      if (use.sending && Covers(use.sendingPlain, plain)) return Await(lock, use, sent);
      if (!use.sending && !use.resending) break;
      changed_.wait(lock);
    }
    *sent = plain;
    return Send(lock, driver, use, plain, starts, false);
  }

  // From now on nothing more is sent to the driver's controller: the frame under way is the last.
  void Abandon(MotorDriver* driver) {
    std::lock_guard<std::mutex> lock(mutex_);
    uses_[driver].going = true;
    changed_.notify_all();
  }
  // Each holder is in one frame at most (bounded by its protocol time-out; the stops waiting behind
  // it send nothing) and takes no lock the deleting thread may hold.
  void Forget(MotorDriver* driver) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = uses_.find(driver);
    if (it == uses_.end()) return;
    Use& use = it->second;
    use.going = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return use.threads == 0; });
    uses_.erase(driver);
  }

 private:
  struct Use {
    int threads = 0;
    bool going = false;  // the driver is about to be deleted
    // The stop frame under way: its kind and the starts its axis had begun when it was asked.
    bool sending = false;
    bool sendingPlain = false;
    unsigned sendingStarts = 0;
    // The frames sent so far, and the kind and answer of the last.
    uint64_t sent = 0;
    bool lastPlain = false;
    int lastResult = MotorDriver::kNoAnswer;
    // A first try went unanswered and its thread re-sends it: the kind they send and the starts
    // when that try was asked. A stop that joined them and has not gone out yet waits (its kind).
    bool resending = false;
    bool resendPlain = false;
    unsigned resendStarts = 0;
    std::optional<bool> waiting;
  };

  // One frame from the calling thread, which holds the lock (let go of meanwhile).
  int Send(std::unique_lock<std::mutex>& lock, MotorDriver* driver, Use& use, bool plain, unsigned starts,
           bool ahead) {
    use.sending = true;
    use.sendingPlain = plain;
    use.sendingStarts = starts;
    lock.unlock();
    const int result = ahead ? driver->StopAhead(plain) : driver->StopOnce(plain);
    lock.lock();
    use.sending = false;
    ++use.sent;
    use.lastPlain = plain;
    use.lastResult = result;
    changed_.notify_all();
    return result;
  }

  // The answer of the frame under way, once it has come (its kind in *plain).
  int Await(std::unique_lock<std::mutex>& lock, Use& use, bool* plain) {
    const uint64_t before = use.sent;
    changed_.wait(lock, [&] { return use.sent != before; });
    *plain = use.lastPlain;
    return use.lastResult;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_map<MotorDriver*, Use> uses_;  // an entry's address stays while a thread holds it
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

// What follows the first try of a held driver's stop of kind plain: the stop owed from a try left
// unanswered (and `noted`, the axis whose driver it is, marked without communication), `tried`
// told (from then on no axis is used), then the re-sends if this thread is to send them, and the
// stop settled or still owed by their outcome. Releases the driver.
void AfterFirstTry(MotorDriver* driver, Axis* noted, int result, bool resend, bool plain,
                   const std::function<void()>& tried) {
  DriverHolds& holds = DriverHolds::Instance();
  if (!Answered(result)) {
    driver->OweStop(plain);
    if (noted != nullptr) noted->NoteStopUnanswered();
  }
  tried();
  bool answered = Answered(result);
  if (resend) {
    const int resends = driver->StopResends();
    bool going = false;
    for (int i = 0; i < resends && !answered && !going; ++i) answered = holds.Resend(driver, &plain, &going);
    answered = holds.EndResends(driver, answered, &plain);
  }
  // A stop that joined another's re-sends is theirs to send; one that no try reached stays owed.
  if (answered && result != MotorDriver::kWrongState)
    driver->SettleStop(plain);
  else if (resend)
    driver->OweStop(plain);
  holds.Release(driver);
}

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
    // The starts are read once the stop is numbered: one that went out before is followed.
    return holds.FirstTry(d, &plain, axis->GetStartsBegun(), d->StopResends(), &resend);
  });
  // From tries->Done on the axis may go: only the held driver is used.
  if (driver == nullptr)
    tries->Done(index, result);
  else
    AfterFirstTry(driver, axis, result, resend, plain, [&] { tries->Done(index, result); });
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
    const bool handed = platform::RunOnSpareThread([axis, i, pause, tries] {
      platform::SetCurrentThreadName("Stop " + axis->NameCopy());
      StopAxis(axis, i, pause, tries);
    });
    // No thread to be had: this one is stopped from here, re-sends and all.
    if (!handed) StopAxis(axis, i, pause, tries);
  }
  return tries->Wait();
}

int StopDriver(Axis& axis, MotorDriver* driver, bool plain) {
  if (driver == nullptr) return MotorDriver::kWrongState;
  DriverHolds& holds = DriverHolds::Instance();
  holds.Hold(driver);
  bool resend = false;
  // Also at the manipulator's end, once its drivers are abandoned: the run's stop is the last
  // thing it sends, and its controller may be driving for the run.
  const int result = holds.FirstTry(driver, &plain, axis.GetStartsBegun(), driver->StopResends(), &resend, true);
  // The axis reads no communication only while this is its driver (a run ending because its driver
  // is being replaced stops the old one).
  AfterFirstTry(driver, axis.GetMotorDriver() == driver ? &axis : nullptr, result, resend, plain, [] {});
  return result;
}

bool PayOwed(Axis& axis, MotorDriver* driver) {
  bool plain = false;
  if (driver == nullptr || !driver->IsStopOwed(&plain)) return true;
  DriverHolds& holds = DriverHolds::Instance();
  const unsigned starts = axis.GetStartsBegun();
  holds.Hold(driver);
  bool sent = plain;
  const int result = holds.PayOwed(driver, plain, starts, &sent);
  holds.Release(driver);
  if (Answered(result)) driver->SettleStop(sent);
  if (!driver->IsStopOwed(nullptr)) return true;
  axis.NoteStopUnanswered();
  return false;
}

void Abandon(MotorDriver* driver) {
  if (driver != nullptr) DriverHolds::Instance().Abandon(driver);
}

void Forget(MotorDriver* driver) {
  if (driver != nullptr) DriverHolds::Instance().Forget(driver);
}

}  // namespace StopTogether
