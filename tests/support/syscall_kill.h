#pragma once
// Kills a process at a chosen system call, for tests that kill a save at every point of it. The
// process is traced (ptrace) from its start; it marks where the watched part begins by stopping
// itself with SIGSTOP, and from there the system calls of the thread that stopped are counted. At
// the entry of call n the process gets SIGKILL, before that call does anything: every point
// between two calls of the watched part is one n. With n = 0 it runs to its end. The count may
// differ by a call or two from run to run (the heap grows when it must): a sweep goes on until
// the process ends before its point.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace syscall_kill {

struct Outcome {
  bool marked = false;  // the process reached its SIGSTOP
  bool killed = false;  // it was killed at the chosen call
  long calls = 0;       // calls begun after the mark (the last one not run when killed)
  int status = 0;       // as waitpid gives it
};

// Follows the traced child (which has stopped, or will, at its first trace stop) to its end.
inline Outcome Follow(pid_t child, long killAt) {
  Outcome outcome;
  bool entry = true;  // the next syscall stop is a call's entry
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return outcome;
  for (;;) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      outcome.status = status;
      return outcome;
    }
    int deliver = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      if (entry && ++outcome.calls == killAt) {
        outcome.killed = true;
        ::kill(child, SIGKILL);
      }
      entry = !entry;
    } else if (WSTOPSIG(status) == SIGSTOP && !outcome.marked) {
      outcome.marked = true;  // the mark: counting starts, the stop itself is not delivered
      ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    } else if (WSTOPSIG(status) != SIGTRAP) {
      deliver = WSTOPSIG(status);  // the process's own signals go on to it
    }
    if (!outcome.killed)
      ::ptrace(outcome.marked ? PTRACE_SYSCALL : PTRACE_CONT, child, nullptr,
               reinterpret_cast<void*>(static_cast<long>(deliver)));
    if (::waitpid(child, &status, 0) != child) return outcome;
  }
}

// Runs body in a child process that is traced from its start; body calls Mark() where the
// watched part begins. The child ends with _exit(0) after body.
inline Outcome Run(long killAt, const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    body();
    ::_exit(0);
  }
  return child < 0 ? Outcome{} : Follow(child, killAt);
}

// Where the watched part begins, in a process Run or the kill_at_syscall program started.
inline void Mark() { ::raise(SIGSTOP); }

}  // namespace syscall_kill
