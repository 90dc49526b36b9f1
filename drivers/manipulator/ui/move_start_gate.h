#pragma once
// One start of motion at a time, off the GUI thread. The main window's Start and the move panels'
// Move go through the gate of their panel framework: the start (which waits for the controllers to
// be in step and talks to each of them, many seconds when one does not answer) runs on a thread of
// its own while the windows go on being served, and a click while it is under way starts nothing.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class MoveStartGate {
 public:
  // How long the owner's end waits for a start under way: as long as a host's end waits for its
  // axes to confirm their stop.
  static constexpr std::chrono::seconds kFinishLimit{3};

  struct State;
  // What Finish leaves of a start it stopped waiting for; empty (false) when no start is left.
  class Leftover {
   public:
    Leftover() = default;
    explicit operator bool() const { return state_ != nullptr; }
    // Runs last on the start's own thread once the start has returned (at once, here, when it
    // already has): for letting go of what the start still uses.
    void ThenRun(std::function<void()> last);

   private:
    friend class MoveStartGate;
    explicit Leftover(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  MoveStartGate();
  // Finishes (see Finish); a start still under way after that goes on without the gate.
  ~MoveStartGate();
  MoveStartGate(const MoveStartGate&) = delete;
  MoveStartGate& operator=(const MoveStartGate&) = delete;

  // On the GUI thread: runs start on a thread of its own, then done (may be empty) on the GUI
  // thread. False, and nothing run, while another start is under way.
  bool Start(std::function<void()> start, std::function<void()> done);
  // A start is under way (its done has not yet run).
  bool Busy() const;
  // For the owner's end: the gate starts nothing more, and the done of a start under way is
  // dropped. Waits, at most `limit`, until that start has returned, serving the GUI meanwhile when
  // called on it; meanwhile every dialog is answered as closed (platform::EndingScope: a start may
  // sit in a move's confirmation). Empty when no start is left; else the start (held up by a
  // controller that does not answer) goes on, and the owner hands it what it uses through the
  // leftover.
  Leftover Finish(std::chrono::milliseconds limit = kFinishLimit);
  // Told on the GUI thread: true as a start begins, false once its done has run.
  void SetOnBusy(std::function<void(bool busy)> onBusy);

 private:
  std::shared_ptr<State> state_;  // shared with the start's thread and its posted done
  std::thread thread_;
};
