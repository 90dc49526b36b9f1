// One framed transaction on a pseudo-terminal pair: a raw termios write+read round trip
// against the same exchange through the Vorlet plug-in (dlopen) and through its serial line,
// alone and timed in turns with the raw exchange.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "device/tzmcommdata.h"
#include "device/tzmserialprotocol2.h"
#include "frame_peer.h"
#include "paired_exchange.h"
#include "serial_port.h"
#include "vorlet_line.h"

namespace {

const uint8_t kAddress[4] = {200, 177, 200, 1};

// The slave side opened as a bare raw line, without lock or settings of ours.
int OpenRawLine(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

// One write of the frame and the reads of its echo: the floor every stack is measured against.
bool RawExchange(int fd, const sim::Bytes& frame) {
  uint8_t buf[64];
  if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return false;
  size_t got = 0;
  while (got < frame.size()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) break;
    ssize_t n = read(fd, buf + got, sizeof buf - got);
    if (n > 0) got += static_cast<size_t>(n);
  }
  return got == frame.size();
}

void RawRoundTrip(benchmark::State& state) {
  sim::FramePeer peer;
  if (!peer.StartPty()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int fd = OpenRawLine(peer.SlavePath());
  const sim::Bytes frame = sim::BuildControllerFrame(kAddress, 0x10, {1, 2});
  for (auto _ : state) {
    if (!RawExchange(fd, frame)) {
      state.SkipWithError("short reply");
      break;
    }
  }
  close(fd);
}
BENCHMARK(RawRoundTrip)->UseRealTime();

vorlet::TransactionLimits EchoLimits(const sim::Bytes& frame) {
  vorlet::TransactionLimits limits;
  limits.writeTimeoutMs = 400;
  limits.readTimeoutMs = 1000;
  limits.replyLength = static_cast<int32_t>(frame.size());
  limits.requestReply = true;
  return limits;
}

bool OpenLine(vorlet::SerialPort* port, const std::string& path) {
  DCB dcb{};
  dcb.BaudRate = 57600;
  dcb.ByteSize = 8;
  return port->Open(path, dcb) == 0;
}

void SerialLineTransact(benchmark::State& state) {
  sim::FramePeer peer;
  peer.StartPty();
  vorlet::SerialPort port;
  if (!OpenLine(&port, peer.SlavePath())) {
    state.SkipWithError("cannot open the line");
    return;
  }
  const sim::Bytes frame = sim::BuildControllerFrame(kAddress, 0x10, {1, 2});
  const vorlet::TransactionLimits limits = EchoLimits(frame);
  std::vector<uint8_t> reply;
  for (auto _ : state) {
    if (port.Transact(frame.data(), frame.size(), &reply, limits) != 0) state.SkipWithError("transaction failed");
  }
}
BENCHMARK(SerialLineTransact)->UseRealTime();

void VorletCommand(benchmark::State& state) {
  sim::FramePeer peer;
  peer.StartPty();
  VorletLine line(peer.SlavePath(), 10);
  if (!line.Ok()) {
    state.SkipWithError("Vorlet.so not loaded");
    return;
  }
  TZMDataString data;
  data.AddByte(1);
  data.AddByte(2);
  for (auto _ : state) {
    if (line.protocol.SendCommand(&line.record, 0x10, &data) != 0) state.SkipWithError("command failed");
  }
}
BENCHMARK(VorletCommand)->UseRealTime();

// The serial line and the plug-in each timed in turns with the raw exchange on one pseudo-terminal:
// the ratio of the medians stays steady on a busy machine.
void SerialLineOverRaw(benchmark::State& state) {
  sim::FramePeer peer;
  peer.StartPty();
  vorlet::SerialPort port;
  const int fd = OpenRawLine(peer.SlavePath());
  if (fd < 0 || !OpenLine(&port, peer.SlavePath())) {
    state.SkipWithError("cannot open the line");
    if (fd >= 0) close(fd);
    return;
  }
  const sim::Bytes frame = sim::BuildControllerFrame(kAddress, 0x10, {1, 2});
  const vorlet::TransactionLimits limits = EchoLimits(frame);
  std::vector<uint8_t> reply;
  PairedExchange::Run(
      state, [&] { return RawExchange(fd, frame); },
      [&] { return port.Transact(frame.data(), frame.size(), &reply, limits) == 0; });
  close(fd);
}
BENCHMARK(SerialLineOverRaw)->UseRealTime();

void VorletOverRaw(benchmark::State& state) {
  sim::FramePeer peer;
  peer.StartPty();
  VorletLine line(peer.SlavePath(), 10);
  const int fd = OpenRawLine(peer.SlavePath());
  if (!line.Ok() || fd < 0) {
    state.SkipWithError("Vorlet.so not loaded");
    if (fd >= 0) close(fd);
    return;
  }
  const sim::Bytes frame = sim::BuildControllerFrame(kAddress, 0x10, {1, 2});
  TZMDataString data;
  data.AddByte(1);
  data.AddByte(2);
  PairedExchange::Run(
      state, [&] { return RawExchange(fd, frame); },
      [&] { return line.protocol.SendCommand(&line.record, 0x10, &data) == 0; });
  close(fd);
}
BENCHMARK(VorletOverRaw)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
