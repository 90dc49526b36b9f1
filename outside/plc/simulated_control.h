#pragma once
// A PLC-communication control on a simulated PLC: properties by name, an open link, and device
// access carried to the PLC. Install() makes every control class of the PLC layer one of these.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "drivers/manipulator/core/plc/plc_control.h"
#include "outside/plc/simulated_plc.h"

namespace plcsim {

class SimulatedControl : public PLCControl {
 public:
  SimulatedControl(std::string controlClass, std::shared_ptr<SimulatedPlc> plc);

  void SetProperty(const std::string& name, int32_t value) override;
  int32_t GetProperty(const std::string& name) override;
  void SetTextProperty(const std::string& name, const std::string& value) override;
  std::string GetTextProperty(const std::string& name) override;
  int32_t Open() override;
  int32_t Close() override;
  int32_t ReadDeviceBlock(const std::string& device, int32_t count, int32_t* words) override;
  int32_t WriteDeviceBlock(const std::string& device, int32_t count, const int32_t* words) override;
  int32_t ReadDeviceBlock2(const std::string& device, int32_t count, int16_t* words) override;
  int32_t WriteDeviceBlock2(const std::string& device, int32_t count, const int16_t* words) override;
  int32_t SetDevice2(const std::string& device, int16_t value) override;
  int32_t GetDevice2(const std::string& device, int16_t* value) override;
  int32_t SetDevice(const std::string& device, int32_t value) override;
  int32_t GetDevice(const std::string& device, int32_t* value) override;

  const std::string& ControlClass() const { return class_; }
  bool IsOpen();

 private:
  std::string class_;
  std::shared_ptr<SimulatedPlc> plc_;
  std::mutex mutex_;
  std::map<std::string, int32_t> properties_;
  std::map<std::string, std::string> texts_;
  bool open_ = false;
};

// Makes every PLC control of the process a SimulatedControl on plc; returns the previous factory.
PLCControl::Factory Install(std::shared_ptr<SimulatedPlc> plc);

}  // namespace plcsim
