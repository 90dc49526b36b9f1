// One framed transaction on a pseudo-terminal pair: a raw termios write+read round trip
// against the same exchange through the Vorlet plug-in (dlopen) and through its serial line.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "device/tzmcommdata.h"
#include "device/tzmserialprotocol2.h"
#include "frame_peer.h"
#include "serial_port.h"
#include "vorlet_line.h"

namespace {

const uint8_t kAddress[4] = {200, 177, 200, 1};

void RawRoundTrip(benchmark::State& state) {
  sim::FramePeer peer;
  if (!peer.StartPty()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  int fd = open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  sim::Bytes frame = sim::BuildControllerFrame(kAddress, 0x10, {1, 2});
  uint8_t buf[64];
  for (auto _ : state) {
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) state.SkipWithError("write");
    size_t got = 0;
    while (got < frame.size()) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) break;
      ssize_t n = read(fd, buf + got, sizeof buf - got);
      if (n > 0) got += static_cast<size_t>(n);
    }
    if (got != frame.size()) state.SkipWithError("short reply");
  }
  close(fd);
}
BENCHMARK(RawRoundTrip)->UseRealTime();

void SerialLineTransact(benchmark::State& state) {
  sim::FramePeer peer;
  peer.StartPty();
  vorlet::SerialPort port;
  DCB dcb{};
  dcb.BaudRate = 57600;
  dcb.ByteSize = 8;
  if (port.Open(peer.SlavePath(), dcb) != 0) {
    state.SkipWithError("cannot open the line");
    return;
  }
  sim::Bytes frame = sim::BuildControllerFrame(kAddress, 0x10, {1, 2});
  vorlet::TransactionLimits limits;
  limits.writeTimeoutMs = 400;
  limits.readTimeoutMs = 1000;
  limits.replyLength = static_cast<int32_t>(frame.size());
  limits.requestReply = true;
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

}  // namespace

BENCHMARK_MAIN();
