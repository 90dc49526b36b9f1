#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "drivers/manipulator/core/kernel/zelmar_object.h"
#include "drivers/manipulator/core/motors/motor_values.h"

namespace Zelmar {
class COMPortSettings;
class FrameData;
}  // namespace Zelmar

// The frame header of one axis and the send with re-sends. The settings reach the connected
// frame object, which runs the transaction on the shared port.
class SerialProtocol : public Zelmar::Object {
 public:
  static constexpr uint8_t kStartByte = 0xAA;

  SerialProtocol();

  // The 8-bit sum of `count` bytes; 0 for a null pointer.
  static unsigned char Checksum(const char* data, unsigned count);
  // Completes header and checksum of the frame in the settings' record and runs it,
  // re-sending on a wrong reply checksum.
  void SendFrame(Zelmar::COMPortSettings* settings);
  // The same with at most `resends` re-sends instead of the protocol's own count.
  void SendFrame(Zelmar::COMPortSettings* settings, uint32_t resends);
  // The protocol's own count of re-sends.
  uint32_t GetRetries();
  // From now on every frame has one try: a frame under way ends after the try it is in, and no
  // frame is sent again. For a program's end: a silent controller's re-tries would hold the line
  // from the others' answers.
  void EndRetries() { retriesEnded_ = true; }
  // Held while a stop is owed to the controller (and from the moment a stop's try goes unanswered):
  // a command frame that had no answer is not sent again, and one that has not reached the line
  // yet is not sent at all, so the stop goes out before anything else.
  void HoldCommands(bool held) { commandsHeld_.store(held); }
  bool CommandsHeld() const { return commandsHeld_.load(); }
  // Whether the controller answered the last try of a frame sent to it (true before the first).
  bool LastTryAnswered() const { return lastTryAnswered_.load(); }
  // Why the last exchanges found no line: the port's name, the device path it opens and the
  // system's reason ("COM9 (/dev/ttyS8): No such file or directory"); empty while the line is
  // open. A change is written to standard error once.
  std::string PortFault();
  static std::string PortFaultText(const std::string& name, int error);

  void SetDeviceAddress(int address);
  int GetDeviceAddress();
  void SetLogicalGroup(int group);
  int GetLogicalGroup();
  void SetPortNumber(int number);
  int GetPortNumber();

 protected:
  // The hold itself, for the frames it keeps back (FrameData::withheldWhile) and the stop frames
  // that set it when unanswered (FrameData::holdsWhenUnanswered).
  std::atomic<bool>* CommandHold() { return &commandsHeld_; }

 private:
  // Hands the frame to the objects this protocol is joined to (the shared frame), taken from its
  // sets under their lock and told without it: a stop of this axis never waits while one of its
  // commands waits for the line.
  void Deliver(Zelmar::COMPortSettings* settings);
  void Transact(Zelmar::COMPortSettings* settings, uint32_t retries);
  void NoteLine(Zelmar::COMPortSettings* settings);

  std::string portFault_;

  uint32_t retries_ = 10;
  std::atomic<bool> retriesEnded_{false};
  std::atomic<bool> commandsHeld_{false};
  std::atomic<bool> lastTryAnswered_{true};
  int deviceAddress_ = 254;
  int logicalGroup_ = motor::kBroadcastGroup;
  int driverAddress_ = 1;
  int sourceByte_ = 'S';
  int portNumber_ = 0;
};
