#pragma once
// The line between a heating-controller protocol and the simulator: a real pseudo-terminal
// served by the Vorlet plug-in (loaded with dlopen), or loopback TCP.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "device/tzmcommdata.h"
#include "drivers/kth9/tzmkth9serialprotocol.h"
#include "sim/kth9/kth9_simulator.h"

namespace kth9test {

enum class Transport { Serial, Tcp };

inline TZMObject* FindByName(TZMObject* owner, const std::string& name) {
  auto* list = owner->GetContainedObjectList();
  for (int i = 0; i < list->Count(); ++i)
    if (list->Get(i)->GetName() == name) return list->Get(i);
  return nullptr;
}

// The frame provider plug-in, loaded once per test program and never unloaded.
inline TZMObject* CreateVorlet() {
  static void* library = [] {
    std::string path = ORVEX_RUN_DIR "/dll/objects/Vorlet.so";
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }();
  if (!library) return nullptr;
  auto create = reinterpret_cast<TZMObject* (*)()>(dlsym(library, "CreateObject"));
  return create ? create() : nullptr;
}

class Line {
 public:
  Line() {
    comDir_ = std::filesystem::temp_directory_path() / ("orvex-kth9-" + std::to_string(getpid()) + "-" +
                                                        std::to_string(++counter_));
    kth9sim::Kth9Simulator::Options options;
    options.linkDir = comDir_.string();
    options.linkName = "COM7";
    options.tcpPort = 0;
    simulator_ = std::make_unique<kth9sim::Kth9Simulator>(options);
  }
  ~Line() {
    simulator_->Stop();  // its thread is gone before the pointer is
    simulator_.reset();
    delete provider_;
    unsetenv("ORVEX_COM_DIR");
    std::error_code ec;
    std::filesystem::remove_all(comDir_, ec);
  }

  // Starts the simulator and puts the protocol on the transport; false with a failure recorded.
  void Attach(TZMKTH9SerialProtocol* protocol, Transport transport) {
    std::string error;
    ASSERT_TRUE(simulator_->Start(&error)) << error;
    setenv("ORVEX_COM_DIR", comDir_.c_str(), 1);
    provider_ = CreateVorlet();
    ASSERT_NE(provider_, nullptr) << dlerror();
    auto* record = dynamic_cast<TZMCommData*>(protocol->GetFrameData());
    ASSERT_NE(record, nullptr);
    record->GetCommSettings()->SetName("COM7");
    TZMObject* fd = FindByName(provider_, "FD");
    ASSERT_NE(fd, nullptr);
    protocol->GetFDSignal()->ConnectToObject(fd);
    if (transport == Transport::Tcp) {
      protocol->SetCommunicationType(1);
      TZMFrameTCP* frame = protocol->GetTCPProtocol()->GetTCPFrame();
      frame->SetHost("127.0.0.1");
      frame->SetPort(simulator_->TcpPort());
      // The first transaction of a TCP link only connects.
      AnsiString text;
      protocol->ReadText253(&text);
      ASSERT_TRUE(simulator_->Peer().WaitForTcpClient(std::chrono::seconds(10)));
    }
    simulator_->Peer().ClearRequests();
  }

  kth9sim::Kth9Simulator& Sim() { return *simulator_; }
  kth9sim::Kth9Controller& Controller() { return simulator_->Controller(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path comDir_;
  std::unique_ptr<kth9sim::Kth9Simulator> simulator_;
  TZMObject* provider_ = nullptr;
};

}  // namespace kth9test
