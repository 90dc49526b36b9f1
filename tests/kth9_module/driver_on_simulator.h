#pragma once
// The driver as the shell runs it: KTH9.so opened with dlopen, CreateDriver in a run directory
// of the test's own, the panel registered with a layered-window application, and the device
// talking over loopback TCP to the controller simulator.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "device/tzmdriverdll.h"
#include "drivers/kth9/module/tzmkth9devicesetup.h"
#include "drivers/kth9/module/tzmkthform.h"
#include "drivers/kth9/tzmkth9device.h"
#include "drivers/kth9/tzmkth9serialprotocol.h"
#include "panels/tzmlayeredapplication.h"
#include "platform/dialog_service.h"
#include "run_folder.h"
#include "sim/kth9/kth9_simulator.h"
#include "platform/gui_thread.h"

namespace kth9test {

// Serves GUI events (this is the GUI thread) until the condition holds.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000) {
  platform::EnsureGuiThread();  // the test's application is adopted on this thread
  return platform::WaitServingEvents(condition, std::chrono::milliseconds(timeoutMs));
}

class DriverOnSimulator : public ::testing::Test {
 protected:
  using State = kth9sim::ControllerState;

  void SetUp() override {
    previousDir_ = std::filesystem::current_path();
    kth9sim::Kth9Simulator::Options options;
    options.tcpPort = 0;
    simulator_ = std::make_unique<kth9sim::Kth9Simulator>(options);
    std::string error;
    ASSERT_TRUE(simulator_->Start(&error)) << error;
    simulator_->Controller().With([](State& s) {
      s.zones[0].name = " OVEN";
      s.zones[1].name = " BAKE";
    });

    library_ = dlopen(RunFolder::Library().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    auto create = reinterpret_cast<TZMAbstractDriverDLL* (*)(char*, int32_t)>(dlsym(library_, "CreateDriver"));
    ASSERT_NE(create, nullptr);
    std::string dir = folder_.Path().string();
    driver_ = create(dir.data(), 1);
    ASSERT_NE(driver_, nullptr);
    device_ = dynamic_cast<TZMKTH9Device*>(driver_->GetDevice());
    panel_ = dynamic_cast<TZMKTHForm*>(driver_->GetForm());
    ASSERT_NE(device_, nullptr);
    ASSERT_NE(panel_, nullptr);
    // The setup form is joined to the device as its form.
    TZMSet<TAbstractForm*>* forms = device_->GetConnectedToFormList();
    for (int i = 0; i < forms->Count() && !setup_; ++i) setup_ = dynamic_cast<TZMKTH9DeviceSetup*>(forms->Get(i));
    ASSERT_NE(setup_, nullptr);
    TZMKTH9SerialProtocol* protocol = device_->GetProtocol();
    protocol->SetCommunicationType(1);
    protocol->GetTCPProtocol()->GetTCPFrame()->SetHost("127.0.0.1");
    protocol->GetTCPProtocol()->GetTCPFrame()->SetPort(simulator_->TcpPort());
    app_.AddWindow(panel_);
  }

  void TearDown() override {
    if (panel_) app_.RemoveWindow(panel_);
    delete driver_;  // switches the device off first
    if (simulator_) simulator_->Stop();
    std::filesystem::current_path(previousDir_);
  }

  // Switches the device on and waits until the panel has a good status word and shows the
  // controller's zone names.
  void SwitchOn() {
    driver_->SetCE(1);
    ASSERT_TRUE(WaitFor([&] {
      return !panel_->GetNoCommunication() && panel_->GetZoneName(0) == "OVEN" && panel_->GetZoneName(1) == "BAKE";
    }));
  }
  // Waits until the controller's state satisfies pred (the device thread sends on its cycle).
  bool WaitForController(const std::function<bool(const State&)>& pred) {
    return WaitFor([&] { return pred(simulator_->Controller().State()); });
  }
  bool WaitForPanel(const std::function<bool(const TZMKTHPanelLogic&)>& pred) {
    return WaitFor([&] { return pred(panel_->State()); });
  }

  platform::ScriptedDialogs dialogs_;
  RunFolder folder_{"kth9-ui"};
  std::filesystem::path previousDir_;
  std::unique_ptr<kth9sim::Kth9Simulator> simulator_;
  void* library_ = nullptr;
  TZMAbstractDriverDLL* driver_ = nullptr;
  TZMKTH9Device* device_ = nullptr;
  TZMKTHForm* panel_ = nullptr;
  TZMKTH9DeviceSetup* setup_ = nullptr;
  TZMLayeredApplication app_;
};

}  // namespace kth9test
