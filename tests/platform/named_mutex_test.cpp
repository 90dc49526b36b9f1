// Named mutexes between holders in one process and across processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/named_mutex.h"

using namespace platform;

namespace {

// The process id keeps simultaneous runs of these tests from competing for the same mutex.
std::string UniqueName(const char* what) { return std::string("Manip-C:test-") + what + "-" + std::to_string(getpid()); }

// A child process that takes the mutex, reports, and holds it until told to end (or is killed).
struct ChildHolder {
  pid_t pid = -1;
  int toChild = -1;

  // Returns only after the child has reported its state, so the caller can count on the mutex
  // being taken. One pipe carries that report up; the other keeps the child waiting.
  explicit ChildHolder(const std::string& name) {
    int up[2], down[2];
    EXPECT_EQ(pipe(up), 0);
    EXPECT_EQ(pipe(down), 0);
    pid = fork();
    if (pid == 0) {
      close(up[0]);
      // Without this the child would itself hold the write end open, and its read below would
      // never see the end of the pipe.
      close(down[1]);
      NamedMutex m(name);
      char state = m.Held() ? 'H' : 'X';
      if (write(up[1], &state, 1) != 1) _exit(2);
      char c;
      if (read(down[0], &c, 1) < 0) _exit(3);
      // _exit runs no destructors, so the mutex is freed by the end of the process and not by
      // NamedMutex.
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    toChild = down[1];
    char state = 0;
    // The parent has closed its own write end, so a child that dies early makes this read return 0
    // and not hang.
    EXPECT_EQ(read(up[0], &state, 1), 1);
    EXPECT_EQ(state, 'H');
    close(up[0]);
  }
  // A normal end closes the pipe, which wakes the child's read. For a kill the pipe stays open
  // until the child is reaped, so only the signal can have ended it. Waiting also ensures the
  // child is gone before the caller tries the mutex.
  void End(bool kill) {
    if (kill) ::kill(pid, SIGKILL);
    else close(toChild);
    int status = 0;
    waitpid(pid, &status, 0);
    if (kill) close(toChild);
  }
};

}  // namespace

TEST(NamedMutex, SecondHolderInTheSameProcessFindsItAndCloseReleases) {
  const std::string name = UniqueName("same");
  {
    NamedMutex first(name);
    ASSERT_TRUE(first.Held()) << first.Error();
    EXPECT_FALSE(first.AlreadyExists());
    EXPECT_TRUE(NamedMutex::Exists(name));
    NamedMutex second(name);
    EXPECT_TRUE(second.AlreadyExists());
    EXPECT_FALSE(second.Held());
    // Finding the mutex taken is a normal result and leaves no error text.
    EXPECT_TRUE(second.Error().empty());
    first.Close();
    // The second object is still alive here, yet it does not keep the name in existence, since it
    // never held the mutex.
    EXPECT_FALSE(NamedMutex::Exists(name));
    NamedMutex third(name);
    EXPECT_TRUE(third.Held());
    EXPECT_FALSE(NamedMutex::Exists(name + "x"));
  }
  EXPECT_FALSE(NamedMutex::Exists(name));  // released by the destructor
  unlink(NamedMutex::LockFilePath(name).c_str());
  unlink(NamedMutex::LockFilePath(name + "x").c_str());
}

TEST(NamedMutex, HeldByAnotherProcessUntilItEndsOrIsKilled) {
  const std::string name = UniqueName("fork");
  for (bool kill : {false, true}) {
    ChildHolder child(name);
    {
      NamedMutex mine(name);
      EXPECT_TRUE(mine.AlreadyExists());
      EXPECT_FALSE(mine.Held());
    }
    child.End(kill);
    NamedMutex after(name);
    EXPECT_TRUE(after.Held()) << "kill=" << kill;
  }
  unlink(NamedMutex::LockFilePath(name).c_str());
}

TEST(NamedMutex, NamesNeverReachOtherPaths) {
  const std::string a = NamedMutex::LockFilePath("../../etc/passwd");
  const std::string b = NamedMutex::LockFilePath("Manip-C:ma.zcf");
  const std::string c = NamedMutex::LockFilePath("Manip-C:mb.zcf");
  EXPECT_NE(b, c);
  for (const std::string& p : {a, b, c}) {
    EXPECT_EQ(p.find("passwd"), std::string::npos);
    EXPECT_EQ(p.find(".."), std::string::npos);
    const std::string file = p.substr(p.rfind('/') + 1);
    EXPECT_EQ(file.rfind("orvex-", 0), 0u) << p;
    // The length does not depend on the mutex name. For user id 1000 it is 6 + 4 + 1 + 32 + 5 =
    // 48.
    EXPECT_EQ(file.size(), std::string("orvex-").size() + std::to_string(getuid()).size() + 1 + 32 + 5) << p;
  }
  NamedMutex odd("a/b\\c\n..");
  EXPECT_TRUE(odd.Held()) << odd.Error();
  odd.Close();
  unlink(NamedMutex::LockFilePath("a/b\\c\n..").c_str());
}

TEST(NamedMutex, UnusableDirectoryIsAnErrorNotAHolder) {
  const char* saved = getenv("XDG_RUNTIME_DIR");
  // Copied because the setenv below may invalidate the pointer from getenv.
  std::string savedValue = saved ? saved : "";
  char dir[] = "/tmp/orvex-nm-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  setenv("XDG_RUNTIME_DIR", dir, 1);
  EXPECT_EQ(NamedMutex::LockFilePath("x").rfind(std::string(dir) + "/", 0), 0u);
  chmod(dir, 0500);
  // Root may write despite the directory's mode, so the failure can only be provoked as an
  // ordinary user.
  if (geteuid() != 0) {
    NamedMutex m(UniqueName("ro"));
    EXPECT_FALSE(m.Held());
    EXPECT_FALSE(m.AlreadyExists());
    EXPECT_NE(m.Error().find("Cannot open lock file"), std::string::npos) << m.Error();
  }
  chmod(dir, 0700);
  rmdir(dir);
  if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}
