// A stand-alone framed-protocol peer: answers every frame with its own data.
// Usage: kUsage and kHelp below (frame_peer --help).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "frame_peer.h"

namespace {
constexpr const char* kUsage = "usage: frame_peer [--link DIR NAME] [--tcp PORT]\n";
constexpr const char* kHelp =
    "A controller's side of the framed protocol for trying a driver or a port by hand: it answers\n"
    "every well-formed request frame with a reply that echoes the request's command and data. It\n"
    "listens on a pseudo-terminal (linked as DIR/NAME with --link, e.g. --link build/run/com COM3)\n"
    "and, with --tcp, on 127.0.0.1:PORT (0 takes a free port; a new client replaces the old one).\n"
    "Prints \"pty PATH\", \"link PATH\" and \"tcp 127.0.0.1:PORT\" when ready; runs until SIGINT or SIGTERM.\n";

// The handler only sets a flag, because little else may be done inside a signal handler; the loop
// at the end of main polls it and then returns normally, so the peer's destructor runs.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  std::string linkDir, linkName;
  int tcpPort = -1;
  for (int i = 1; i < argc; ++i) {
    // The bound check demands both values, so --link with only a folder falls through to the usage
    // message and exit code 2.
    if (!std::strcmp(argv[i], "--link") && i + 2 < argc) {
      linkDir = argv[++i];
      linkName = argv[++i];
    } else if (!std::strcmp(argv[i], "--tcp") && i + 1 < argc) {
      tcpPort = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  sim::FramePeer peer;
  std::string error;
  if (!peer.StartPty(&error)) {
    std::fprintf(stderr, "frame_peer: %s\n", error.c_str());
    return 1;
  }
  std::printf("pty %s\n", peer.SlavePath().c_str());
  if (!linkDir.empty()) {
    // A failed link is reported but does not end the program, since the pseudo-terminal can still
    // be opened by the path printed above.
    if (!peer.LinkAs(linkDir, linkName)) std::fprintf(stderr, "frame_peer: cannot link %s/%s\n", linkDir.c_str(), linkName.c_str());
    else std::printf("link %s/%s\n", linkDir.c_str(), linkName.c_str());
  }
  if (tcpPort >= 0) {
    // StartTcp takes the wanted port and writes back the one in use, so --tcp 0 prints the real
    // port and not 0.
    uint16_t port = static_cast<uint16_t>(tcpPort);
    if (!peer.StartTcp(&port, &error)) {
      std::fprintf(stderr, "frame_peer: %s\n", error.c_str());
      return 1;
    }
    std::printf("tcp 127.0.0.1:%u\n", port);
  }
  // Output to a pipe is buffered in full, so without the flush a script waiting for these lines
  // would see nothing while the loop below runs.
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
