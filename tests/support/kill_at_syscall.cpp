// Runs a program and kills it at one of its system calls (syscall_kill.h): the program marks where
// the watched part begins by stopping itself with SIGSTOP.
//   kill_at_syscall <n> <program> [arguments...]
// n > 0: SIGKILL at the entry of the n-th call after the mark; 0: the program runs to its end.
// Ends with one line on standard error, "kill_at_syscall: killed at <n>" or "kill_at_syscall:
// <calls> calls" (the calls after the mark), and the program's exit status (128 + its signal).
#include <cstdio>
#include <cstdlib>

#include "tests/support/syscall_kill.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <n> <program> [arguments...]\n", argv[0]);
    return 2;
  }
  const long killAt = std::atol(argv[1]);
  const pid_t child = ::fork();
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execv(argv[2], argv + 2);
    std::perror(argv[2]);
    ::_exit(127);
  }
  const syscall_kill::Outcome outcome = syscall_kill::Follow(child, killAt);
  if (outcome.killed) std::fprintf(stderr, "kill_at_syscall: killed at %ld\n", outcome.calls);
  else std::fprintf(stderr, "kill_at_syscall: %ld calls%s\n", outcome.calls, outcome.marked ? "" : " (no mark)");
  if (WIFSIGNALED(outcome.status)) return 128 + WTERMSIG(outcome.status);
  return WIFEXITED(outcome.status) ? WEXITSTATUS(outcome.status) : 1;
}
