// Runs a program and kills it at one of its system calls, or holds it at one (syscall_kill.h): the
// program marks where the watched part begins by stopping itself with SIGSTOP.
//   kill_at_syscall <n>[h] <program> [arguments...]
//     n > 0: SIGKILL at the entry of the n-th call after the mark; 0: the program runs to its end.
//     nh: when call n writes, it writes half its bytes and the kill comes after it.
//   kill_at_syscall hold-at-rename|hold-at-busy-lock|hold-at-write-guard <program> [arguments...]
//     holds the program at its first rename after the mark (before it), where a lock it asks for
//     without waiting is held by another (after that call), or once it has taken the write guard of
//     a file it writes in place (after that call), saying "kill_at_syscall: held" on standard
//     error, until a line comes on standard input.
// Ends with one line on standard error, "kill_at_syscall: killed at <n>" (" (a write)" when call n
// writes), "kill_at_syscall: killed in the middle of <n>" or "kill_at_syscall: <calls> calls" (the calls after the mark), and the
// program's exit status (128 + its signal).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tests/support/syscall_kill.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s <n>[h]|hold-at-rename|hold-at-busy-lock|hold-at-write-guard <program> [arguments...]\n",
                 argv[0]);
    return 2;
  }
  syscall_kill::Watch watch;
  if (std::strcmp(argv[1], "hold-at-rename") == 0) {
    watch.holdAt = [](pid_t, bool exit, long number, const syscall_kill::Arguments&, long) {
      return !exit && syscall_kill::IsRename(number);
    };
  } else if (std::strcmp(argv[1], "hold-at-busy-lock") == 0) {
    watch.holdAt = [](pid_t, bool exit, long number, const syscall_kill::Arguments&, long result) {
      return exit && number == SYS_flock && result == -EWOULDBLOCK;
    };
  } else if (std::strcmp(argv[1], "hold-at-write-guard") == 0) {
    watch.holdAt = [](pid_t process, bool exit, long number, const syscall_kill::Arguments& args, long result) {
      return exit && syscall_kill::TookWriteGuard(process, number, args, result);
    };
  } else {
    char* end = nullptr;
    watch.killAt = std::strtol(argv[1], &end, 10);
    watch.midWrite = *end == 'h';
  }
  watch.held = [] {
    std::fprintf(stderr, "kill_at_syscall: held\n");
    std::fflush(stderr);
    std::string line;
    std::getline(std::cin, line);
  };
  const pid_t child = ::fork();
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execv(argv[2], argv + 2);
    std::perror(argv[2]);
    ::_exit(127);
  }
  const syscall_kill::Outcome outcome = syscall_kill::Follow(child, watch);
  if (outcome.killed && outcome.halved)
    std::fprintf(stderr, "kill_at_syscall: killed in the middle of %ld\n", outcome.calls - 1);
  else if (outcome.killed)
    std::fprintf(stderr, "kill_at_syscall: killed at %ld%s\n", outcome.calls, outcome.atWrite ? " (a write)" : "");
  else std::fprintf(stderr, "kill_at_syscall: %ld calls%s\n", outcome.calls, outcome.marked ? "" : " (no mark)");
  if (WIFSIGNALED(outcome.status)) return 128 + WTERMSIG(outcome.status);
  return WIFEXITED(outcome.status) ? WEXITSTATUS(outcome.status) : 1;
}
