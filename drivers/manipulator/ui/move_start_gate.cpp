#include "drivers/manipulator/ui/move_start_gate.h"

#include <chrono>

#include "platform/gui_thread.h"
#include "platform/threads.h"

struct MoveStartGate::State {
  std::atomic<bool> busy{false};
  std::atomic<bool> started{false};  // the start's own work has returned
  std::atomic<bool> live{true};      // the gate's owner is still there
  std::function<void(bool)> onBusy;  // GUI thread only
};

MoveStartGate::MoveStartGate() : state_(std::make_shared<State>()) {}

MoveStartGate::~MoveStartGate() { Finish(); }

void MoveStartGate::SetOnBusy(std::function<void(bool busy)> onBusy) { state_->onBusy = std::move(onBusy); }

bool MoveStartGate::Busy() const { return state_->busy.load(); }

bool MoveStartGate::Start(std::function<void()> start, std::function<void()> done) {
  if (!state_->live || state_->busy.load()) return false;
  if (thread_.joinable()) thread_.join();  // the last start's thread, past its work already
  state_->busy = true;
  state_->started = false;
  if (state_->onBusy) state_->onBusy(true);
  thread_ = std::thread([state = state_, start = std::move(start), done = std::move(done)] {
    platform::SetCurrentThreadName("MoveStart");
    start();
    state->started = true;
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

void MoveStartGate::Finish() {
  state_->live = false;
  if (thread_.joinable()) {
    // A start on its way asks its questions on the GUI thread: the wait serves it.
    while (!platform::WaitServingEvents([this] { return state_->started.load(); }, std::chrono::seconds(1))) {
    }
    thread_.join();
  }
  state_->busy = false;
}
