#pragma once
// A worker object that calls its Poll step over and over on a thread of its own.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "drivers/manipulator/core/kernel/zelmar_object.h"
#include "platform/event.h"

namespace Zelmar {

class Thread : public Object {
 public:
  static constexpr int kRunning = 1;
  static constexpr int kStopRequested = 2;

  explicit Thread(Object* base = nullptr);
  // Joins a thread that is leaving. Classes that override Poll stop their thread in their own
  // destructor first, while their members still exist.
  ~Thread() override;

  // Starts the worker unless it is running; always leaves the status exactly "running", which also
  // withdraws a pending stop. Waits first for a previous worker that is still leaving. False when
  // no thread could be created: the object then stays stopped.
  bool Start();
  // Asks the worker to end after its current step and cuts a rest in progress short; does not
  // wait.
  void Stop();
  // Returns once the worker has ended (at once when called from the worker itself).
  void WaitFor(int sleepMs);

  bool IsRunning();
  int GetStatus();
  void SetStatus(int status);
  int GetPeriod();

 protected:
  // One step of the worker; every override paces itself with Rest since the loop does not.
  virtual void Poll() = 0;
  // Sleeps ms milliseconds of the clock, or until the clock reaches dueMs, unless a stop request
  // ends the rest first: the thread is not woken in between. False when a stop ended it.
  bool Rest(int ms);
  bool RestUntil(uint64_t dueMs);
  bool IsStopRequested();
  bool OnWorkerThread() const;

 private:
  void ThreadProc();
  int ElapsedMs();
  void SleepRest(int ms);
  void JoinLeaving();

  std::thread thread_;
  std::atomic<std::thread::id> workerId_{};
  int period_ = 0;
  int status_ = 0;
  int64_t lastCounter_ = 0;
  std::mutex statusMutex_;
  std::condition_variable statusChanged_;
  platform::Event stopRequested_{true, false};  // set with the stop bit, so that a rest ends
  std::vector<platform::Event*> restWakers_{&stopRequested_};
};

}  // namespace Zelmar
