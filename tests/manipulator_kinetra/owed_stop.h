#pragma once
// A stop owed to a silent QSD controller, as the hosts of Kinetra.so in this process see it: the
// library's threads are this process's, the simulated controllers too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/qsd/qsd_simulator.h"
#include "tests/support/wait_for.h"

namespace owed_stop {

// Whether a thread of this process has that name now.
inline bool HasThread(const std::string& name) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "comm");
    std::string comm;
    if (std::getline(in, comm) && comm == name) return true;
  }
  return false;
}

// The stop just asked of `axis`, whose controller at `address` went silent while it moved, is
// owed: once the stop's re-sends are over, the poll sends it, and only it, again and again; the
// axis drives on meanwhile.
inline void ExpectOwed(qsdsim::QsdSimulator& sim, int address, const std::string& axis) {
  ASSERT_TRUE(WaitFor([&] { return !HasThread("Stop " + axis); }));
  const size_t missedBefore = sim.State(address).missed.size();
  ASSERT_TRUE(WaitFor([&] {
    const auto missed = sim.State(address).missed;
    return missed.size() >= missedBefore + 2 && missed.back() == 'H' && missed[missed.size() - 2] == 'H';
  })) << "the stop is not owed to " << axis << "'s controller";
  ASSERT_TRUE(sim.State(address).moving);
}

}  // namespace owed_stop
