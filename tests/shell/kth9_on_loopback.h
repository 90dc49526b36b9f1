#pragma once
// The heating controller's simulator on a loopback TCP port of its own, for the tests that run
// Orvex against it; null (the failure already reported) when it cannot start.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/kth9/kth9_simulator.h"

namespace orvex_test {

inline std::unique_ptr<kth9sim::Kth9Simulator> Kth9OnLoopback() {
  kth9sim::Kth9Simulator::Options options;
  options.tcpPort = 0;  // any free port
  auto simulator = std::make_unique<kth9sim::Kth9Simulator>(options);
  std::string error;
  if (!simulator->Start(&error)) {
    ADD_FAILURE() << "the heating simulator did not start: " << error;
    return nullptr;
  }
  return simulator;
}

}  // namespace orvex_test
