#pragma once
// One serial line: a tty in raw, non-blocking mode, held exclusively (flock), with
// deadline-bounded writes and reads that tell a silent device from a vanished one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/api.h"

namespace platform {

// Rate, framing, handshakes and modem lines of a line.
struct SerialSettings {
  enum Parity : uint8_t { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
  enum StopBits : uint8_t { OneStopBit = 0, One5StopBits = 1, TwoStopBits = 2 };
  enum ModemLine : uint8_t { LineLow = 0, LineHigh = 1, LineUnchanged = 2 };

  uint32_t baudRate = 9600;  // any rate: those termios lacks (7200, 28800, 56000) go by termios2
  uint8_t byteSize = 8;      // 5 to 8
  Parity parity = NoParity;
  StopBits stopBits = OneStopBit;  // Linux has no 1.5 stop bits: they become 2
  bool parityCheck = false;        // check the parity of incoming bytes
  bool ctsFlow = false;            // hardware handshake (RTS then belongs to the driver)
  bool xonOutput = false;          // XON/XOFF on what we send
  bool xonInput = false;           // XON/XOFF on what we receive
  ModemLine dtr = LineLow;
  ModemLine rts = LineLow;

  bool operator==(const SerialSettings&) const = default;
};

// How one write or read ended.
struct SerialIo {
  enum Result : uint8_t {
    Done = 0,
    TimedOut,  // the deadline passed first (count says how much got through)
    Failed,    // a system call failed; the device may still be there
    Gone,      // the device vanished (unplugged adapter, closed pseudo-terminal)
  };
  Result result = Done;
  size_t count = 0;  // bytes written or read
  int osError = 0;   // errno of the failure (ENODEV for a hang-up)
};

class PLATFORM_API SerialPort {
 public:
  using Clock = std::chrono::steady_clock;

  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort();

  // Opens a device path (see ComPortPath): 0 or the errno of the failure; EBUSY when another
  // holder has the line, ENOTTY when the path is no terminal.
  int Open(const std::string& path);
  // 0 or the errno of the failed call. Pending data is left alone (see Purge).
  int Configure(const SerialSettings& settings);
  void Close();  // also releases the lock
  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Throws away what waits in both directions; false when the queues do not empty in time.
  bool Purge(Clock::time_point deadline);
  // Throws away unread input; false when the device turns out to be gone.
  bool DiscardInput();
  // The whole buffer, counted as sent once the driver's queue has emptied.
  SerialIo Write(const uint8_t* data, size_t size, Clock::time_point deadline);
  // The whole buffer handed to the driver, not waiting for it to leave: for a request whose
  // answer is read next. The answer shows the request went out (MarkSent); without one,
  // Drain tells whether it did.
  SerialIo Queue(const uint8_t* data, size_t size, Clock::time_point deadline);
  // Waits until the driver's send queue is empty (count stays 0).
  SerialIo Drain(Clock::time_point deadline);
  // The device answered what was queued, so the send queue holds nothing of ours.
  void MarkSent() { outputPending_ = false; }
  // Exactly `size` bytes, or what came until the deadline.
  SerialIo Read(uint8_t* data, size_t size, Clock::time_point deadline);
  // Waits until the deadline for the first bytes, then returns what is there (at most `size`).
  SerialIo ReadSome(uint8_t* data, size_t size, Clock::time_point deadline);

  // Errors that mean the device itself is gone.
  static bool IsGoneError(int error);

 private:
  SerialIo ReadUntil(uint8_t* data, size_t size, Clock::time_point deadline, bool wantAll);

  int fd_ = -1;
  std::string path_;
  // The last write may have left bytes in the driver's queue (it failed or timed out): only then
  // does a purge need to look at the output side.
  bool outputPending_ = true;
};

}  // namespace platform
