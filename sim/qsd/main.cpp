// qsd_sim: plays QSD controllers on a pseudo-terminal until SIGINT or SIGTERM.
// Usage: qsd_sim --dir FOLDER --com N --controller ADDRESS[:GROUP[:BACKWARD:FORWARD]] ...
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/qsd/qsd_simulator.h"

namespace {

bool ParseInt(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end;
}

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

int Usage() {
  std::fprintf(stderr,
               "usage: qsd_sim --dir FOLDER --com N --controller ADDRESS[:GROUP[:BACKWARD:FORWARD]] ...\n");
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
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  sim.Stop();
  return 0;
}
