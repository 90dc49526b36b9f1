// A manipulator of six QSD axes on one simulated line, idle: how often each axis polls its
// controller and what a poll costs in CPU, next to the bare write and read of the same frames on
// the same pseudo-terminal in the same run. The simulator answers from a thread of this process,
// so both figures include its share.
//
// ORVEX_BENCH_IDLE_SECONDS sets the idle time (30 by default).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/qsd.h"
#include "platform/dialog_service.h"
#include "sim/qsd/qsd_simulator.h"

namespace {

constexpr int kCom = 7;
const int kAxes = std::getenv("ORVEX_BENCH_AXES") ? std::atoi(std::getenv("ORVEX_BENCH_AXES")) : 6;

double CpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// CPU seconds of the simulator's thread, from the kernel's per-thread accounting.
double SimulatorCpuSeconds() {
  double total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::ifstream(task.path() / "comm") >> name;
    if (name != "qsd-sim") continue;
    uint64_t ns = 0;
    std::ifstream(task.path() / "schedstat") >> ns;
    total += ns * 1e-9;
  }
  return total;
}

std::string Configuration() {
  std::string text = "[Manipulator]\nAxesCount=" + std::to_string(kAxes) + "\n";
  for (int i = 0; i < kAxes; ++i) {
    text += "[Axis" + std::to_string(i) + "]\nName=A" + std::to_string(i) +
            "\nMotorDriverType=0\nAxisPortNo=7\nMotorLogicalGroup=1\nMotorDeviceAddress=" + std::to_string(i + 1) +
            "\nGear=1\nMotorStepsPerRev=400\nVelocity=5\nMinVelocity=0.1\nMaxVelocity=10\nMinPosition=-100\n"
            "MaxPosition=100\nEnableControlRange=0\nProtocolTimeOut=250\n";
  }
  return text;
}

// One request and its whole reply on the raw line.
bool Exchange(int fd, const uint8_t* frame, size_t length, size_t replyLength) {
  if (::write(fd, frame, length) != static_cast<ssize_t>(length)) return false;
  uint8_t reply[32];
  size_t got = 0;
  while (got < replyLength) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 1000) <= 0) return false;
    const ssize_t n = ::read(fd, reply + got, replyLength - got);
    if (n > 0) got += static_cast<size_t>(n);
  }
  return true;
}

// The frames of one poll: the status with both counters, then the locked limit switches.
bool RawPoll(int fd) {
  static const uint8_t status[12] = {0xAA, 0x04, 0x01, 0x53, 0x01, 0x01, 0x53, 0xFF, 0xFF, 0xFF, 0xFF, 0xA9};
  static const uint8_t locked[12] = {0xAA, 0x04, 0x01, 0x53, 0x01, 0x01, 0x6C, 0x00, 0x00, 0x00, 0x00, 0xC6};
  return Exchange(fd, status, sizeof status, 20) && Exchange(fd, locked, sizeof locked, 12);
}

void BM_IdleManipulatorPolls(benchmark::State& state) {
  const char* env = std::getenv("ORVEX_BENCH_IDLE_SECONDS");
  const int seconds = env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : 30;
  char pattern[] = "/tmp/orvex-idle-bench-XXXXXX";
  if (!::mkdtemp(pattern)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path dir = pattern;
  ::setenv("ORVEX_COM_DIR", dir.c_str(), 1);
  platform::ScriptedDialogs dialogs;  // nothing is shown during a benchmark
  QSD::RegisterDriver();
  Manipulator::SetConfigIniFolder(dir.string());
  qsdsim::QsdSimulator sim({dir.string(), kCom});
  for (int i = 1; i <= kAxes; ++i) sim.AddController(i, 1);
  sim.Start();

  for (auto _ : state) {
    // The bare line: the frames of one poll written and read back as fast as they go.
    const int fd = ::open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    const int rawPolls = 20000;
    const double rawCpuStart = CpuSeconds(), rawSimStart = SimulatorCpuSeconds();
    bool ok = fd >= 0;
    for (int i = 0; i < rawPolls && ok; ++i) ok = RawPoll(fd);
    const double rawCpu = CpuSeconds() - rawCpuStart;
    const double rawSim = SimulatorCpuSeconds() - rawSimStart;
    ::close(fd);
    if (!ok) {
      state.SkipWithError("the raw line did not answer");
      break;
    }

    // The manipulator, loaded and left alone.
    const std::string path = (dir / "idle.zcf").string();
    std::ofstream(path) << Configuration();
    auto m = std::make_unique<Manipulator>();
    m->Zelmar::Thread::Start();
    if (m->LoadConfiguration(path) != 0) {
      state.SkipWithError("the configuration did not load");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // every axis answered and took its parameters
    const uint64_t framesStart = sim.FramesReceived();
    const double cpuStart = CpuSeconds(), simStart = SimulatorCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = CpuSeconds() - cpuStart;
    const double simCpu = SimulatorCpuSeconds() - simStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double polls = static_cast<double>(sim.FramesReceived() - framesStart) / 2.0;  // 'S' and 'l'
    m.reset();

    const double cpuPerPoll = cpu / polls * 1e6;
    const double rawPerPoll = rawCpu / rawPolls * 1e6;
    state.counters["polls_per_s_per_axis"] = polls / wall / kAxes;
    state.counters["cpu_us_per_poll"] = cpuPerPoll;
    state.counters["raw_cpu_us_per_poll_frames"] = rawPerPoll;
    state.counters["raw_cpu_us_per_exchange"] = rawPerPoll / 2.0;
    state.counters["poll_over_raw"] = cpuPerPoll / rawPerPoll;
    // The host's side alone, the simulator's thread left out of both.
    const double hostPerPoll = (cpu - simCpu) / polls * 1e6, rawHostPerPoll = (rawCpu - rawSim) / rawPolls * 1e6;
    state.counters["host_cpu_us_per_poll"] = hostPerPoll;
    state.counters["raw_host_cpu_us_per_poll_frames"] = rawHostPerPoll;
    state.counters["host_poll_over_raw"] = hostPerPoll / rawHostPerPoll;
    state.counters["cpu_share_of_a_core"] = cpu / wall;
  }
  sim.Stop();
  Manipulator::SetConfigIniFolder("");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_IdleManipulatorPolls)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
