#pragma once
#include <cstdint>

namespace Zelmar {

// Status bits of one serial transaction.
enum FrameStatus : uint32_t {
  FrameWriteError = 1,
  FrameReadError = 2,
  FrameTimeOut = 4,
  FrameDeviceGone = 8,
  FrameWithheld = 16,  // not sent: its controller is owed a stop, which goes first
};

}  // namespace Zelmar
