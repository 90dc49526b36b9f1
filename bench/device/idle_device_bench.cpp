// CPU of an idle device: a device polling a silent peer once a second through Vorlet.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <thread>

#include "device/tzmabstractdevice.h"
#include "device/tzmcommdata.h"
#include "device/tzmserialprotocol2.h"
#include "frame_peer.h"

namespace {

// Measures the CPU time of the whole process, user plus system, while one device polls a peer that
// never replies. The benchmark loads the plug-in, joins its "FD" object to the protocol, then
// switches the device on through its first contained slot, sleeps three seconds and switches it
// off. Readings taken around that span give the share of one core: 0.03 s of CPU over 3 s of wall
// time is 1 percent. The peer and the main thread run in the same process, so their time counts
// too.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class PollingDevice : public TZMAbstractDevice {
 public:
  PollingDevice(TZMSerialProtocol2& protocol, TZMCommData& record) : protocol_(protocol), record_(record) {}
  ~PollingDevice() override {
    // The worker calls the overrides of this class and uses both references, so it has to be
    // finished before this part of the object is destroyed.
    Terminate();
    WaitFor(0xFFFFFFFFu);
  }
  void ReadCycle() override {
    TZMDataString data;
    protocol_.SendCommand(&record_, 0x10, &data);
  }
  void SendPendingRequests() override {}
  void FirstRunInit() override {
    WriteScope hold(this);
    FirstRun = false;
  }
  uint64_t GetStatusWord() override { return 1; }

 private:
  TZMSerialProtocol2& protocol_;
  TZMCommData& record_;
};

void IdleDevicePollingSilentPeer(benchmark::State& state) {
  sim::FramePeer peer;
  peer.StartPty();
  sim::PeerAction silent;
  silent.kind = sim::PeerAction::Kind::Silent;
  peer.SetDefaultAction(silent);
  std::string path = std::string(ORVEX_RUN_DIR) + "/dll/objects/Vorlet.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto create = library ? reinterpret_cast<TZMObject* (*)()>(dlsym(library, "CreateObject")) : nullptr;
  if (!create) {
    state.SkipWithError("Vorlet.so not loaded");
    return;
  }
  TZMObject* provider = create();
  TZMSerialProtocol2 protocol;
  protocol.SetProtocolRetryNo(1);
  auto* list = provider->GetContainedObjectList();
  for (int i = 0; i < list->Count(); ++i)
    if (list->Get(i)->GetName() == "FD") protocol.GetFDSignal()->ConnectToObject(list->Get(i));
  TZMCommData record;
  record.GetCommSettings()->SetName(peer.SlavePath());
  record.SetReadTimeout(600);
  record.SetRequestReply(true);
  record.SetReplyLength(8);
  for (auto _ : state) {
    // Created inside the loop so that its destructor ends the worker before the provider is
    // deleted and before the protocol and record go out of scope.
    PollingDevice device(protocol, record);
    device.FSetRepeatTime(1000);
    double cpuBefore = CpuSeconds();
    auto wallBefore = std::chrono::steady_clock::now();
    auto* ce = dynamic_cast<TZMSlot1<bool>*>(device.GetContainedObjectList()->Get(0));
    ce->Push(true);
    ce->Fire();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ce->Push(false);
    ce->Fire();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpuBefore) / wall;
  }
  delete provider;
}
BENCHMARK(IdleDevicePollingSilentPeer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
