/*
 * Carries request and reply transactions over one serial line. Open resolves the name, opens the
 * line and applies the DCB through SettingsOf; Transact then waits out the pause, drops old input,
 * sends, and gathers the reply until its length, its end pattern, a quiet gap or the deadline ends
 * it. Results are 0 or a proto_error code. When the line fails during a transaction, Lost closes
 * it, and further transactions answer kNoConnection until Open succeeds again.
 */
#include "serial_port.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "device/protocol_errors.h"
#include "platform/com_port_path.h"

namespace vorlet {

namespace {
using Clock = std::chrono::steady_clock;
// Without a reply length, a reply is taken as complete after this much quiet.
constexpr auto kQuietGap = std::chrono::milliseconds(50);

std::string Quoted(const std::string& text) { return "'" + text + "'"; }
}  // namespace

platform::SerialSettings SettingsOf(const DCB& dcb) {
  platform::SerialSettings s;
  s.baudRate = dcb.BaudRate;
  // A size outside 5 to 8 falls back to 8 bits.
  s.byteSize = dcb.ByteSize >= 5 && dcb.ByteSize <= 8 ? dcb.ByteSize : 8;
  switch (dcb.Parity) {
    case ODDPARITY: s.parity = platform::SerialSettings::OddParity; break;
    case EVENPARITY: s.parity = platform::SerialSettings::EvenParity; break;
    case MARKPARITY: s.parity = platform::SerialSettings::MarkParity; break;
    case SPACEPARITY: s.parity = platform::SerialSettings::SpaceParity; break;
    default: s.parity = platform::SerialSettings::NoParity; break;
  }
  s.parityCheck = (dcb.Flags & DCB_fParity) != 0;
  if (dcb.StopBits == ONE5STOPBITS) s.stopBits = platform::SerialSettings::One5StopBits;
  else if (dcb.StopBits == TWOSTOPBITS) s.stopBits = platform::SerialSettings::TwoStopBits;
  const uint32_t rtsControl = DcbRtsControl(dcb);
  // Either request is enough to turn CTS flow control on. With the RTS handshake, no fixed RTS
  // level is set below.
  s.ctsFlow = rtsControl == RTS_CONTROL_HANDSHAKE || (dcb.Flags & DCB_fOutxCtsFlow);
  s.xonOutput = (dcb.Flags & DCB_fOutX) != 0;
  s.xonInput = (dcb.Flags & DCB_fInX) != 0;
  if (rtsControl == RTS_CONTROL_ENABLE) s.rts = platform::SerialSettings::LineHigh;
  else if (rtsControl == RTS_CONTROL_DISABLE) s.rts = platform::SerialSettings::LineLow;
  else s.rts = platform::SerialSettings::LineUnchanged;
  // DTR handshake does not exist on Linux: the line stays raised as when enabled.
  s.dtr = DcbDtrControl(dcb) == DTR_CONTROL_DISABLE ? platform::SerialSettings::LineLow
                                                     : platform::SerialSettings::LineHigh;
  return s;
}

SerialPort::~SerialPort() { Close(); }

void SerialPort::Close() { line_.Close(); }

uint32_t SerialPort::Open(const std::string& name, const DCB& dcb) {
  // The previous line is given up first, even if the new name turns out to lead nowhere.
  Close();
  name_ = name;
  path_ = platform::ComPortPath(name);
  if (path_.empty()) {
    reason_ = "no port named " + Quoted(name);
    return proto_error::kNoConnection;
  }
  if (const int error = line_.Open(path_)) {
    if (error == EBUSY) reason_ = Quoted(path_) + " is in use by another program";
    else if (error == ENOTTY) reason_ = Quoted(path_) + " is not a serial line";
    else reason_ = "cannot open " + Quoted(path_) + ": " + std::strerror(error);
    return proto_error::kNoConnection;
  }
  uint32_t result = Configure(dcb);
  // A line whose settings were refused does not stay open; reason_ keeps the text from Configure.
  if (result != 0) Close();
  return result;
}

uint32_t SerialPort::Configure(const DCB& dcb) {
  if (!line_.IsOpen()) return proto_error::kNoConnection;
  if (const int error = line_.Configure(SettingsOf(dcb))) {
    reason_ = "cannot set the line settings of " + Quoted(path_) + " (" + std::to_string(dcb.BaudRate) +
              " baud): " + std::strerror(error);
    return proto_error::kNoConnection;
  }
  return 0;
}

uint32_t SerialPort::Lost(const char* what) {
  reason_ = Quoted(path_) + " " + what;
  Close();
  return proto_error::kNoConnection;
}

uint32_t SerialPort::Transact(const uint8_t* send, size_t size, std::vector<uint8_t>* reply,
                              const TransactionLimits& limits) {
  reply->clear();
  if (!line_.IsOpen()) return proto_error::kNoConnection;
  if (limits.portPauseMs > 0) {
    // The pause counts from the end of the previous transaction: with 20 ms asked and 5 ms gone,
    // 15 ms are slept.
    auto ready = lastEnd_ + std::chrono::milliseconds(limits.portPauseMs);
    if (Clock::now() < ready) std::this_thread::sleep_until(ready);
  }
  // The destructor stamps the end time on every return below, failures included, so the next pause
  // is measured correctly.
  struct EndStamp {
    SerialPort* port;
    ~EndStamp() { port->lastEnd_ = Clock::now(); }
  } stamp{this};

  // Late bytes of an earlier reply would otherwise be taken as the start of this one.
  if (!line_.DiscardInput()) return Lost("vanished");

  const Clock::time_point writeDeadline = Clock::now() + std::chrono::milliseconds(limits.writeTimeoutMs);
  const bool awaitsReply = limits.requestReply || limits.replyLength > 0;
  // A request whose reply is awaited is only queued: a reply shows it went out, and the send
  // queue is looked at only when nothing has come by the write time-out.
  const platform::SerialIo written =
      awaitsReply ? line_.Queue(send, size, writeDeadline) : line_.Write(send, size, writeDeadline);
  if (written.result == platform::SerialIo::TimedOut) return WriteTimedOut();
  if (written.result != platform::SerialIo::Done) return Lost("vanished while writing");
  if (!awaitsReply) return 0;

  bool sent = false;
  // 0 once the request has left the send queue, else the transaction's result.
  auto confirmSent = [&]() -> uint32_t {
    const platform::SerialIo drained = line_.Drain(writeDeadline);
    if (drained.result == platform::SerialIo::TimedOut) return WriteTimedOut();
    if (drained.result != platform::SerialIo::Done) return Lost("vanished while writing");
    sent = true;
    return 0;
  };

  // Counted from when the request was queued, so the time it takes to go out is part of the read
  // time-out.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.readTimeoutMs);
  const size_t wanted = limits.replyLength > 0 ? static_cast<size_t>(limits.replyLength) : 0;
  const auto& pattern = limits.endPattern;
  uint8_t buf[1024];
  for (;;) {
    // The end tests come before the deadline test, so a reply completed at the last moment still
    // counts.
    if (wanted > 0 && reply->size() >= wanted) break;
    if (!pattern.empty() && reply->size() >= pattern.size() &&
        std::equal(pattern.begin(), pattern.end(), reply->end() - static_cast<std::ptrdiff_t>(pattern.size())))
      break;
    if (Clock::now() >= deadline) break;
    const bool quietEnds = wanted == 0 && !reply->empty();
    // Recomputed on each pass, so every new byte restarts the 50 ms gap, though never past the
    // deadline.
    Clock::time_point until = quietEnds ? std::min(deadline, Clock::now() + kQuietGap) : deadline;
    // With a 200 ms write and a 1000 ms read time-out, a silent line wakes the loop at about 200
    // ms to check the send queue, and then the wait goes on.
    if (!sent) until = std::min(until, writeDeadline);
    // Never asks for more than the reply still lacks, so bytes beyond it are not taken into this
    // reply.
    const size_t room = wanted > 0 ? std::min(sizeof buf, wanted - reply->size()) : sizeof buf;
    const platform::SerialIo got = line_.ReadSome(buf, room, until);
    // Stored before the result is looked at, so bytes that arrive together with a time-out are
    // kept.
    reply->insert(reply->end(), buf, buf + got.count);
    if (got.count > 0) sent = true;
    if (got.result == platform::SerialIo::TimedOut) {
      if (quietEnds) break;  // quiet after data: the reply is complete
      if (!sent) {
        if (const uint32_t result = confirmSent()) return result;
      }
      continue;
    }
    if (got.result != platform::SerialIo::Done) {
      reply->clear();
      return Lost("vanished while reading");
    }
  }
  // Reached when the read deadline comes before the write deadline and nothing has arrived. A
  // request stuck in the queue then gives kWriteTimeout instead of kNoReply.
  if (!sent) {
    if (const uint32_t result = confirmSent()) return result;
  }
  line_.MarkSent();
  if (reply->empty()) return proto_error::kNoReply;
  // A reply cut short, say 5 of 8 bytes, counts as damaged, and the bytes received stay in reply.
  if (wanted > 0 && reply->size() < wanted) return proto_error::kChecksum;
  return 0;
}

// Unlike Lost, this leaves the line open, so the next transaction can go ahead without a new Open.
uint32_t SerialPort::WriteTimedOut() {
  reason_ = "write to " + Quoted(path_) + " timed out";
  return proto_error::kWriteTimeout;
}

}  // namespace vorlet
