/*
 * Drives a tty through a non-blocking descriptor, with waits bounded by a deadline the caller
 * gives. Open takes the lock and the descriptor, Configure sets the line to raw mode, and
 * transfers then run until Close. Each transfer returns a SerialIo with the outcome, the bytes
 * moved and any system error. Write is Queue followed by Drain, and both reads share ReadUntil.
 * Open and Queue set outputPending_, and it is cleared once the output queue is seen empty, which
 * lets Purge skip needless work.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "line_rate.h"

namespace platform {
namespace {

speed_t StandardSpeed(uint32_t rate) {
  switch (rate) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    // B0 marks a rate outside the table and sends Configure to SetLineRate.
    default: return B0;
  }
}

// Waits for `events` until the deadline: the revents, 0 on time-out, -1 with errno on failure.
int WaitFor(int fd, short events, SerialPort::Clock::time_point deadline) {
  for (;;) {
    // Worked out again on each turn, so a signal that interrupts the wait does not lengthen it.
    auto left = deadline - SerialPort::Clock::now();
    // A deadline already past still gets one look without waiting, so data that is ready is found.
    if (left < std::chrono::nanoseconds(0)) left = std::chrono::nanoseconds(0);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd pfd{fd, events, 0};
    const int rc = ::ppoll(&pfd, 1, &ts, nullptr);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return rc;
    return pfd.revents;
  }
}

SerialIo Ended(SerialIo::Result result, size_t count, int osError = 0) {
  SerialIo io;
  io.result = result;
  io.count = count;
  io.osError = osError;
  return io;
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

bool SerialPort::IsGoneError(int error) {
  // Errors that mean the device or descriptor is no longer there; transfers report these as Gone
  // and others as Failed.
  return error == EBADF || error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
}

int SerialPort::Open(const std::string& path) {
  // The former port is let go first, even if the new path then fails to open.
  Close();
  path_ = path;
  // O_NONBLOCK keeps the open from waiting for a carrier and makes later reads and writes return
  // at once; O_NOCTTY keeps the port from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // Root ignores TIOCEXCL, so exclusive use rests on an advisory lock every user of ours takes.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before the close, which may change errno.
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return error;
  }
  if (!::isatty(fd)) {
    ::close(fd);
    return ENOTTY;
  }
  // Set only after all checks have passed, so a failed Open leaves the port closed.
  fd_ = fd;
  outputPending_ = true;  // whatever an earlier holder left is thrown away by the first purge
  return 0;
}

int SerialPort::Configure(const SerialSettings& s) {
  if (fd_ < 0) return EBADF;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return errno;
  ::cfmakeraw(&tio);
  // Cleared first because the settings are read from the device and may hold bits from earlier
  // use. Without HUPCL, closing the port does not drop the modem lines.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
  tio.c_cflag |= CLOCAL | CREAD;
  switch (s.byteSize) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
  }
  switch (s.parity) {
    case SerialSettings::OddParity: tio.c_cflag |= PARENB | PARODD; break;
    case SerialSettings::EvenParity: tio.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is constant, and PARODD chooses mark over space.
    case SerialSettings::MarkParity: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SerialSettings::SpaceParity: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (s.stopBits != SerialSettings::OneStopBit) tio.c_cflag |= CSTOPB;
  if (s.ctsFlow) tio.c_cflag |= CRTSCTS;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  if (s.xonOutput) tio.c_iflag |= IXON;
  if (s.xonInput) tio.c_iflag |= IXOFF;
  if (s.parityCheck && s.parity != SerialSettings::NoParity) tio.c_iflag |= INPCK;
  // A read returns at once with whatever is there; the waiting is done in WaitFor.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = StandardSpeed(s.baudRate);
  if (speed != B0) ::cfsetspeed(&tio, speed);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return errno;
  if (speed == B0) {
    // Must follow tcsetattr: it reads back the settings just written and changes only the rate.
    if (int error = SetLineRate(fd_, s.baudRate)) return error;
  }
  // Modem lines: a pseudo-terminal has none, so a refusal here is no failure.
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  if (s.dtr != SerialSettings::LineUnchanged) ::ioctl(fd_, s.dtr == SerialSettings::LineHigh ? TIOCMBIS : TIOCMBIC, &dtr);
  // With CTS flow control the driver runs RTS itself, so the line is left alone.
  if (!s.ctsFlow && s.rts != SerialSettings::LineUnchanged)
    ::ioctl(fd_, s.rts == SerialSettings::LineHigh ? TIOCMBIS : TIOCMBIC, &rts);
  return 0;
}

void SerialPort::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // also drops the flock
    fd_ = -1;
  }
}

// Returns true once both queues are seen empty, and also for a closed port; false means the
// deadline passed first.
bool SerialPort::Purge(Clock::time_point deadline) {
  if (fd_ < 0) return true;
  // The common case costs one call: nothing came unasked and the last write went out whole.
  if (!outputPending_) {
    int in = 0;
    if (::ioctl(fd_, FIONREAD, &in) == 0 && in <= 0) return true;
  }
  for (;;) {
    ::tcflush(fd_, TCIOFLUSH);
    int in = 0, out = 0;
    // A query the device refuses counts as empty, otherwise the loop could only end at the
    // deadline.
    if (::ioctl(fd_, FIONREAD, &in) != 0) in = 0;
    if (::ioctl(fd_, TIOCOUTQ, &out) != 0) out = 0;
    if (in <= 0 && out <= 0) {
      outputPending_ = false;
      return true;
    }
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Returns false when the port is closed or the device is gone, true when it is still usable.
bool SerialPort::DiscardInput() {
  if (fd_ < 0) return false;
  // One look tells an idle line (the common case), waiting input and a hang-up apart.
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return true;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
  uint8_t buf[256];
  // At most 64 reads of 256 bytes, 16384 in all, so a device that never stops sending cannot hold
  // the caller here.
  for (int rounds = 0; rounds < 64; ++rounds) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n < 0) return !IsGoneError(errno);
    // A raw line with VMIN 0 also reads 0 when idle: only a hang-up makes it the end.
    p = pollfd{fd_, POLLIN, 0};
    ::poll(&p, 1, 0);
    return !(p.revents & (POLLHUP | POLLERR | POLLNVAL));
  }
  return true;
}

SerialIo SerialPort::Write(const uint8_t* data, size_t size, Clock::time_point deadline) {
  const SerialIo queued = Queue(data, size, deadline);
  if (queued.result != SerialIo::Done) return queued;
  SerialIo drained = Drain(deadline);
  // Drain reports a count of 0, so the number of bytes Queue handed over is put back in, even
  // after a time-out.
  drained.count = queued.count;
  return drained;
}

// Done means the kernel has taken all the bytes, not that they have left the port; Drain waits for
// that.
SerialIo SerialPort::Queue(const uint8_t* data, size_t size, Clock::time_point deadline) {
  if (fd_ < 0) return Ended(SerialIo::Gone, 0, EBADF);
  outputPending_ = true;  // until the queue is seen empty or the device answers
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return Ended(IsGoneError(errno) ? SerialIo::Gone : SerialIo::Failed, done, errno);
    const int revents = WaitFor(fd_, POLLOUT, deadline);
    if (revents == 0) return Ended(SerialIo::TimedOut, done);
    if (revents < 0) return Ended(SerialIo::Failed, done, errno);
    // If the port is also reported writable, the next write is left to find the actual error.
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLOUT))
      return Ended(SerialIo::Gone, done, (revents & POLLNVAL) ? EBADF : ENODEV);
  }
  return Ended(SerialIo::Done, done);
}

SerialIo SerialPort::Drain(Clock::time_point deadline) {
  if (fd_ < 0) return Ended(SerialIo::Gone, 0, EBADF);
  for (;;) {
    int out = 0;
    // A device that cannot report its output queue is taken as drained.
    if (::ioctl(fd_, TIOCOUTQ, &out) != 0 || out <= 0) {
      outputPending_ = false;
      return Ended(SerialIo::Done, 0);
    }
    if (Clock::now() > deadline) return Ended(SerialIo::TimedOut, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

SerialIo SerialPort::Read(uint8_t* data, size_t size, Clock::time_point deadline) {
  return ReadUntil(data, size, deadline, true);
}

SerialIo SerialPort::ReadSome(uint8_t* data, size_t size, Clock::time_point deadline) {
  return ReadUntil(data, size, deadline, false);
}

SerialIo SerialPort::ReadUntil(uint8_t* data, size_t size, Clock::time_point deadline, bool wantAll) {
  if (fd_ < 0) return Ended(SerialIo::Gone, 0, EBADF);
  size_t done = 0;
  while (done < size) {
    const int revents = WaitFor(fd_, POLLIN, deadline);
    if (revents == 0) return Ended(SerialIo::TimedOut, done);
    if (revents < 0) return Ended(SerialIo::Failed, done, errno);
    if (revents & POLLNVAL) return Ended(SerialIo::Gone, done, EBADF);
    const ssize_t n = ::read(fd_, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      // ReadSome is content with the first bytes that arrive; Read goes on until size is reached.
      if (!wantAll) break;
      // Needed because WaitFor still succeeds after the deadline while data is ready, so a steady
      // stream could run past it.
      if (done < size && Clock::now() > deadline) return Ended(SerialIo::TimedOut, done);
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n == 0) {
      // End of file on a tty: the other side hung up.
      if (revents & (POLLHUP | POLLERR)) return Ended(SerialIo::Gone, done, ENODEV);
      // An idle raw line can read 0 as well, so the loop waits again and the deadline ends it.
      continue;
    }
    return Ended(IsGoneError(errno) ? SerialIo::Gone : SerialIo::Failed, done, errno);
  }
  return Ended(SerialIo::Done, done);
}

}  // namespace platform
