#include "drivers/manipulator/core/transport/serial_protocol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "drivers/manipulator/core/transport/com_port_settings.h"
#include "drivers/manipulator/core/transport/frame_data.h"
#include "platform/com_port_path.h"

using Zelmar::CriticalSection;

SerialProtocol::SerialProtocol() : Zelmar::Object(nullptr) {}

unsigned char SerialProtocol::Checksum(const char* data, unsigned count) {
  if (!data) return 0;
  unsigned char sum = 0;
  for (unsigned i = 0; i < count; ++i)
    sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(data[i]));
  return sum;
}

void SerialProtocol::SendFrame(Zelmar::COMPortSettings* settings) { SendFrame(settings, GetRetries()); }

uint32_t SerialProtocol::GetRetries() {
  CriticalSection::Scope lock(this);
  return retries_;
}

void SerialProtocol::SendFrame(Zelmar::COMPortSettings* settings, uint32_t retries) {
  if (!settings) return;
  Transact(settings, retries);
  NoteLine(settings);
}

std::string SerialProtocol::PortFaultText(const std::string& name, int error) {
  const std::string path = platform::ComPortPath(name);
  if (path.empty()) return name + ": no such port";
  const std::string where = path == name ? name : name + " (" + path + ")";
  return where + ": " + std::strerror(error);
}

void SerialProtocol::NoteLine(Zelmar::COMPortSettings* settings) {
  const Zelmar::FrameData& frame = settings->Frame();
  if (frame.status & Zelmar::FrameWithheld) return;
  // A port that could not be opened, or whose device went away; a silent or garbled controller
  // behind an open port is no port fault.
  const bool lineFault = (frame.status & Zelmar::FrameDeviceGone) ||
                         ((frame.status & Zelmar::FrameWriteError) && frame.lastError != 0 && frame.lastError != EMSGSIZE);
  if ((frame.status & (Zelmar::FrameWriteError | Zelmar::FrameDeviceGone)) == 0 || lineFault) {
    const std::string fault = lineFault ? PortFaultText(settings->PortName(), frame.lastError != 0 ? frame.lastError : ENODEV) : std::string();
    bool changed = false;
    {
      CriticalSection::Scope lock(this);
      changed = fault != portFault_;
      portFault_ = fault;
    }
    // Once per outage, not once per poll.
    if (changed && !fault.empty()) std::fprintf(stderr, "Manipulator: no communication on %s\n", fault.c_str());
  }
}

std::string SerialProtocol::PortFault() {
  CriticalSection::Scope lock(this);
  return portFault_;
}

void SerialProtocol::Transact(Zelmar::COMPortSettings* settings, uint32_t retries) {
  int address, group, driver, source;
  {
    CriticalSection::Scope lock(this);
    address = deviceAddress_;
    group = logicalGroup_;
    driver = driverAddress_;
    source = sourceByte_;
  }
  Zelmar::FrameData& frame = settings->Frame();
  const uint32_t n = frame.sendLength;
  if (n > 255 || n + 8 > Zelmar::FrameData::kBufferSize) {
    frame.status = Zelmar::FrameWriteError;
    frame.lastError = EMSGSIZE;
    return;
  }
  frame.send[0] = kStartByte;
  frame.send[1] = static_cast<uint8_t>(n);
  frame.send[2] = static_cast<uint8_t>(address);
  frame.send[3] = static_cast<uint8_t>(source);
  frame.send[4] = static_cast<uint8_t>(group);
  frame.send[5] = static_cast<uint8_t>(driver);
  frame.sendLength += 7;
  frame.send[7 + n] = Checksum(reinterpret_cast<const char*>(frame.send.data()) + 1, 6 + n);
  frame.sendLength += 1;

  // The broadcast address or group reaches many controllers: a garbled answer is no reason to repeat.
  const bool broadcast = uint8_t(address) == motor::kBroadcastAddress || uint8_t(group) == motor::kBroadcastGroup;
  // Until a port runs the transaction it counts as failed: a protocol joined to no frame, or a
  // name no port serves, must not read as an all-zero answer.
  frame.status = Zelmar::FrameWriteError | Zelmar::FrameDeviceGone;
  frame.lastError = ENODEV;
  frame.late = false;
  Deliver(settings);
  for (uint32_t attempt = 0;; ++attempt) {
    if (frame.status & Zelmar::FrameWithheld) return;  // nothing was tried: no answer, nothing learnt of the line
    if (frame.status & Zelmar::FrameTimeOut) frame.late = true;
    const bool answered = frame.status != Zelmar::FrameTimeOut && frame.status != Zelmar::FrameReadError &&
                          frame.ReplyChecksumMatches();
    if (!broadcast && !(frame.status & Zelmar::FrameDeviceGone)) lastTryAnswered_ = answered;
    if (answered) return;
    if (broadcast) return;
    // A command frame is not sent again once its controller is owed a stop; a stop's re-sends go on.
    const bool withheld = frame.withheldWhile != nullptr && frame.withheldWhile->load();
    if (attempt >= retries || retriesEnded_.load() || withheld) break;
    frame.status = Zelmar::FrameWriteError | Zelmar::FrameDeviceGone;
    frame.lastError = ENODEV;
    Deliver(settings);
  }
  // Still garbled after the last try: the words of such a reply are not to be trusted.
  if (frame.status == 0) {
    frame.status = Zelmar::FrameReadError;
    frame.lastError = EBADMSG;
  }
}

void SerialProtocol::Deliver(Zelmar::COMPortSettings* settings) {
  std::vector<Zelmar::Object*> to;
  GetContainedObjectList()->ForEach([&to](Zelmar::Object* o) { to.push_back(o); });
  GetConnectedObjectList()->ForEach([&to](Zelmar::Object* o) { to.push_back(o); });
  for (Zelmar::Object* o : to) o->Notify(settings);
}

void SerialProtocol::SetDeviceAddress(int address) {
  CriticalSection::Scope lock(this);
  deviceAddress_ = address;
}

int SerialProtocol::GetDeviceAddress() {
  CriticalSection::Scope lock(this);
  return deviceAddress_;
}

void SerialProtocol::SetLogicalGroup(int group) {
  CriticalSection::Scope lock(this);
  logicalGroup_ = group;
}

int SerialProtocol::GetLogicalGroup() {
  CriticalSection::Scope lock(this);
  return logicalGroup_;
}

void SerialProtocol::SetPortNumber(int number) {
  CriticalSection::Scope lock(this);
  portNumber_ = number;
}

int SerialProtocol::GetPortNumber() {
  CriticalSection::Scope lock(this);
  return portNumber_;
}
