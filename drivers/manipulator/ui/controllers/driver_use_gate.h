#pragma once
// A window's uses of a driver or an axis on the GUI thread, against their end on any thread. A
// use begins only while the window is attached, and holds the gate until it ends; Detach waits
// for the use under way and refuses every later one. A use may begin inside another (a fill
// calls its base's fill) on the same thread.
#include <atomic>
#include <mutex>

class DriverUseGate {
 public:
  class Use {
   public:
    explicit Use(DriverUseGate& gate) : hold_(gate.mutex_), attached_(!gate.detached_) {}
    explicit operator bool() const { return attached_; }

   private:
    std::unique_lock<std::recursive_mutex> hold_;
    bool attached_;
  };

  // A use: false (and nothing to do) once detached.
  Use Begin() { return Use(*this); }
  // Waits for the use under way, if any; no use begins after it. The caller holds no lock that
  // the use under way may wait for.
  void Detach() {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    detached_ = true;
  }
  bool Detached() const { return detached_; }

 private:
  std::recursive_mutex mutex_;
  std::atomic<bool> detached_{false};
};
