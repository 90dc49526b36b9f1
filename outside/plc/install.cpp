// Installs the simulated PLC as the process's controls, for programs that link the stand-in.
#include "outside/plc/simulated_control.h"

namespace plcsim {

PLCControl::Factory Install(std::shared_ptr<SimulatedPlc> plc) {
  return PLCControl::SetFactory([plc](const std::string& controlClass) -> std::unique_ptr<PLCControl> {
    return std::make_unique<SimulatedControl>(controlClass, plc);
  });
}

}  // namespace plcsim
