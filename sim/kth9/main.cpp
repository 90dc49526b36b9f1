// The heating-controller simulator as a program, for the demo and for trying the driver by hand.
// Usage and the commands on standard input: kUsage and kHelp below (kth9_sim --help).
#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "sim/kth9/kth9_simulator.h"

namespace {

constexpr const char* kUsage =
    "usage: kth9_sim [--link DIR NAME] [--tcp PORT] [--speed SECONDS_PER_SECOND] [--temperatures ZONE1 ZONE2]\n";
constexpr const char* kHelp =
    "Plays the two-zone heating controller on a pseudo-terminal, linked as DIR/NAME with --link (e.g.\n"
    "--link build/run/com COM3 for a driver set to port COM3), and with --tcp on 127.0.0.1:PORT (0 takes\n"
    "a free port; one client at a time: a new connection replaces the old one). --speed runs the\n"
    "thermal model faster than real time; --temperatures sets the zones' start in degrees C (as after\n"
    "a bake; they cool toward 22). When ready it prints \"pty PATH\", \"link PATH\" and\n"
    "\"tcp 127.0.0.1:PORT\".\n"
    "Commands on standard input, one a line, each answered \"ok\" (or \"? LINE\" when not understood):\n"
    "  state              print both zones and the controller's inputs\n"
    "  silent | answer    stop answering requests / answer again\n"
    "  corrupt N          the next N replies carry a wrong checksum\n"
    "  truncate N         the next N replies lose their last bytes\n"
    "  vanish | return    the pseudo-terminal goes away, as an unplugged adapter / comes back\n"
    "  drop-tcp           cut the TCP client off\n"
    "  interlock ZONE 0|1, sensor ZONE 0|1, master 0|1, power 0|1\n"
    "                     set that input of zone 1 or 2, or of the controller\n"
    "  quit               end (so do end of input, SIGINT and SIGTERM)\n";

// Accepts text only when the whole of it is a number, so "12x" and an empty string fail. A partial
// match such as "12x" still writes 12 to *value, so callers must not use the value after false.
template <class T>
bool Parse(const std::string& text, T* value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

void PrintState(const kth9sim::ControllerState& s) {
  for (int z = 0; z < 2; ++z) {
    const auto& zone = s.zones[z];
    char line[256];
    // Only 32 of the 256 bytes are offered, so the terminator written at end stays inside the
    // buffer.
    auto [end, ec] = std::to_chars(line, line + 32, zone.temperature, std::chars_format::fixed, 1);
    *end = '\0';
    // The set-point is split with integer arithmetic: 1505 tenths print as 150.5.
    std::printf("zone %d '%s': %s C, set-point %u.%u, regulator %s, %s, heating %d min of %d, fans %d, interlock %d, sensor %d\n",
                z + 1, zone.name.c_str(), line, zone.setPointTenths / 10u, zone.setPointTenths % 10u,
                zone.regulatorOn ? "on" : "off", zone.manual ? "manual" : "timer",
                static_cast<int>(zone.heatingSeconds / 60), zone.targetMinutes, zone.fans, zone.interlock,
                zone.sensorOk);
  }
  std::printf("power %d, regulation %d, master interlock %d\n", s.powerOk, s.regulationOk, s.masterInterlock);
}

}  // namespace

int main(int argc, char** argv) {
  kth9sim::Kth9Simulator::Options options;
  double start[2] = {22.0, 22.0};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--link" && i + 2 < argc) {
      options.linkDir = argv[++i];
      options.linkName = argv[++i];
    } else if (arg == "--tcp" && i + 1 < argc && Parse(argv[i + 1], &options.tcpPort)) {
      ++i;
    } else if (arg == "--speed" && i + 1 < argc && Parse(argv[i + 1], &options.timeScale)) {
      ++i;
    } else if (arg == "--temperatures" && i + 2 < argc && Parse(argv[i + 1], &start[0]) &&
               Parse(argv[i + 2], &start[1])) {
      i += 2;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // In Options a scale of 0 means no ticker thread. The program wants a moving model, so without
  // --speed, or with a value that is not positive, it runs in real time.
  if (options.timeScale <= 0) options.timeScale = 1.0;
  // By default, writing to a connection or pipe whose reader has gone would kill the process;
  // ignored, the signal leaves a failed write to deal with.
  std::signal(SIGPIPE, SIG_IGN);
  kth9sim::Kth9Simulator simulator(options);
  // Set before Start, so the first request already sees the chosen temperatures and the ticker
  // cools from them.
  simulator.Controller().With([&](kth9sim::ControllerState& s) {
    s.zones[0].temperature = start[0];
    s.zones[1].temperature = start[1];
  });
  std::string error;
  if (!simulator.Start(&error)) {
    std::fprintf(stderr, "kth9_sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("pty %s\n", simulator.SlavePath().c_str());
  if (!options.linkDir.empty()) std::printf("link %s\n", simulator.LinkPath().c_str());
  // Read back from the simulator, because with --tcp 0 the port is known only after Start.
  if (options.tcpPort >= 0) std::printf("tcp 127.0.0.1:%u\n", simulator.TcpPort());
  // Sends the ready lines out at once even into a pipe, since the loop below then blocks on input.
  std::fflush(stdout);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, a, b;
    // Words that are not there leave their strings empty, which Parse refuses, so "corrupt"
    // without a number is not understood.
    words >> command >> a >> b;
    int n = 0, flag = 0;
    // Sets one bool of one zone, chosen by a pointer to member. Zones are numbered from 1 on the
    // command line: "interlock 2 0" clears zones[1].interlock. The range test comes before n - 1
    // is used as an index, and any nonzero flag counts as true.
    auto zoneFlag = [&](auto member) {
      if (!Parse(a, &n) || !Parse(b, &flag) || n < 1 || n > 2) return false;
      simulator.Controller().With([&](kth9sim::ControllerState& s) { s.zones[n - 1].*member = flag != 0; });
      return true;
    };
    bool ok = true;
    // A command whose argument does not parse fails its own condition and runs on to the last
    // branch, which answers "?". Blank lines match nothing there and get "ok".
    if (command == "silent") simulator.SetSilent(true);
    else if (command == "answer") simulator.SetSilent(false);
    else if (command == "corrupt" && Parse(a, &n)) simulator.CorruptReplies(n);
    else if (command == "truncate" && Parse(a, &n)) simulator.TruncateReplies(n);
    else if (command == "vanish") simulator.Vanish();
    else if (command == "return") ok = simulator.Return(&error);
    else if (command == "drop-tcp") simulator.DropTcpClient();
    else if (command == "interlock") ok = zoneFlag(&kth9sim::ZoneState::interlock);
    else if (command == "sensor") ok = zoneFlag(&kth9sim::ZoneState::sensorOk);
    else if ((command == "master" || command == "power") && Parse(a, &flag))
      simulator.Controller().With([&](kth9sim::ControllerState& s) {
        (command == "master" ? s.masterInterlock : s.powerOk) = flag != 0;
      });
    else if (command == "state") PrintState(simulator.Controller().State());
    else if (command == "quit") break;
    else if (!command.empty()) ok = false;
    if (ok) std::printf("ok\n");
    else std::printf("? %s\n", line.c_str());
    // Flushed after each answer, so a script that drives the program through pipes can wait for it
    // before sending the next command.
    std::fflush(stdout);
  }
  return 0;
}
