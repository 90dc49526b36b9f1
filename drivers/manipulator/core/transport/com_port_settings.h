#pragma once
#include <cstdint>

#include "drivers/manipulator/core/transport/line_settings.h"
#include "drivers/manipulator/core/transport/port_settings.h"

namespace Zelmar {

// One axis's serial line: time-out per transaction, line settings, queue sizes.
class COMPortSettings : public PortSettings {
 public:
  COMPortSettings();

  void SetTimeOut(uint32_t ms);
  uint32_t GetTimeOut();
  void SetLineSettings(const LineSettings& settings);
  LineSettings GetLineSettings();
  uint32_t GetReceiveQueueSize();
  uint32_t GetSendQueueSize();

 private:
  uint32_t timeOut_ = 50;
  LineSettings line_;
  uint32_t receiveQueue_ = 1024;
  uint32_t sendQueue_ = 1024;
};

}  // namespace Zelmar
