#pragma once
#include <string>

#include "drivers/manipulator/core/transport/port.h"
#include "platform/serial_port.h"

namespace Zelmar {

class COMPortSettings;
class FrameData;

// A serial port shared by every axis on one line. Notify with a COMPortSettings runs one
// transaction (purge, write, read) under the port lock, opening the line when needed.
class COMPort : public Port {
 public:
  explicit COMPort(Object* base = nullptr);
  ~COMPort() override;

  // A new port for the settings' name, whose base object is this one, owned by the settings.
  Port* CreateCopy(Object* settings) override;
  void Notify(void* data) override;

  // 0 or the errno of the failure; the state becomes Open or OpenFailed.
  int Open(COMPortSettings* settings);
  int Configure(COMPortSettings* settings);
  void Close();
  uint32_t Write(FrameData& frame, platform::SerialPort::Clock::time_point deadline);
  uint32_t Read(FrameData& frame, platform::SerialPort::Clock::time_point deadline);

  // The device path the last open used (for messages and tests).
  std::string DevicePath();

 private:
  // One try of the settings' frame in its turn on the line: not sent when withheld, and a stop
  // left unanswered holds its controller's commands before the turn passes on.
  void Transaction(COMPortSettings* settings);
  // The try itself: purge, write, read.
  void Exchange(COMPortSettings* settings);
  // Write without waiting for the send queue to empty.
  uint32_t Queue(FrameData& frame, platform::SerialPort::Clock::time_point deadline);

  platform::SerialPort line_;
  std::string devicePath_;
};

}  // namespace Zelmar
