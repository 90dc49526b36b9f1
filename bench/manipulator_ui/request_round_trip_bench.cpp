// A status request (command 6) from a ZeroMQ REQ client through kinetra_host's request server, the
// manipulator on two simulated QSD axes, next to a plain REQ/REP echo of the same frames on
// loopback in the same run; the two in turns while the host runs; and four clients asking at once.
// Each reports the round trip's median and 99th percentile, the turns their ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zmq.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_exchange.h"
#include "sim/qsd/qsd_simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCom = 5;
const uint8_t kStatusRequest[5] = {0xAA, 6, 0, 0, 6};
const uint8_t kStatusReply[8] = {0xAA, 6, 0, 2, 0, 1, 0, 9};

int FreePort() {
  void* context = zmq_ctx_new();
  void* socket = zmq_socket(context, ZMQ_REP);
  zmq_bind(socket, "tcp://127.0.0.1:*");
  char endpoint[64] = {};
  size_t size = sizeof endpoint;
  zmq_getsockopt(socket, ZMQ_LAST_ENDPOINT, endpoint, &size);
  zmq_close(socket);
  zmq_ctx_term(context);
  const std::string text = endpoint;
  return std::stoi(text.substr(text.rfind(':') + 1));
}

// kinetra_host in a run directory of its own, its manipulator on the QSD simulator.
class Host {
 public:
  Host() {
    char pattern[] = "/tmp/kinetra-bench-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
    dir_ = pattern;
    const std::string run = ORVEX_RUN_DIR;
    for (const char* name : {"Kinetra.so", "NANOTEC.so", "PLCControls.so"})
      std::filesystem::create_symlink(run + "/" + name, dir_ + "/" + name);
    sim_ = std::make_unique<qsdsim::QsdSimulator>(qsdsim::QsdSimulator::Options{dir_, kCom});
    sim_->AddController(1, 1);
    sim_->AddController(2, 1);
    sim_->Start();
    port = FreePort();
    std::ofstream zcf(dir_ + "/bench.zcf", std::ios::binary);
    zcf << "[Manipulator]\r\nAxesCount=2\r\nIsRotatoric1=1\r\nPortTCP=" << port << "\r\n";
    for (int i = 0; i < 2; ++i)
      zcf << "[Axis" << i << "]\r\nName=" << (i ? "R" : "X") << "\r\nMotorDeviceAddress=" << i + 1
          << "\r\nMotorLogicalGroup=1\r\nAxisPortNo=" << kCom
          << "\r\nMotorStepsPerRev=400\r\nGear=1\r\nMinVelocity=0.1\r\nMaxVelocity=40\r\nVelocity=5\r\n"
             "EnableControlRange=0\r\nMinPosition=0\r\nMaxPosition=360\r\n";
    zcf.close();
    std::ofstream(dir_ + "/config.ini", std::ios::binary) << "[Manipulator]\r\nPath=" << dir_ << "/bench.zcf\r\n";

    const std::string program = run + "/kinetra_host";
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "ORVEX_COM_DIR=" + dir_};
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp, argv{const_cast<char*>(program.c_str()), const_cast<char*>("--dir"), dir_.data(),
                                  nullptr};
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
  }
  ~Host() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    sim_->Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  int port = 0;

 private:
  std::string dir_;
  std::unique_ptr<qsdsim::QsdSimulator> sim_;
  pid_t pid_ = 0;
};

// The same frames answered by a bare REP socket on its own thread.
class Echo {
 public:
  Echo() : context_(zmq_ctx_new()) {
    port = FreePort();
    rep_ = zmq_socket(context_, ZMQ_REP);
    zmq_bind(rep_, ("tcp://127.0.0.1:" + std::to_string(port)).c_str());
    thread_ = std::thread([this] {
      uint8_t buffer[1000];
      while (zmq_recv(rep_, buffer, sizeof buffer, 0) >= 0) zmq_send(rep_, kStatusReply, sizeof kStatusReply, 0);
    });
  }
  ~Echo() {
    zmq_ctx_shutdown(context_);  // the blocked receive returns
    thread_.join();
    zmq_close(rep_);
    zmq_ctx_term(context_);
  }
  int port = 0;

 private:
  void* context_;
  void* rep_ = nullptr;
  std::thread thread_;
};

class Client {
 public:
  explicit Client(int port) : context_(zmq_ctx_new()), socket_(zmq_socket(context_, ZMQ_REQ)) {
    int linger = 0, timeout = 20000;
    zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof linger);
    zmq_setsockopt(socket_, ZMQ_RCVTIMEO, &timeout, sizeof timeout);
    zmq_connect(socket_, ("tcp://127.0.0.1:" + std::to_string(port)).c_str());
  }
  ~Client() {
    zmq_close(socket_);
    zmq_ctx_term(context_);
  }
  // The status byte of the reply, -1 when none came.
  int Status() {
    uint8_t reply[16];
    if (zmq_send(socket_, kStatusRequest, sizeof kStatusRequest, 0) < 0) return -1;
    return zmq_recv(socket_, reply, sizeof reply, 0) == 8 ? reply[5] : -1;
  }

 private:
  void* context_;
  void* socket_;
};

double Quantile(std::vector<double>* sorted, double q) {
  return (*sorted)[std::min(sorted->size() - 1, size_t(q * double(sorted->size())))];
}

void RoundTrips(benchmark::State& state, Client& client) {
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto start = Clock::now();
    const int status = client.Status();
    const auto end = Clock::now();
    if (status < 0) {
      state.SkipWithError("no reply");
      return;
    }
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = Quantile(&micros, 0.50);
  state.counters["p99_us"] = Quantile(&micros, 0.99);
}

// Ready: the manipulator answers and its axes are at rest.
bool WaitReady(benchmark::State& state, Client& client) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (client.Status() != 1) {
    if (Clock::now() > deadline) {
      state.SkipWithError("kinetra_host did not come up");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void BM_StatusThroughKinetraHost(benchmark::State& state) {
  Host host;
  Client client(host.port);
  if (!WaitReady(state, client)) return;
  RoundTrips(state, client);
}
BENCHMARK(BM_StatusThroughKinetraHost)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

// Four clients, each on a thread and a socket of its own, asking for the status at once.
void BM_StatusFourClientsThroughKinetraHost(benchmark::State& state) {
  constexpr int kClients = 4, kEach = 5000;
  Host host;
  {
    Client first(host.port);
    if (!WaitReady(state, first)) return;
  }
  std::vector<double> micros;
  for (auto _ : state) {
    std::vector<std::vector<double>> took(kClients);
    std::vector<std::thread> clients;
    std::atomic<bool> failed{false};
    const auto start = Clock::now();
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&, c] {
        Client client(host.port);
        took[c].reserve(kEach);
        for (int i = 0; i < kEach && !failed; ++i) {
          const auto begin = Clock::now();
          if (client.Status() < 0) failed = true;
          took[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        }
      });
    for (auto& t : clients) t.join();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (failed) {
      state.SkipWithError("no reply");
      return;
    }
    for (auto& t : took) micros.insert(micros.end(), t.begin(), t.end());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = Quantile(&micros, 0.50);
  state.counters["p99_us"] = Quantile(&micros, 0.99);
}
BENCHMARK(BM_StatusFourClientsThroughKinetraHost)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The status request and the echo in turns, while kinetra_host runs for both: its axes' polling
// and the simulator load the machine alike for each, so the ratios tell the request path's own cost.
void BM_StatusBesideEchoInTurns(benchmark::State& state) {
  Host host;
  Client client(host.port);
  if (!WaitReady(state, client)) return;
  Echo echo;
  Client echoClient(echo.port);
  PairedExchange::Run(
      state, [&] { return echoClient.Status() == 1; }, [&] { return client.Status() == 1; });
}
BENCHMARK(BM_StatusBesideEchoInTurns)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_PlainRequestReplyEcho(benchmark::State& state) {
  Echo echo;
  Client client(echo.port);
  RoundTrips(state, client);
}
BENCHMARK(BM_PlainRequestReplyEcho)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
