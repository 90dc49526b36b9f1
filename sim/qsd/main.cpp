// qsd_sim: plays QSD controllers on a pseudo-terminal until SIGINT or SIGTERM.
// Usage: kUsage and kHelp below (qsd_sim --help).
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/qsd/qsd_simulator.h"

namespace {

// Takes the text only as one whole decimal number: from_chars skips no blanks and accepts no plus
// sign, and comparing p with end refuses a tail, so "12x" fails. Empty text and a value too large
// for an int fail as well.
bool ParseInt(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end;
}

// Keeps empty parts and returns at least one, so a caller may read parts[0] unchecked: "" gives
// one empty string, and "1:" gives "1" and "". For the last part at is npos, and substr cuts the
// oversized count at the end of the text.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(sep, from);
    parts.push_back(text.substr(from, at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

constexpr const char* kUsage = "usage: qsd_sim --dir FOLDER --com N --controller ADDRESS[:GROUP[:BACKWARD:FORWARD]] ...\n";
constexpr const char* kHelp =
    "Plays QSD stepper controllers on one serial line: a pseudo-terminal linked as FOLDER/COMn,\n"
    "which a manipulator axis with AxisPortNo=N opens when $ORVEX_COM_DIR (or ./com) is FOLDER.\n"
    "Each --controller adds one controller: ADDRESS 1..254 (MotorDeviceAddress), GROUP its logical\n"
    "group (MotorLogicalGroup, default 255) and, optionally, limit switches at the step counts\n"
    "BACKWARD and FORWARD (none otherwise). Prints \"qsd_sim: LINK -> PTY\" when ready and runs until\n"
    "SIGINT or SIGTERM, which remove the link.\n"
    "Lines on standard input play faults: \"silent ADDRESS\" (the controller neither hears nor\n"
    "answers), \"answer ADDRESS\" (it is back), \"reset ADDRESS\" (a power cycle: it restarts with its\n"
    "power-on settings, keeps its position, and its next reply carries the reset code),\n"
    "\"latched-reset ADDRESS\" (the same, but every reply carries the reset code until the\n"
    "controller's error is cleared).\n"
    "Example (the demo's): qsd_sim --dir build/run/com --com 5 --controller 1 --controller 2\n";

// Serves the fault lines of standard input until it ends.
void ReadFaults(qsdsim::QsdSimulator& sim) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string what, address;
    int a = 0;
    bool known = false;
    if (words >> what >> address && ParseInt(address, a)) {
      if (what == "silent" || what == "answer") {
        sim.SetSilent(a, what == "silent");
        known = true;
      } else if (what == "reset" || what == "latched-reset") {
        // With returns false when no controller has the address, and the line is then reported as
        // not understood. The flag must be set before PowerCycle, which carries it into the
        // restarted state.
        known = sim.With(a, [latched = what != "reset"](qsdsim::QsdController& c) {
          c.State().resetLatched = latched;
          c.PowerCycle();
        });
      }
    }
    std::fprintf(known ? stdout : stderr, "qsd_sim: %s %s\n", known ? "done:" : "not understood:", line.c_str());
    std::fflush(known ? stdout : stderr);
  }
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  qsdsim::QsdSimulator::Options options;
  struct Spec {
    int address, group;
    bool limits;
    int back, fwd;
  };
  std::vector<Spec> specs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    // Apart from help, each option takes a value, so a trailing option without one ends in the
    // usage text and exit code 2.
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--dir") {
      options.linkDir = value;
    } else if (arg == "--com") {
      if (!ParseInt(value, options.comNumber) || options.comNumber <= 0) return Usage();
    } else if (arg == "--controller") {
      const auto parts = Split(value, ':');
      Spec s{0, 255, false, 0, 0};
      if (!ParseInt(parts[0], s.address) || s.address < 1 || s.address > 254) return Usage();
      if (parts.size() > 1 && !ParseInt(parts[1], s.group)) return Usage();
      // Limits come as a pair: "1:255:-500:9000" has four parts and sets both, while three parts,
      // or more than four, are refused.
      if (parts.size() == 4) {
        if (!ParseInt(parts[2], s.back) || !ParseInt(parts[3], s.fwd)) return Usage();
        s.limits = true;
      } else if (parts.size() > 2) {
        return Usage();
      }
      specs.push_back(s);
    } else {
      return Usage();
    }
  }
  if (options.linkDir.empty() || options.comNumber <= 0 || specs.empty()) return Usage();

  // Threads inherit the signal mask, so blocking here keeps both signals pending for sigwait
  // below. Unblocked, either would by default end the process before Stop could remove the link.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before the simulator's thread starts

  qsdsim::QsdSimulator sim(options);
  for (const Spec& s : specs) {
    sim.AddController(s.address, s.group);
    if (s.limits) {
      sim.With(s.address, [&](qsdsim::QsdController& c) {
        c.State().hasLimits = true;
        c.State().backwardLimit = s.back;
        c.State().forwardLimit = s.fwd;
      });
    }
  }
  try {
    sim.Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qsd_sim: %s\n", e.what());
    return 1;
  }
  std::printf("qsd_sim: %s -> %s\n", sim.LinkPath().c_str(), sim.SlavePath().c_str());
  // Output to a pipe is fully buffered, so without the flush a program waiting for this ready line
  // would not see it.
  std::fflush(stdout);
  // Detached because getline can block for good, and a join would then hang the shutdown.
  std::thread(ReadFaults, std::ref(sim)).detach();  // ends with the process
  int sig = 0;
  sigwait(&set, &sig);
  sim.Stop();
  // Ends here, without destroying the simulator under the fault reader, which may still use it.
  std::fflush(stdout);
  // _Exit runs no destructors or exit handlers and does not flush stdio on Linux, hence the flush
  // just above.
  std::_Exit(0);
}
