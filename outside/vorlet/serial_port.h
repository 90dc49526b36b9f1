#pragma once
// One COM port of the frame provider: the platform's serial line, with the provider's exchange
// rules (reply length, end pattern, port pause) and its error codes, one exchange at a time.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "device/dcb.h"
#include "platform/serial_port.h"

namespace vorlet {

struct TransactionLimits {
  uint32_t writeTimeoutMs = 0;
  uint32_t readTimeoutMs = 0;
  uint32_t portPauseMs = 0;  // kept between the end of one exchange and the start of the next
  int32_t replyLength = 0;   // bytes to wait for; 0 collects until a quiet gap or the time-out
  bool requestReply = false;
  std::vector<uint8_t> endPattern;  // a reply ends early when it ends with these bytes
};

// The line settings a DCB asks for.
platform::SerialSettings SettingsOf(const DCB& dcb);

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the port by name (COMn rule) with the line settings; 0 or 0x10000001 with a reason.
  uint32_t Open(const std::string& name, const DCB& dcb);
  // Applies new line settings to the open port.
  uint32_t Configure(const DCB& dcb);
  bool IsOpen() const { return line_.IsOpen(); }
  const std::string& Name() const { return name_; }
  const std::string& Path() const { return path_; }
  const std::string& LastReason() const { return reason_; }
  void Close();

  // Drops stale input, writes the frame and collects the reply into *reply.
  // 0: done; 0x10000001: the device vanished (the port is closed); 0x10000050: nothing came;
  // 0x10000010: the reply stayed shorter than asked; 0x1000FF00: the write did not finish in time.
  uint32_t Transact(const uint8_t* send, size_t size, std::vector<uint8_t>* reply, const TransactionLimits& limits);

 private:
  uint32_t Lost(const char* what);
  uint32_t WriteTimedOut();

  platform::SerialPort line_;
  std::string name_;
  std::string path_;
  std::string reason_;
  std::chrono::steady_clock::time_point lastEnd_{};
};

}  // namespace vorlet
