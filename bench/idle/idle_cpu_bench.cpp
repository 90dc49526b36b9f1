// CPU used while nothing happens: a device whose worker polls once a second (with nothing to
// do, and with a transaction to an answering peer through Vorlet), and the shell Orvex with the
// heating driver polling its simulator over TCP. Each runs for ORVEX_IDLE_SECONDS (default 30)
// of real time; the counter cpu_percent is the share of one core it used.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "device/tzmabstractdevice.h"
#include "device/tzmcommdata.h"
#include "device/tzmserialprotocol2.h"
#include "frame_peer.h"
#include "vorlet_line.h"

// Runs idle workloads for a set time and reports the CPU they used as a percentage of one core.
// The in-process cases read the clock of a single thread, which keeps the peer and the main thread
// out of the figure, while the shell case sums the threads of child processes from /proc. Where a
// device or the shell is measured, it first gets a few seconds to settle; then CPU and wall time
// are sampled, the process sleeps, and both are sampled again. The environment declared here is
// handed on to the children.
extern char** environ;

namespace {

namespace fs = std::filesystem;

int IdleSeconds() {
  const char* text = std::getenv("ORVEX_IDLE_SECONDS");
  // Text without a leading number becomes 0 and falls back to 30 below, as do "0" and "-5"; "12s"
  // counts as 12.
  const int seconds = text ? std::atoi(text) : 30;
  return seconds > 0 ? seconds : 30;
}

// The CPU clock of one thread of this process, from its kernel id (as pthread_getcpuclockid
// makes it).
double ThreadCpuSeconds(uint32_t tid) {
  // Linux packs the inverted id above three low bits, here 4 for a thread rather than a process
  // and 2 for the scheduler's precise run time. Thread 100 gives -808 after the shift and -802
  // with the low bits set.
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
  timespec ts{};
  // The call fails once the thread has ended and the result is then 0, so a difference of two
  // readings means something only while the thread lives through both.
  if (clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Time on a CPU of every thread of a process, from /proc (nanoseconds, not clock ticks).
double ProcessCpuSeconds(pid_t pid) {
  double total = 0;
  std::error_code ec;
  // With the error code, a process that cannot be found gives an empty walk and a total of 0
  // instead of an exception. Only living threads are listed, so a thread that ends between two
  // samples takes its earlier time out of the later sum.
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ns = 0;
    // The first field of schedstat is the time spent running; the fields after it are not read.
    if (in >> ns) total += static_cast<double>(ns) / 1e9;
  }
  return total;
}

// Pointers rather than references, because a null protocol selects the case in which the worker
// wakes up and does nothing.
class PollingDevice : public TZMAbstractDevice {
 public:
  PollingDevice(TZMSerialProtocol2* protocol, TZMCommData* record) : protocol_(protocol), record_(record) {}
  ~PollingDevice() override {
    // The worker must be finished before this class's overrides and pointers go away, so the
    // destructor waits without a time limit.
    Terminate();
    WaitFor(0xFFFFFFFFu);
  }
  void ReadCycle() override {
    if (protocol_ == nullptr) return;
    TZMDataString data;
    protocol_->SendCommand(record_, 0x10, &data);
  }
  void SendPendingRequests() override {}
  void FirstRunInit() override {
    WriteScope hold(this);
    FirstRun = false;
  }
  uint64_t GetStatusWord() override { return 0; }

 private:
  TZMSerialProtocol2* protocol_;
  TZMCommData* record_;
};

// Switches the device on, lets it poll once a second, and reports its worker's CPU share.
void MeasureDevice(benchmark::State& state, PollingDevice& device) {
  device.FSetRepeatTime(1000);
  auto* ce = dynamic_cast<TZMSlot1<bool>*>(device.GetContainedObjectList()->Get(0));
  ce->Push(true);
  ce->Fire();
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the first runs, connecting
  // Taken once the device is switched on and has settled, so the id belongs to the running worker
  // and the first cycles stay out of the figure.
  const uint32_t tid = device.FGetThreadId();
  const double cpuBefore = ThreadCpuSeconds(tid);
  const auto wallBefore = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(IdleSeconds()));
  // Read before the device is switched off, so the cost of switching off is not counted. For
  // scale, 0.015 s of CPU over 30 s of wall time gives 0.05 percent.
  const double cpu = ThreadCpuSeconds(tid) - cpuBefore;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  ce->Push(false);
  ce->Fire();
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
}

// The floor on this machine: a thread that does nothing but sleep a second at a time. What the
// kernel (and a hypervisor) spends on one timed sleep and wake-up is the least a once-a-second
// poll can cost.
void FloorOneWakePerSecond(benchmark::State& state) {
  for (auto _ : state) {
    double cpu = 0;
    // Both clock readings happen inside the thread, because CLOCK_THREAD_CPUTIME_ID means the
    // calling thread.
    std::thread sleeper([&cpu] {
      std::mutex mutex;
      std::condition_variable never;
      std::unique_lock<std::mutex> hold(mutex);
      timespec before{}, after{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
      // Nobody notifies this condition variable, so each wait normally runs into its one-second
      // time-out.
      for (int i = 0; i < IdleSeconds(); ++i) never.wait_for(hold, std::chrono::seconds(1));
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
      cpu = static_cast<double>(after.tv_sec - before.tv_sec) + static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e9;
    });
    // The join makes the thread's write to cpu visible here before it is used.
    sleeper.join();
    state.counters["cpu_percent"] = 100.0 * cpu / IdleSeconds();
  }
}
BENCHMARK(FloorOneWakePerSecond)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void IdleDeviceNothingToDo(benchmark::State& state) {
  for (auto _ : state) {
    PollingDevice device(nullptr, nullptr);
    MeasureDevice(state, device);
  }
}
BENCHMARK(IdleDeviceNothingToDo)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void IdleDevicePollingAnsweringPeer(benchmark::State& state) {
  sim::FramePeer peer;
  if (!peer.StartPty()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  VorletLine line(peer.SlavePath(), 8);
  if (!line.Ok()) {
    state.SkipWithError("Vorlet.so not loaded");
    return;
  }
  for (auto _ : state) {
    // Declared after the peer and the line, so it is destroyed first and its worker stops while
    // both still exist.
    PollingDevice device(&line.protocol, &line.record);
    // Counted from before the device is switched on, so "requests" also includes the two settling
    // seconds that cpu_percent leaves out.
    const size_t before = peer.RequestCount();
    MeasureDevice(state, device);
    state.counters["requests"] = static_cast<double>(peer.RequestCount() - before);
  }
}
BENCHMARK(IdleDevicePollingAnsweringPeer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

uint16_t FreeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port stays 0 in the address, which asks the kernel to choose a free one; getsockname then
  // tells which. A failure of either call returns 0.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& dir, int stdinFd,
            const std::vector<std::string>& extraEnv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A negative descriptor leaves the child with the parent's standard input.
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, (dir + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // The extra variables come first because a lookup normally stops at the first match, so they win
  // over inherited ones of the same name.
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::vector<char*> envp, args;
  // The pointers are taken only after the vector is complete, since a later push_back could move
  // the strings. The vectors must also outlive the spawn call.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = argv;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Stop(pid_t pid) {
  // Spawn returns -1 on failure, and kill with -1 would signal every process this user may signal;
  // 0 would mean the own process group.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// The shell from a scratch folder holding links to the run directory and its own Orvex.ini.
void IdleShellWithHeatingDriver(benchmark::State& state) {
  const fs::path run = ORVEX_RUN_DIR;
  if (!fs::exists(run / "Orvex") || !fs::exists(run / "KTH9.so") || !fs::exists(run / "kth9_sim")) {
    state.SkipWithError("Orvex, KTH9.so or kth9_sim not built");
    return;
  }
  char pattern[] = "/tmp/orvex-idle-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  const fs::path dir = pattern;
  // Links let the shell find its modules next to an Orvex.ini of its own, without writing into the
  // run directory.
  for (const char* name : {"dll", "DeviceStatus", "KTH9.so"}) fs::create_symlink(run / name, dir / name);
  const uint16_t port = FreeTcpPort();
  {
    // The enclosing block closes the stream, so the settings are on file before the shell starts.
    // The relative module path works because Spawn makes this folder the child's working
    // directory.
    std::ofstream ini(dir / "Orvex.ini", std::ios::binary);
    ini << "[GlobalSettings]\r\nModulesCount=1\r\n[Module0]\r\nPath=./KTH9.so\r\nName=\r\n"
        << "[Module0-Driver]\r\nDriver_DummyMode=0\r\nDriver_RepeatTime=1000\r\n"
        << "[Module0-Driver(13)]\r\nCommunicationType=1\r\n"
        << "[Module0-Driver(13)_PC_TCP_TCP]\r\nTCPAddress=127.0.0.1\r\nTCPPort=" << port << "\r\n";
  }
  fs::create_directory(dir / "xdg");
  ::chmod((dir / "xdg").c_str(), 0700);
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + (dir / "xdg").string()};
  // This process keeps the write end open during the measurement, so the simulator's standard
  // input stays open and empty instead of reporting end of file.
  int simInput[2];
  if (::pipe(simInput) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  const pid_t sim = Spawn({(run / "kth9_sim").string(), "--tcp", std::to_string(port)}, dir, simInput[0], env);
  ::close(simInput[0]);
  // Gives the simulator time to open its port before the shell tries to connect.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const pid_t shell = Spawn({(run / "Orvex").string()}, dir, -1, env);
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::seconds(5));  // start-up, connection, first polls
    const double cpuBefore = ProcessCpuSeconds(shell);
    const double simBefore = ProcessCpuSeconds(sim);
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(IdleSeconds()));
    const double cpu = ProcessCpuSeconds(shell) - cpuBefore;
    const double simCpu = ProcessCpuSeconds(sim) - simBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["simulator_cpu_percent"] = 100.0 * simCpu / wall;
    int status = 0;
    // With WNOHANG the result is 0 while the shell is still running. Without this check, a shell
    // that died early would show up as an excellent idle figure.
    if (::waitpid(shell, &status, WNOHANG) != 0) state.SkipWithError("the shell ended early (see stderr.log)");
  }
  Stop(shell);
  ::close(simInput[1]);
  Stop(sim);
  std::error_code ec;
  // Comes after both children are gone, since their log and working directory are here. The links
  // themselves are removed, not the run directory behind them.
  fs::remove_all(dir, ec);
}
BENCHMARK(IdleShellWithHeatingDriver)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
