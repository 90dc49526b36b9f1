#include "drivers/manipulator/core/transport/com_port.h"

#include <algorithm>
#include <cerrno>

#include "drivers/manipulator/core/transport/com_port_settings.h"
#include "drivers/manipulator/core/transport/frame_data.h"
#include "platform/com_port_path.h"

namespace Zelmar {
namespace {

// The frame status bits for how a write or read ended; a failure leaves its errno in the frame.
uint32_t FrameStatusOf(const platform::SerialIo& io, uint32_t failed, FrameData& frame) {
  switch (io.result) {
    case platform::SerialIo::Done:
      return 0;
    case platform::SerialIo::TimedOut:
      return FrameTimeOut;
    case platform::SerialIo::Failed:
      frame.lastError = io.osError;
      return failed;
    case platform::SerialIo::Gone:
      frame.lastError = io.osError;
      return failed | FrameDeviceGone;
  }
  return failed;
}

}  // namespace

COMPort::COMPort(Object* base) : Port(base) { SetName("COM#"); }

COMPort::~COMPort() { Close(); }

Port* COMPort::CreateCopy(Object* settings) {
  auto* copy = new COMPort(this);
  if (settings) {
    copy->SetName(settings->GetName());
    settings->ContainObject(copy);
  }
  return copy;
}

void COMPort::Notify(void* data) {
  // Transport notifications always carry Zelmar objects.
  if (auto* settings = dynamic_cast<COMPortSettings*>(static_cast<Object*>(data))) Transaction(settings);
}

int COMPort::Open(COMPortSettings* settings) {
  if (!settings) return EINVAL;
  const std::string path = platform::ComPortPath(settings->GetName());
  {
    CriticalSection::Scope lock(this);
    devicePath_ = path;
  }
  if (path.empty()) {
    SetState(kOpenFailed);
    return ENODEV;
  }
  int error = line_.Open(path);
  if (error == 0) {
    error = Configure(settings);
    if (error != 0) line_.Close();
  }
  SetState(error == 0 ? kOpen : kOpenFailed);
  return error;
}

int COMPort::Configure(COMPortSettings* settings) {
  if (!settings) return EINVAL;
  // Linux tty queues have a fixed size; the queue sizes of the settings need no call.
  const int error = line_.Configure(settings->GetLineSettings());
  if (error == 0) line_.Purge(platform::SerialPort::Clock::now());
  return error;
}

void COMPort::Close() {
  CriticalSection::Scope lock(this);
  line_.Close();
  SetState(kClosed);
}

std::string COMPort::DevicePath() {
  CriticalSection::Scope lock(this);
  return devicePath_;
}

uint32_t COMPort::Write(FrameData& frame, platform::SerialPort::Clock::time_point deadline) {
  const uint32_t count = std::min(frame.sendLength, FrameData::kBufferSize);
  return FrameStatusOf(line_.Write(frame.send.data(), count, deadline), FrameWriteError, frame);
}

uint32_t COMPort::Queue(FrameData& frame, platform::SerialPort::Clock::time_point deadline) {
  const uint32_t count = std::min(frame.sendLength, FrameData::kBufferSize);
  return FrameStatusOf(line_.Queue(frame.send.data(), count, deadline), FrameWriteError, frame);
}

uint32_t COMPort::Read(FrameData& frame, platform::SerialPort::Clock::time_point deadline) {
  const uint32_t count = std::min(frame.replyLength, FrameData::kBufferSize);
  if (count == 0) return 0;
  return FrameStatusOf(line_.Read(frame.receive.data(), count, deadline), FrameReadError, frame);
}

void COMPort::Transaction(COMPortSettings* settings) {
  FrameData& frame = settings->Frame();
  const LineTurns::Turn turn(Turns(), static_cast<LineTurns::Lane>(frame.lane));
  if (frame.withheldWhile != nullptr && frame.withheldWhile->load()) {
    frame.status = FrameWithheld;
    return;
  }
  Exchange(settings);
  // Before the line serves the next frame: none queued behind the unanswered stop goes out ahead of
  // it (the stop is owed from this try on).
  if (frame.holdsWhenUnanswered != nullptr && !frame.Answered()) frame.holdsWhenUnanswered->store(true);
}

void COMPort::Exchange(COMPortSettings* settings) {
  FrameData& frame = settings->Frame();
  // A port that failed to open, or whose device vanished, is tried again: a re-plugged
  // adapter comes back without a restart.
  if (GetState() != kOpen) {
    if (const int error = Open(settings)) {
      frame.status = FrameWriteError | FrameDeviceGone;
      frame.lastError = error;
      return;
    }
  }
  frame.status = 0;
  frame.lastError = 0;
  const auto timeOut = std::chrono::milliseconds(settings->GetTimeOut());
  if (!line_.Purge(platform::SerialPort::Clock::now() + timeOut)) {
    frame.status = FrameTimeOut;
    return;
  }
  const auto deadline = platform::SerialPort::Clock::now() + timeOut;
  const uint32_t flags = settings->TransferFlags();
  const bool writes = (flags & PortSettings::TransferWrite) != 0;
  const bool reads = (flags & PortSettings::TransferRead) != 0;
  // A request whose reply is read next need not wait for the send queue to empty: the whole
  // reply shows the request went out, and only without one is the queue looked at.
  const bool replyProvesSent = writes && reads && frame.replyLength > 0;
  if (writes) frame.status |= replyProvesSent ? Queue(frame, deadline) : Write(frame, deadline);
  // Nothing was sent to a device that is gone: no reply to wait for.
  if (reads && !(frame.status & FrameDeviceGone)) {
    const uint32_t read = Read(frame, deadline);
    frame.status |= read;
    if (replyProvesSent && !(frame.status & (FrameWriteError | FrameDeviceGone))) {
      if (read == 0)
        line_.MarkSent();
      else
        frame.status |= FrameStatusOf(line_.Drain(deadline), FrameWriteError, frame);
    }
  }
  if (frame.status & FrameDeviceGone) Close();
}

}  // namespace Zelmar
