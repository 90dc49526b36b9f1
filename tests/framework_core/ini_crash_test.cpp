// Crash safety of saving: a child process saves in a loop and is killed with SIGKILL at random
// moments; the file must always hold one complete generation, never a mixture or a stub.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "framework/tzminifile.h"
#include "ini_test_support.h"

namespace {

constexpr int kKeys = 400;

std::string Value(long generation, int key) {
  return std::to_string(generation) + "-" + std::to_string(key) + "-" + std::string(40 + key % 50, 'v');
}

// The exact bytes of one generation as the store writes them.
std::string Generation(long generation) {
  std::string text = "[Data]\r\ngen=" + std::to_string(generation) + "\r\n";
  for (int k = 0; k < kKeys; ++k) text += "key" + std::to_string(k) + "=" + Value(generation, k) + "\r\n";
  return text;
}

long GenerationOf(const std::string& bytes) {
  const std::string prefix = "[Data]\r\ngen=";
  if (bytes.compare(0, prefix.size(), prefix) != 0) return -1;
  long generation = -1;
  const char* begin = bytes.data() + prefix.size();
  std::from_chars(begin, bytes.data() + bytes.size(), generation);
  return generation;
}

// Saves one generation after another. After the first it tells the parent how long that one
// took (microseconds), so the parent can aim its kill anywhere in a cycle on any machine: where
// syncing a file is slow, nearly all of a cycle lies inside the save.
[[noreturn]] void SaveForever(const std::string& path, int readyFd) {
  bool announced = false;
  for (;;) {
    const auto started = std::chrono::steady_clock::now();
    {
      TZMIniFile ini(path);
      const long next = ini.ReadInteger("Data", "gen", -1000) + 1;
      ini.WriteInteger("Data", "gen", static_cast<int>(next));
      for (int k = 0; k < kKeys; ++k) ini.WriteString("Data", "key" + std::to_string(k), Value(next, k));
    }
    if (!announced) {
      const std::int64_t cycleUs =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
      if (::write(readyFd, &cycleUs, sizeof cycleUs) != static_cast<ssize_t>(sizeof cycleUs)) ::_exit(3);
      announced = true;
    }
  }
}

}  // namespace

TEST(IniFileCrash, KilledSaverLeavesOldOrNewFileWhole) {
  ini_test::ScratchDir dir;
  const std::string path = dir.File("crash.ini");
  ini_test::WriteBytes(path, Generation(0));
  std::mt19937 random(20261213);
  int interruptedSaves = 0;
  long lastGeneration = 0;

  // At least 200 kills; more (up to 2000) until one has landed inside a save. Each kill falls at
  // a random moment within one and a half of the child's measured save cycles.
  for (int round = 0; round < 200 || (interruptedSaves == 0 && round < 2000); ++round) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      SaveForever(path, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    std::int64_t cycleUs = 0;
    // The child has finished one save and is in its loop; kill it a random moment later.
    const ssize_t got = ::read(pipeFds[0], &cycleUs, sizeof cycleUs);
    ::close(pipeFds[0]);
    const std::int64_t spanUs = std::clamp<std::int64_t>(cycleUs * 3 / 2, 1000, 2'000'000);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(0, spanUs)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof cycleUs)) << "the saver died before its first save, status " << status;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // A save killed in the middle leaves its temporary file; the next save sweeps it away.
    int temporaries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      if (entry.path().filename().string().rfind("crash.ini.saving.", 0) == 0) ++temporaries;
    ASSERT_LE(temporaries, 1) << "round " << round << ": dead saves' temporary files were not swept away";
    if (temporaries > 0) ++interruptedSaves;
    const std::string bytes = ini_test::ReadBytes(path);
    const long generation = GenerationOf(bytes);
    ASSERT_GT(generation, lastGeneration) << "round " << round;
    ASSERT_EQ(bytes, Generation(generation)) << "round " << round << ": not one complete generation";
    lastGeneration = generation;
  }
  // The kills must really have landed inside saves, or the test proves nothing.
  EXPECT_GT(interruptedSaves, 0);
  RecordProperty("interrupted_saves", interruptedSaves);
}
