#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "drivers/manipulator/core/line_settings.h"

namespace Zelmar {

// One open tty in raw, non-blocking mode, held exclusively (flock), with deadline-bounded
// write and read. Not thread-safe: the port lock serialises its users.
class SerialLine {
 public:
  using Clock = std::chrono::steady_clock;

  SerialLine() = default;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;
  ~SerialLine();

  // 0 or the errno of the failure (EBUSY when another holder has the line).
  int Open(const std::string& path);
  // 0 or the errno of the failed call.
  int Configure(const LineSettings& settings);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }

  // Throws away what waits in both directions; false when the queues do not empty in time.
  bool Purge(Clock::time_point deadline);
  // Status bits of FrameStatus; osError gets the errno of a failed call.
  uint32_t Write(const uint8_t* data, size_t count, Clock::time_point deadline, int32_t& osError);
  uint32_t Read(uint8_t* data, size_t count, Clock::time_point deadline, int32_t& osError);

  // Errors that mean the device itself is gone (unplugged adapter, closed pseudo-terminal).
  static bool IsGoneError(int error);

 private:
  int fd_ = -1;
};

}  // namespace Zelmar
