#include "drivers/manipulator/ui/move_start_gate.h"

#include <mutex>

#include "platform/dialog_service.h"
#include "platform/gui_thread.h"
#include "platform/threads.h"

struct MoveStartGate::State {
  std::atomic<bool> busy{false};
  std::atomic<bool> live{true};      // the gate's owner is still there
  std::function<void(bool)> onBusy;  // GUI thread only
  std::mutex mutex;                  // the two below
  bool started = false;              // the start's own work has returned
  std::function<void()> last;        // what the start's thread runs after it (Leftover::ThenRun)

  bool Started() {
    std::lock_guard<std::mutex> hold(mutex);
    return started;
  }
};

void MoveStartGate::Leftover::ThenRun(std::function<void()> last) {
  if (!state_ || !last) return;
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (!state_->started) {
      state_->last = std::move(last);
      return;
    }
  }
  last();
}

MoveStartGate::MoveStartGate() : state_(std::make_shared<State>()) {}

MoveStartGate::~MoveStartGate() { Finish(); }

void MoveStartGate::SetOnBusy(std::function<void(bool busy)> onBusy) { state_->onBusy = std::move(onBusy); }

bool MoveStartGate::Busy() const { return state_->busy.load(); }

bool MoveStartGate::Start(std::function<void()> start, std::function<void()> done) {
  if (!state_->live || state_->busy.load()) return false;
  if (thread_.joinable()) thread_.join();  // the last start's thread, past its work already
  state_->busy = true;
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->started = false;
  }
  if (state_->onBusy) state_->onBusy(true);
  thread_ = std::thread([state = state_, start = std::move(start), done = std::move(done)] {
    platform::SetCurrentThreadName("MoveStart");
    start();
    std::function<void()> last;
    {
      std::lock_guard<std::mutex> hold(state->mutex);
      state->started = true;
      last = std::move(state->last);
    }
    if (last) {
      last();  // the gate's owner has gone: nothing to tell
      return;
    }
    auto finish = [state, done] {
      if (!state->live) return;
      state->busy = false;
      if (done) done();
      if (state->onBusy) state->onBusy(false);
    };
    if (!platform::RunOnGui(finish)) state->busy = false;  // no GUI left to tell
  });
  return true;
}

MoveStartGate::Leftover MoveStartGate::Finish(std::chrono::milliseconds limit) {
  state_->live = false;
  if (thread_.joinable()) {
    // A start on its way asks its questions on the GUI thread, which this wait serves: they are
    // answered as closed (a box opened inside the wait would hold it for a person).
    platform::EndingScope ending;
    if (!platform::WaitServingEvents([this] { return state_->Started(); }, limit)) {
      thread_.detach();
      return Leftover(state_);
    }
    thread_.join();
  }
  state_->busy = false;
  return {};
}
