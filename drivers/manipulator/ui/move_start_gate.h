#pragma once
// One start of motion at a time, off the GUI thread. The main window's Start and the move panels'
// Move go through the gate of their panel framework: the start (which waits for the controllers to
// be in step and talks to each of them, many seconds when one does not answer) runs on a thread of
// its own while the windows go on being served, and a click while it is under way starts nothing.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class MoveStartGate {
 public:
  MoveStartGate();
  // Waits for a start under way (see Finish).
  ~MoveStartGate();
  MoveStartGate(const MoveStartGate&) = delete;
  MoveStartGate& operator=(const MoveStartGate&) = delete;

  // On the GUI thread: runs start on a thread of its own, then done (may be empty) on the GUI
  // thread. False, and nothing run, while another start is under way.
  bool Start(std::function<void()> start, std::function<void()> done);
  // A start is under way (its done has not yet run).
  bool Busy() const;
  // Waits until no start is under way, serving the GUI meanwhile when called on it (a start may
  // ask the user); the done of that start is dropped, and the gate starts nothing more. For the
  // owner's end.
  void Finish();
  // Told on the GUI thread: true as a start begins, false once its done has run.
  void SetOnBusy(std::function<void(bool busy)> onBusy);

 private:
  struct State;
  std::shared_ptr<State> state_;  // shared with the start's thread and its posted done
  std::thread thread_;
};
