#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "com_port_path.h"
#include "device/protocol_errors.h"
#include "serial_baud.h"

namespace vorlet {

namespace {
using Clock = std::chrono::steady_clock;
// Without a reply length, a reply is taken as complete after this much quiet.
constexpr int kQuietGapMs = 50;

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

speed_t StandardSpeed(uint32_t baud) {
  switch (baud) {
    case 1200: return B1200;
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
    default: return 0;
  }
}
}  // namespace

SerialPort::~SerialPort() { Close(); }

void SerialPort::Close() {
  if (fd_ >= 0) close(fd_);  // closing also releases the flock
  fd_ = -1;
}

uint32_t SerialPort::Open(const std::string& name, const DCB& dcb) {
  Close();
  name_ = name;
  auto path = ResolvePortPath(name);
  if (!path) {
    reason_ = "no port named '" + name + "'";
    return proto_error::kNoConnection;
  }
  path_ = *path;
  int fd = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason_ = "cannot open '" + path_ + "': " + std::strerror(errno);
    return proto_error::kNoConnection;
  }
  // root ignores TIOCEXCL, so exclusive use rests on an advisory lock.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    reason_ = "'" + path_ + "' is in use by another program";
    close(fd);
    return proto_error::kNoConnection;
  }
  if (!isatty(fd)) {
    reason_ = "'" + path_ + "' is not a serial line";
    close(fd);
    return proto_error::kNoConnection;
  }
  fd_ = fd;
  uint32_t result = Configure(dcb);
  if (result != 0) Close();
  return result;
}

uint32_t SerialPort::Configure(const DCB& dcb) {
  if (fd_ < 0) return proto_error::kNoConnection;
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) {
    reason_ = "cannot read the line settings of '" + path_ + "': " + std::strerror(errno);
    return proto_error::kNoConnection;
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  switch (dcb.ByteSize) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
  }
  switch (dcb.Parity) {
    case ODDPARITY: tio.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: tio.c_cflag |= PARENB; break;
    case MARKPARITY: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if ((dcb.Flags & DCB_fParity) && (tio.c_cflag & PARENB)) tio.c_iflag |= INPCK;
  // Linux has no 1.5 stop bits: the line uses 2, as UARTs do for 6 to 8 data bits.
  if (dcb.StopBits == ONE5STOPBITS || dcb.StopBits == TWOSTOPBITS) tio.c_cflag |= CSTOPB;
  if (DcbRtsControl(dcb) == RTS_CONTROL_HANDSHAKE || (dcb.Flags & DCB_fOutxCtsFlow)) tio.c_cflag |= CRTSCTS;
  if (dcb.Flags & DCB_fOutX) tio.c_iflag |= IXON;
  if (dcb.Flags & DCB_fInX) tio.c_iflag |= IXOFF;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  speed_t speed = StandardSpeed(dcb.BaudRate);
  if (speed != 0) {
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
  }
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
    reason_ = "cannot set the line settings of '" + path_ + "': " + std::strerror(errno);
    return proto_error::kNoConnection;
  }
  if (speed == 0 && !SetLineBaudRate(fd_, dcb.BaudRate)) {
    reason_ = "'" + path_ + "' refuses " + std::to_string(dcb.BaudRate) + " baud";
    return proto_error::kNoConnection;
  }
  // Modem lines; a pseudo-terminal has none, so failures here are not errors.
  int rts = TIOCM_RTS, dtr = TIOCM_DTR;
  uint32_t rtsControl = DcbRtsControl(dcb), dtrControl = DcbDtrControl(dcb);
  if (rtsControl == RTS_CONTROL_ENABLE) ioctl(fd_, TIOCMBIS, &rts);
  else if (rtsControl == RTS_CONTROL_DISABLE) ioctl(fd_, TIOCMBIC, &rts);
  if (dtrControl == DTR_CONTROL_DISABLE) ioctl(fd_, TIOCMBIC, &dtr);
  else ioctl(fd_, TIOCMBIS, &dtr);  // enabled, or handshake (which Linux lacks): keep it raised
  return 0;
}

uint32_t SerialPort::Lost(const char* what) {
  reason_ = "'" + path_ + "' " + what;
  Close();
  return proto_error::kNoConnection;
}

bool SerialPort::DrainInput() {
  uint8_t buf[256];
  for (int rounds = 0; rounds < 64; ++rounds) {
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n < 0 && errno != EIO) return true;
    // 0 or EIO: only a hang-up if poll says so (a raw line with VMIN 0 also reads 0 when idle).
    pollfd p{fd_, POLLIN, 0};
    poll(&p, 1, 0);
    if (n < 0 || (p.revents & (POLLHUP | POLLERR))) return false;
    return true;
  }
  return true;
}

uint32_t SerialPort::Transact(const uint8_t* send, size_t size, std::vector<uint8_t>* reply,
                              const TransactionLimits& limits) {
  reply->clear();
  if (fd_ < 0) return proto_error::kNoConnection;
  if (limits.portPauseMs > 0) {
    auto ready = lastEnd_ + std::chrono::milliseconds(limits.portPauseMs);
    if (Clock::now() < ready) std::this_thread::sleep_until(ready);
  }
  struct EndStamp {
    SerialPort* port;
    ~EndStamp() { port->lastEnd_ = Clock::now(); }
  } stamp{this};

  if (!DrainInput()) return Lost("vanished");

  Clock::time_point writeDeadline = Clock::now() + std::chrono::milliseconds(limits.writeTimeoutMs);
  size_t written = 0;
  while (written < size) {
    ssize_t n = write(fd_, send + written, size - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return Lost("vanished while writing");
    int left = RemainingMs(writeDeadline);
    if (left <= 0) {
      reason_ = "write to '" + path_ + "' timed out";
      return proto_error::kWriteTimeout;
    }
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, left) > 0 && (p.revents & (POLLHUP | POLLERR))) return Lost("vanished while writing");
  }

  if (!limits.requestReply && limits.replyLength <= 0) return 0;

  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.readTimeoutMs);
  const size_t wanted = limits.replyLength > 0 ? static_cast<size_t>(limits.replyLength) : 0;
  uint8_t buf[1024];
  for (;;) {
    if (wanted > 0 && reply->size() >= wanted) break;
    if (!limits.endPattern.empty() && reply->size() >= limits.endPattern.size() &&
        std::equal(limits.endPattern.begin(), limits.endPattern.end(), reply->end() - static_cast<std::ptrdiff_t>(limits.endPattern.size())))
      break;
    int wait = RemainingMs(deadline);
    if (wanted == 0 && !reply->empty()) wait = std::min(wait, kQuietGapMs);
    if (wait <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (wanted == 0 && !reply->empty()) break;  // quiet after data: the reply is complete
      continue;
    }
    size_t room = wanted > 0 ? std::min(sizeof buf, wanted - reply->size()) : sizeof buf;
    ssize_t n = read(fd_, buf, room);
    if (n > 0) {
      reply->insert(reply->end(), buf, buf + n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n == 0 && !(p.revents & (POLLHUP | POLLERR))) continue;
    reply->clear();
    return Lost("vanished while reading");
  }
  if (reply->empty()) return proto_error::kNoReply;
  if (wanted > 0 && reply->size() < wanted) return proto_error::kChecksum;
  return 0;
}

}  // namespace vorlet
