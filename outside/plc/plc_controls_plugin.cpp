// The exports of the controls library: every control reaches the one simulated PLC of the process.
#include <cstring>
#include <memory>

#include "outside/plc/plc_controls_api.h"
#include "outside/plc/simulated_control.h"

namespace {

std::shared_ptr<plcsim::SimulatedPlc> ThePlc() {
  static auto plc = std::make_shared<plcsim::SimulatedPlc>();  // lives as long as the library
  return plc;
}

bool Served(const char* controlClass) {
  for (const char* known : {PLCControl::kFXCPU, PLCControl::kQCPUQ, PLCControl::kQNUDECPUUDP})
    if (std::strcmp(controlClass, known) == 0) return true;
  return false;
}

}  // namespace

extern "C" {

PLCControl* CreatePLCControl(const char* controlClass) {
  if (controlClass == nullptr || !Served(controlClass)) return nullptr;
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
