#pragma once
#include <cstdint>
#include <string>

#include "drivers/manipulator/core/transport/frame_data.h"
#include "drivers/manipulator/core/kernel/zelmar_object.h"

namespace Zelmar {

// What an axis wants of a port: its name (the port name) and its own transaction record.
// The port object it uses is contained in it; several settings may own the same port.
class PortSettings : public Object {
 public:
  enum Transfer : uint32_t { TransferRead = 1, TransferWrite = 2 };

  PortSettings();
  ~PortSettings() override;

  // Lets go of the ports in use first, so a renamed axis never keeps its old line open.
  void SetName(const char* text) override;
  // Passes data (or this object) to every contained port, else to every connected object.
  void Notify(void* data) override;

  std::string PortName();
  FrameData& Frame() { return frameData_; }
  uint32_t TransferFlags() const { return transferFlags_; }

  // Lets go of every contained port; a port left without owners is deleted and so closed.
  void ReleasePorts();

 private:
  FrameData frameData_;
  uint32_t transferFlags_ = TransferRead | TransferWrite;
};

}  // namespace Zelmar
