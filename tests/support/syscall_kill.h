#pragma once
// Kills or holds a process at a chosen system call, for tests that kill a save at every point of
// it, or hold one save in the middle while another program saves. The process is traced (ptrace)
// from its start; it marks where the watched part begins by stopping itself with SIGSTOP, and from
// there the system calls of the thread that stopped are watched. At the entry of call n the
// process gets SIGKILL, before that call does anything: every point between two calls of the
// watched part is one n. With midWrite, a call n that writes writes only the first half of its
// bytes and the process is killed after it, as a kill lands in the middle of a long write (on
// x86-64; elsewhere such points are not made). Calls that touch no file and come a different number
// of times from run to run are not counted: the heap's, and far more a sanitizer's allocator's,
// memory mappings when it runs short, and random bytes; a kill there leaves the files as at the
// next counted call. A sweep goes on until the process ends before its point.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace syscall_kill {

using Arguments = unsigned long long[6];

struct Watch {
  long killAt = 0;        // SIGKILL at the entry of this call after the mark; 0: never
  bool midWrite = false;  // a write at killAt writes half its bytes, and the kill comes after it
  // Where to hold the process once (stopped, until held returns): asked at each call's entry
  // (exit false) and exit, with the call's number, its arguments and, at its exit, its result
  // (-errno on failure).
  std::function<bool(pid_t process, bool exit, long number, const Arguments& args, long result)> holdAt;
  std::function<void()> held;
};

struct Outcome {
  bool marked = false;  // the process reached its SIGSTOP
  bool killed = false;  // it was killed at the chosen call
  bool held = false;    // it was held where holdAt said
  bool halved = false;  // the call at killAt was a write, cut to half its bytes before the kill
  bool atWrite = false; // the call at killAt writes
  long calls = 0;       // counted calls begun after the mark (the last one not run when killed)
  int status = 0;       // as waitpid gives it
};

// Whether the call renames a file (whichever call the C library uses for rename()).
inline bool IsRename(long number) {
#ifdef SYS_rename
  if (number == SYS_rename) return true;
#endif
#ifdef SYS_renameat
  if (number == SYS_renameat) return true;
#endif
  return number == SYS_renameat2;
}

inline bool IsWrite(long number) { return number == SYS_write || number == SYS_pwrite64; }

// Whether the call, at its exit with that result, took a write lock of an open file description
// (F_OFD_SETLKW with F_WRLCK): the guard of a file being written in place.
inline bool TookWriteGuard(pid_t process, long number, const Arguments& args, long result) {
  if (number != SYS_fcntl || result != 0 || args[1] != F_OFD_SETLKW) return false;
  errno = 0;
  const long word = ::ptrace(PTRACE_PEEKDATA, process, reinterpret_cast<void*>(args[2]), nullptr);
  return errno == 0 && static_cast<short>(word & 0xFFFF) == F_WRLCK;  // (l_type comes first)
}

inline bool IsUncounted(long number) {
  return number == SYS_mmap || number == SYS_munmap || number == SYS_mremap || number == SYS_mprotect ||
         number == SYS_brk || number == SYS_madvise || number == SYS_getrandom;
}

// Cuts the write the child is entering to half its bytes; false when it is no write of two bytes
// or more (or this machine's registers are not known here).
inline bool HalveWrite(pid_t child, long number) {
#if defined(__x86_64__)
  if (!IsWrite(number)) return false;
  struct user_regs_struct regs {};
  if (::ptrace(PTRACE_GETREGS, child, nullptr, &regs) != 0 || regs.rdx < 2) return false;
  regs.rdx /= 2;  // the byte count
  return ::ptrace(PTRACE_SETREGS, child, nullptr, &regs) == 0;
#else
  (void)child;
  (void)number;
  return false;
#endif
}

// Follows the traced child (which has stopped, or will, at its first trace stop) to its end.
inline Outcome Follow(pid_t child, const Watch& watch) {
  Outcome outcome;
  long number = -1;  // the call under way
  Arguments args{};  // its arguments
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return outcome;
  for (;;) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      outcome.status = status;
      return outcome;
    }
    int deliver = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      struct __ptrace_syscall_info info {};
      ::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info);
      const bool exit = info.op == PTRACE_SYSCALL_INFO_EXIT;
      if (!exit) {
        number = static_cast<long>(info.entry.nr);
        for (int i = 0; i < 6; ++i) args[i] = info.entry.args[i];
      }
      const bool counted = !exit && !IsUncounted(number);
      const bool killNow = counted && (++outcome.calls == watch.killAt || outcome.halved);
      if (killNow && outcome.calls == watch.killAt) outcome.atWrite = IsWrite(number);
      if (killNow && outcome.calls == watch.killAt && watch.midWrite && HalveWrite(child, number)) {
        outcome.halved = true;  // killed at the next call's entry
      } else if (killNow) {
        outcome.killed = true;
        ::kill(child, SIGKILL);
      } else if (!outcome.held && watch.holdAt &&
                 watch.holdAt(child, exit, number, args, exit ? static_cast<long>(info.exit.rval) : 0)) {
        outcome.held = true;
        if (watch.held) watch.held();
      }
    } else if (WSTOPSIG(status) == SIGSTOP && !outcome.marked) {
      outcome.marked = true;  // the mark: watching starts, the stop itself is not delivered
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
inline Outcome Run(const Watch& watch, const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    body();
    ::_exit(0);
  }
  return child < 0 ? Outcome{} : Follow(child, watch);
}

// Where the watched part begins, in a process Run or the kill_at_syscall program started.
inline void Mark() { ::raise(SIGSTOP); }

}  // namespace syscall_kill
