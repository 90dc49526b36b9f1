#pragma once
// kinetra_host run as an outside program runs it: in a run directory of its own (the built
// libraries linked in, config.ini and a configuration of a linear axis X, -10..10 mm at 400 steps
// per millimetre, and a rotary axis R, 0..360 degrees at 40 steps per degree, on QSD controllers 1
// and 2), its request server answering ZeroMQ REQ clients of this process on loopback. The QSD simulator runs in this process, so a test reads
// what the controllers did, not what the driver believes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/qsd/qsd_simulator.h"
#include "tests/manipulator_ui/zmq_client.h"
#include "tests/support/free_port.h"
#include "tests/support/wait_for.h"

namespace remote_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr double kStepsPerMm = 400;
constexpr double kStepsPerDegree = 40;
constexpr int kX = 1, kR = 2;  // QSD addresses of the two axes

// The data of a move request: six targets and six velocities as little-endian floats.
inline Bytes MoveData(const float (&targets)[6], const float (&velocities)[6]) {
  Bytes d;
  for (const float* values : {targets, velocities})
    for (int i = 0; i < 6; ++i) {
      const uint32_t bits = std::bit_cast<uint32_t>(values[i]);
      for (int b = 0; b < 4; ++b) d.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    }
  return d;
}

inline float FloatAt(const Bytes& reply, size_t offset) {
  uint32_t bits = 0;
  for (int b = 0; b < 4; ++b) bits |= uint32_t(reply[offset + b]) << (8 * b);
  return std::bit_cast<float>(bits);
}

using Client = ui_test::RequestClient;
inline Bytes Frame(uint8_t command, const Bytes& data = {}) { return Client::Frame(command, data); }

// The manipulator status code (command 6), -1 without an answer.
inline int Status(Client& client) {
  const Bytes reply = client.Ask(Frame(6));
  return reply.size() == 8 ? reply[5] : -1;
}

// The run directory, the simulated controllers and kinetra_host in it.
class RemoteHost {
 public:
  // onScreen: on the display this test runs on (its Qt platform), else offscreen. xKeys, rKeys:
  // more "Key=value\r\n" lines for axis X, axis R. more: linear axes after R, as X is (named Y, Z,
  // W, V, U, on controllers 3, 4, ... of the same line). timeOutMs: every axis's ProtocolTimeOut.
  // beforeHost: what the controllers do before the host starts (a move a program before it left
  // under way, say).
  explicit RemoteHost(bool onScreen = false, const std::string& xKeys = "", const std::string& rKeys = "",
                      int more = 0, int timeOutMs = 250,
                      const std::function<void(RemoteHost&)>& beforeHost = nullptr)
      : onScreen_(onScreen) {
    char pattern[] = "/tmp/kinetra-remote-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    const fs::path run = ORVEX_RUN_DIR;
    for (const char* name : {"Kinetra.so", "NANOTEC.so", "PLCControls.so", "lib"})
      fs::create_symlink(run / name, dir_ / name);
    qsd_ = std::make_unique<qsdsim::QsdSimulator>(qsdsim::QsdSimulator::Options{dir_.string(), 5});
    const int axes = 2 + more;
    for (int a = 1; a <= axes; ++a) qsd_->AddController(a, 1);
    qsd_->Start();
    port = FreePort();
    std::ofstream zcf(dir_ / "remote.zcf", std::ios::binary);
    zcf << "[Manipulator]\r\nAxesCount=" << axes << "\r\nIsRotatoric1=1\r\nPortTCP=" << port << "\r\n";
    for (int i = 0; i < axes; ++i) {
      zcf << "[Axis" << i << "]\r\nName=" << AxisName(i) << "\r\nMotorDeviceAddress=" << i + 1
          << "\r\nMotorLogicalGroup=1\r\nAxisPortNo=5\r\nProtocolTimeOut=" << timeOutMs
          << "\r\nMotorStepsPerRev=400\r\n"
             "MinVelocity=0.1\r\nMaxVelocity=40\r\nVelocity=10\r\nAcceleration=100\r\nDeceleration=100\r\n"
             "EnableControlRange=0\r\nCalibrated=1\r\n"
          << (i == 1 ? "Gear=36\r\nMinPosition=0\r\nMaxPosition=360\r\nShorterRoad=1\r\n" + rKeys
                     : "Gear=1\r\nMinPosition=-10\r\nMaxPosition=10\r\n" + (i == 0 ? xKeys : std::string()));
    }
    zcf.close();
    std::ofstream(dir_ / "config.ini", std::ios::binary) << "[Manipulator]\r\nPath=" << (dir_ / "remote.zcf").string()
                                                          << "\r\n";
    if (beforeHost) beforeHost(*this);
    Spawn();
  }
  ~RemoteHost() {
    Stop();
    if (qsd_) qsd_->Stop();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  RemoteHost(const RemoteHost&) = delete;
  RemoteHost& operator=(const RemoteHost&) = delete;

  // Ends the host in order (SIGTERM, as the demo's Ctrl-C); its wait status (-1 without a host).
  int Stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return status;
  }
  // Waits up to `seconds` for the host to end by itself (a remote close); its wait status, -1 when
  // it still runs.
  int WaitEnded(int seconds) {
    int status = -1;
    if (pid_ <= 0 || !WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) return -1;
    pid_ = 0;
    return status;
  }
  // Starts the host again once it has ended (its log begins anew).
  void Start() {
    if (pid_ <= 0) Spawn();
  }
  // Another kinetra_host started in `dir` (this host's own by default), writing to `log`.
  pid_t SpawnAnother(const fs::path& log, const fs::path& dir = {}) {
    return SpawnIn(dir.empty() ? dir_ : dir, log);
  }
  const fs::path& Dir() const { return dir_; }
  // The name of axis i (controller i + 1): X, R, then Y, Z, W, V, U.
  static std::string AxisName(int i) { return std::string(1, "XRYZWVU"[i]); }
  // Keeps every frame the line carries from now on (off: forgets them); those kept.
  void RecordFrames(bool on) { qsd_->RecordFrames(on); }
  std::vector<qsdsim::QsdSimulator::Received> RecordedFrames() const { return qsd_->RecordedFrames(); }
  pid_t Pid() const { return pid_; }
  qsdsim::QsdControllerState State(int address) { return qsd_->State(address); }
  // Changes what one simulated controller holds (its limit switches, say).
  void Change(int address, const std::function<void(qsdsim::QsdControllerState&)>& change) {
    qsd_->With(address, [&](qsdsim::QsdController& c) { change(c.State()); });
  }
  // Limit switches on the controller's axis, at those places (steps).
  void LimitSwitches(int address, double backward, double forward) {
    Change(address, [&](qsdsim::QsdControllerState& s) {
      s.hasLimits = true;
      s.backwardLimit = backward;
      s.forwardLimit = forward;
    });
  }
  // The controller drives toward `target` (steps) as told by a program: its target command, then its
  // start, each answered as the controller answers it.
  void Drive(int address, int32_t target) {
    qsd_->With(address, [target](qsdsim::QsdController& c) {
      const int32_t to[1] = {target}, plain[1] = {0};
      c.Handle('Z', to, 1, qsdsim::QsdController::Clock::now());
      c.Handle('G', plain, 1, qsdsim::QsdController::Clock::now());
    });
  }
  // One controller stops hearing and answering (or comes back).
  void Silence(int address, bool silent) { qsd_->SetSilent(address, silent); }
  // Every controller's replies go out this long after their frames came in.
  void ReplyDelay(std::chrono::milliseconds delay) { qsd_->SetReplyDelay(delay); }
  // The replies the controllers have sent so far.
  uint64_t RepliesSent() const { return qsd_->RepliesSent(); }
  // One controller answers the next frame carrying `command`, then falls silent.
  void SilenceAfter(int address, uint8_t command) { qsd_->SilenceAfter(address, command); }
  // Another controller on the line, one no axis of the configuration names.
  void AddController(int address) { qsd_->AddController(address, 1); }
  // One controller restarts (a power cycle). Latched: it reports the reset on every reply until its
  // error is cleared.
  void PowerCycle(int address, bool latched) {
    qsd_->With(address, [latched](qsdsim::QsdController& c) {
      c.State().resetLatched = latched;
      c.PowerCycle();
    });
  }
  // What the host wrote to its standard output and error (messages of a run without a display).
  std::string Log() const {
    std::ifstream in(dir_ / "host.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // CPU time (clock ticks) the host's threads of that name have used.
  long ThreadTicks(const std::string& name) const {
    long ticks = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
      std::ifstream in(task.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(in)), {});
      const size_t open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      if (stat.substr(open + 1, close - open - 1) != name) continue;
      std::istringstream fields(stat.substr(close + 2));
      std::string field;
      long utime = 0, stime = 0;
      for (int i = 3; i <= 15 && fields >> field; ++i) {  // fields 14 and 15: user and system time
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
      }
      ticks += utime + stime;
    }
    return ticks;
  }
  // Whether one of the host's threads has that name now.
  bool HasThread(const std::string& name) const {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
      std::ifstream in(task.path() / "comm");
      std::string comm;
      if (std::getline(in, comm) && comm == name) return true;
    }
    return false;
  }
  // Up and its axes at rest, as a client sees it.
  bool Ready() {
    Client client(port);
    return WaitFor([&] { return Status(client) == 1; });
  }

  int port = 0;

 private:
  void Spawn() { pid_ = SpawnIn(dir_, dir_ / "host.log"); }
  pid_t SpawnIn(const fs::path& directory, const fs::path& logFile) {
    const std::string program = ORVEX_RUN_DIR "/kinetra_host";
    std::vector<std::string> env = {"ORVEX_COM_DIR=" + directory.string()};
    if (!onScreen_) env.emplace_back("QT_QPA_PLATFORM=offscreen");
    for (char** e = environ; *e != nullptr; ++e)
      if ((onScreen_ || std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) && std::strncmp(*e, "ORVEX_COM_DIR=", 14) != 0)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = directory.string(), log = logFile.string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--dir"),
                            const_cast<char*>(dir.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  bool onScreen_ = false;
  fs::path dir_;
  std::unique_ptr<qsdsim::QsdSimulator> qsd_;
  pid_t pid_ = 0;
};

}  // namespace remote_test
