#pragma once
// QSD axes on a simulated line: the simulator's pseudo-terminal linked as COMn in a temporary
// folder that ORVEX_COM_DIR names, a frame with the "COM#" port prototype, and axes made on it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "drivers/manipulator/core/transport/com_port.h"
#include "drivers/manipulator/core/transport/frame.h"
#include "drivers/manipulator/core/motors/qsd.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "sim/qsd/qsd_simulator.h"
#include "tests/manipulator_qsd/temp_dir.h"

class QsdLineTest : public ::testing::Test {
 protected:
  static constexpr int kCom = 7;
  // Replies take well under a millisecond, but the simulator answers from a thread of this process,
  // which a loaded machine may leave waiting for half a second.
  static constexpr int kTimeOutMs = 5000;

  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    ::setenv("ORVEX_COM_DIR", dir_.Path().c_str(), 1);
    sim_ = MakeSimulator(kCom);
    sim_->AddController(5, 1);
    sim_->AddController(6, 1);
    sim_->Start();
    prototype_ = new Zelmar::COMPort;
    frame_.ContainObject(prototype_);
  }

  void TearDown() override { ::unsetenv("ORVEX_COM_DIR"); }

  std::unique_ptr<qsdsim::QsdSimulator> MakeSimulator(int com) {
    return std::make_unique<qsdsim::QsdSimulator>(qsdsim::QsdSimulator::Options{dir_.Path(), com});
  }

  std::unique_ptr<QSD> MakeAxis(int address, int com = kCom, int group = 1) {
    auto axis = std::make_unique<QSD>();
    axis->GetSerialProtocol()->ConnectObject(&frame_);
    axis->SetCOM(com);
    axis->SetAddress(address);
    axis->SetGroup(group);
    axis->GetSerialProtocol()->SetProtocolTimeOut(kTimeOutMs);
    return axis;
  }

  // The port objects open on the frame's prototype.
  int PortCount() { return prototype_->GetCopyList()->Count(); }

  // Polls a condition until it holds or the generous deadline passes.
  static bool WaitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  TempDir dir_;
  Zelmar::Frame frame_;  // destroyed after the axes a test makes
  Zelmar::COMPort* prototype_ = nullptr;
  std::unique_ptr<qsdsim::QsdSimulator> sim_;
};
