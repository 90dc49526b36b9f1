#pragma once
// The end of the user's session (SIGTERM, SIGINT, SIGHUP) as a close request on the GUI thread.
// The signal handler only writes the signal's number into a pipe; a socket notifier on the GUI
// thread reads it there, so no Qt call ever runs inside a signal handler.
#include <functional>
#include <memory>

class QSocketNotifier;

class SessionEndWatch {
 public:
  // Installs the handlers at once: a signal that arrives before Listen waits in the pipe.
  SessionEndWatch();
  // Restores the handlers that were there before.
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

  // From now on each signal calls onEnd with its number, on the GUI thread while events are
  // served (the Qt application must exist).
  void Listen(std::function<void(int signal)> onEnd);
  // Whether the handlers are in place (a pipe could be made).
  bool Installed() const;
  // Whether a signal has come since the handlers were installed, even while no events are served
  // (the start-up asks between two modules).
  static bool Signalled();

 private:
  void Drain();

  std::function<void(int)> onEnd_;
  std::unique_ptr<QSocketNotifier> notifier_;
};
