// The exports of the controls library: every control reaches the one simulated PLC of the process.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "outside/plc/plc_controls_api.h"
#include "outside/plc/simulated_control.h"
#include "platform/dynamic_library.h"

namespace {

// The settings file beside this library.
std::string SettingsFile() {
  Dl_info info{};
  // Asks the loader which file contains this function, which gives the library's own path and not
  // that of the program that loaded it.
  if (::dladdr(reinterpret_cast<void*>(&CreatePLCControl), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  // A path without a slash leaves the bare file name, which is then looked up in the working
  // directory.
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + plcsim::SwitchSettings::kFileName;
}

// Built on first use, once even if threads race, so later changes to the settings file or the
// environment variable have no effect.
std::shared_ptr<plcsim::SimulatedPlc> ThePlc() {
  static auto plc = [] {  // lives as long as the library
    auto made = std::make_shared<plcsim::SimulatedPlc>();
    made->SetPowerOnSwitches(
        plcsim::SwitchSettings::Read(SettingsFile(), std::getenv(plcsim::SwitchSettings::kVariable)));
    // Comes after the power-on switches are set, so that the first power-on state already uses
    // them.
    made->Reset();
    return made;
  }();
  return plc;
}

// An exact, case-sensitive match; the argument must not be null, which CreatePLCControl checks
// first.
bool Served(const char* controlClass) {
  for (const char* known : {PLCControl::kFXCPU, PLCControl::kQCPUQ, PLCControl::kQNUDECPUUDP})
    if (std::strcmp(controlClass, known) == 0) return true;
  return false;
}

}  // namespace

PLATFORM_PLUGIN_ABI();

extern "C" {

PLCControl* CreatePLCControl(const char* controlClass) {
  if (controlClass == nullptr || !Served(controlClass)) return nullptr;
  // The control shares ownership of the PLC, so deleting it leaves the machine's state for the
  // others.
  return new plcsim::SimulatedControl(controlClass, ThePlc());
}

void PLCSim_Reset(void) { ThePlc()->Reset(); }
void PLCSim_AddAxis(int32_t axis, double backwardSwitch, double forwardSwitch) {
  ThePlc()->AddAxis(axis, backwardSwitch, forwardSwitch);
}
double PLCSim_AxisPosition(int32_t axis) { return ThePlc()->AxisPosition(axis); }
int32_t PLCSim_AxisMoving(int32_t axis) { return ThePlc()->AxisMoving(axis) ? 1 : 0; }
int32_t PLCSim_AxisStarts(int32_t axis) { return ThePlc()->AxisStarts(axis); }
void PLCSim_SetRelay(int32_t number, int32_t on) { ThePlc()->SetRelay(number, on != 0); }
void PLCSim_SetFailing(int32_t failing) { ThePlc()->SetFailing(failing != 0); }

}  // extern "C"
