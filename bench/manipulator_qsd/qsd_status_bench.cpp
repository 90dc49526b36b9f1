// One QSD status poll ('S', three reply words) through the whole stack (driver, command lock,
// frame, shared port, termios line) against the simulator, next to a bare write and read of
// the same frame on the same pseudo-terminal, alone and timed in turns.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "drivers/manipulator/core/transport/com_port.h"
#include "drivers/manipulator/core/transport/frame.h"
#include "drivers/manipulator/core/motors/qsd.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "paired_exchange.h"
#include "sim/qsd/qsd_simulator.h"

namespace {

constexpr int kCom = 7;

struct Line {
  std::string dir;
  std::unique_ptr<qsdsim::QsdSimulator> sim;
  Zelmar::Frame frame;

  Line() {
    char pattern[] = "/tmp/orvex-qsd-bench-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
    dir = pattern;
    ::setenv("ORVEX_COM_DIR", dir.c_str(), 1);
    sim = std::make_unique<qsdsim::QsdSimulator>(qsdsim::QsdSimulator::Options{dir, kCom});
    sim->AddController(5, 1);
    sim->Start();
    frame.ContainObject(new Zelmar::COMPort);
  }
  ~Line() {
    sim->Stop();
    ::rmdir(dir.c_str());
  }
};

Line& TheLine() {
  static Line line;
  return line;
}

void BM_StatusThroughStack(benchmark::State& state) {
  Line& line = TheLine();
  QSD axis;
  axis.GetSerialProtocol()->ConnectObject(&line.frame);
  axis.SetCOM(kCom);
  axis.SetAddress(5);
  axis.SetGroup(1);
  int status = 0, position = 0, encoder = 0;
  for (auto _ : state) {
    if (axis.ReadStatus(&status, &position, &encoder) != 0 || status != 1) {
      state.SkipWithError("status poll failed");
      break;
    }
  }
  axis.GetSerialProtocol()->DisconnectObject(&line.frame);
}
BENCHMARK(BM_StatusThroughStack)->UseRealTime();

constexpr uint8_t kStatusFrame[12] = {0xAA, 0x04, 0x05, 0x53, 0x01, 0x01, 0x53, 0xFF, 0xFF, 0xFF, 0xFF, 0xAD};
constexpr size_t kStatusReplySize = 20;

// The simulator's line opened bare: raw mode, no lock, no settings of ours.
// The simulator's line opened raw, or -1 with the benchmark marked skipped.
int OpenRawLine(benchmark::State& state, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    state.SkipWithError("cannot open the line");
    return -1;
  }
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

// The status request written once and its three-word reply read: the floor of the stack.
bool RawStatusExchange(int fd) {
  uint8_t reply[kStatusReplySize];
  if (::write(fd, kStatusFrame, sizeof kStatusFrame) != static_cast<ssize_t>(sizeof kStatusFrame)) return false;
  size_t got = 0;
  while (got < sizeof reply) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 1000) <= 0) break;
    const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
    if (n > 0) got += static_cast<size_t>(n);
  }
  return got == sizeof reply;
}

void BM_StatusRawWriteRead(benchmark::State& state) {
  Line& line = TheLine();
  const int fd = OpenRawLine(state, line.sim->SlavePath());
  if (fd < 0) return;
  for (auto _ : state) {
    if (!RawStatusExchange(fd)) {
      state.SkipWithError("no reply");
      break;
    }
  }
  ::close(fd);
}
BENCHMARK(BM_StatusRawWriteRead)->UseRealTime();

// The stack and the bare exchange timed in turns on the one line: the ratio of the medians
// stays steady on a busy machine.
void BM_StatusStackOverRaw(benchmark::State& state) {
  Line& line = TheLine();
  const int fd = OpenRawLine(state, line.sim->SlavePath());
  if (fd < 0) return;
  QSD axis;
  axis.GetSerialProtocol()->ConnectObject(&line.frame);
  axis.SetCOM(kCom);
  axis.SetAddress(5);
  axis.SetGroup(1);
  int status = 0, position = 0, encoder = 0;
  PairedExchange::Run(
      state, [&] { return RawStatusExchange(fd); },
      [&] { return axis.ReadStatus(&status, &position, &encoder) == 0 && status == 1; });
  axis.GetSerialProtocol()->DisconnectObject(&line.frame);
  ::close(fd);
}
BENCHMARK(BM_StatusStackOverRaw)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
