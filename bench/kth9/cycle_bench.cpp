// One full read cycle of the heating-controller device (seven transactions) against the
// simulator on a pseudo-terminal through the Vorlet plug-in; the argument is the port pause
// in milliseconds (20 is the device's own setting, 0 shows the cost of the line and the stack).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "device/tzmcommdata.h"
#include "drivers/kth9/tzmkth9device.h"
#include "drivers/kth9/tzmkth9serialprotocol.h"
#include "sim/kth9/kth9_simulator.h"

namespace {

TZMObject* FindByName(TZMObject* owner, const std::string& name) {
  auto* list = owner->GetContainedObjectList();
  for (int i = 0; i < list->Count(); ++i)
    if (list->Get(i)->GetName() == name) return list->Get(i);
  return nullptr;
}

// Counts the cycles that reported a lost line (status word 1).
struct FailureCounter : TZMObject {
  FailureCounter() { slot.SetCallback(&FailureCounter::OnStatus, this); }
  void OnStatus(uint64_t word) { count += word == 1 ? 1 : 0; }
  TZMSlot1<uint64_t> slot;
  int count = 0;
};

void BM_ReadCycleOverPty(benchmark::State& state) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orvex-kth9-bench-" + std::to_string(getpid()));
  kth9sim::Kth9Simulator::Options options;
  options.linkDir = dir.string();
  options.linkName = "COM9";
  kth9sim::Kth9Simulator simulator(options);
  std::string error;
  if (!simulator.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  setenv("ORVEX_COM_DIR", dir.c_str(), 1);
  std::string path = ORVEX_RUN_DIR "/dll/objects/Vorlet.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto create = library ? reinterpret_cast<TZMObject* (*)()>(dlsym(library, "CreateObject")) : nullptr;
  if (!create) {
    state.SkipWithError("cannot load Vorlet.so");
    return;
  }
  std::unique_ptr<TZMObject> provider(create());
  {
    TZMKTH9Device device;
    auto* record = dynamic_cast<TZMCommData*>(device.GetProtocol()->GetFrameData());
    record->GetCommSettings()->SetName("COM9");
    record->SetPortPause(static_cast<uint32_t>(state.range(0)));
    FindByName(&device, "FD")->ConnectToObject(FindByName(provider.get(), "FD"));
    if (device.ReadStatus() != 0) {
      state.SkipWithError("the simulator does not answer");
    } else {
      FailureCounter failures;
      FindByName(&device, "Status")->ConnectToObject(&failures.slot);
      for (auto _ : state) device.ReadCycle();
      state.counters["failed_cycles"] = failures.count;
    }
  }
  provider.reset();
  simulator.Stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(BM_ReadCycleOverPty)->Arg(20)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
