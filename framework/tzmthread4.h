#pragma once
// A framework object that owns one worker thread and runs the derived class's work in cycles:
// BeforeRun once, then Run again and again at a fixed rate, then AfterRun. Other threads steer
// it only through events: resume, suspend between two runs, stop (with AfterRun), break
// (without), terminate (end the thread).
//
// Construct suspended and Resume once the object is complete: a thread constructed running
// may start its cycle before a derived constructor has finished.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/tzmobject.h"
#include "platform/event.h"

class TZMThread4 : public TZMObject {
 public:
  // State codes of FGetStatus.
  enum : int {
    StatusRunning = 1,
    StatusSuspending = 5,
    StatusSuspended = 6,
    StatusStopping = 8,
    StatusStopped = 9,
    StatusBreaking = 10,
    StatusTerminating = 13,
    StatusTerminated = 14,
  };

  TZMThread4();
  explicit TZMThread4(bool suspended);
  ~TZMThread4() override;

  // ---- virtual operations behind those of TZMObject, in this order ----
  virtual void BeforeRun();
  virtual void Run() = 0;
  virtual void AfterRun();
  virtual void Resume();
  virtual void ResumeWait();
  virtual void Suspend();
  virtual void Stop();
  virtual void Break();
  virtual void Terminate();
  virtual void ForceTerminate();

  // Resumes a suspended or stopped thread; waits up to ms for it to be resumable.
  void FResume(uint32_t ms);

  bool FGetRunning();
  bool FIsRunning() { return FGetRunning(); }
  bool FGetSuspending();
  bool FIsSuspending() { return FGetSuspending(); }
  bool FGetSuspended();
  bool FGetStopping();
  bool FGetStopped();
  bool FGetBreaking();
  bool FGetTerminating();
  bool FGetTerminated();
  // The first state that holds, as a code above; 0 in a transient between two states.
  int FGetStatus();

  // Stored and returned; no thread priority is changed.
  int FGetPriority() { return priority_.load(); }
  void FSetPriority(int priority) { priority_.store(priority); }
  int32_t FGetLoopDelay() { return loopDelay_.load(); }
  void FSetLoopDelay(int32_t ms);
  int32_t FGetRepeatTime() { return repeatTime_.load(); }
  void FSetRepeatTime(int32_t ms);
  int32_t FGetSynchroDelay() { return synchroDelay_.load(); }
  void FSetSynchroDelay(int32_t ms) { synchroDelay_.store(ms < 0 ? -1 : ms); }
  int32_t FGetTerminateDelay() { return terminateDelay_.load(); }
  void FSetTerminateDelay(int32_t ms) { terminateDelay_.store(ms < 0 ? -1 : ms); }
  int32_t FGetDeleteDelay() { return deleteDelay_.load(); }
  void FSetDeleteDelay(int32_t ms) { deleteDelay_.store(ms < 0 ? -1 : ms); }
  int32_t FGetRunCount() { return runCount_.load(); }
  void FSetRunCount(int32_t count) { runCount_.store(count); }
  int32_t FGetLoopCount() { return remainingRuns_.load(); }

  // WAIT_OBJECT_0 once the thread routine has ended, WAIT_TIMEOUT after ms (INFINITE waits).
  // On the GUI thread the wait keeps serving GUI events.
  uint32_t WaitFor(uint32_t ms);
  uint32_t WaitForRunFinished(uint32_t ms);
  uint32_t WaitForLoopFinished(uint32_t ms);
  void ResetRunFinished() { runFinished_.Reset(); }
  void ResetLoopFinished() { loopFinished_.Reset(); }

  // False when the worker thread could not be created: the object then stays stopped.
  bool FGetThreadCreated() const { return threadCreated_; }
  uint32_t FGetThreadId() const { return threadId_.load(); }

 private:
  void InitThread(bool suspended);
  static void* ThreadEntry(void* arg);
  void ThreadProc();
  bool CycleRequested();  // terminating, stopping or breaking
  void ZMSleep(int32_t period);
  void StartThread();  // lets a thread created suspended run; later calls do nothing
  uint32_t WaitEvent(platform::Event& event, uint32_t ms);
  void JoinOnce();

  std::atomic<int32_t> synchroDelay_{-1};
  platform::Event initialised_{true, false};
  std::atomic<uint32_t> threadId_{0};
  pthread_t thread_{};
  bool threadCreated_ = false;
  std::atomic<bool> joinClaimed_{false};  // the one join of the worker has been taken on
  std::mutex endMutex_;  // a resume's state change and the worker's end never interleave
  platform::Event breaking_{true, false};
  platform::Event stopped_{true, false};
  platform::Event stopping_{true, false};
  platform::Event suspended_{true, false};
  platform::Event suspending_{true, false};
  platform::Event running_{true, false};
  platform::Event terminated_{true, false};
  platform::Event terminating_{true, false};
  platform::Event runFinished_{false, false};
  platform::Event loopFinished_{false, false};
  platform::Event started_{true, false};  // opened by the first resume
  platform::Event reanchored_{false, false};  // FSetRepeatTime moved the pacing anchor
  std::atomic<int32_t> remainingRuns_{0};
  std::atomic<uint32_t> pacingBase_{0};
  std::atomic<int32_t> pacingCount_{0};
  std::atomic<int32_t> loopDelay_{0};
  std::atomic<int32_t> repeatTime_{0};
  std::atomic<int32_t> terminateDelay_{-1};
  std::atomic<int32_t> deleteDelay_{10000};
  std::atomic<int32_t> runCount_{-1};
  std::atomic<int> priority_{0};
  std::vector<platform::Event*> resumeSet_;
  std::vector<platform::Event*> workSet_;
  std::vector<platform::Event*> pacingWakers_;  // what ends a pause between two runs early
};
