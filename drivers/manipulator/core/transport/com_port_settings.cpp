/*
 * Keeps one axis's time-out, line settings and queue sizes under the object's own lock, so a
 * change on one thread never reaches a reader half written.
 */
#include "drivers/manipulator/core/transport/com_port_settings.h"

namespace Zelmar {

COMPortSettings::COMPortSettings() = default;

void COMPortSettings::SetTimeOut(uint32_t ms) {
  CriticalSection::Scope lock(this);
  timeOut_ = ms;
}

uint32_t COMPortSettings::GetTimeOut() {
  CriticalSection::Scope lock(this);
  return timeOut_;
}

void COMPortSettings::SetLineSettings(const LineSettings& settings) {
  CriticalSection::Scope lock(this);
  line_ = settings;
}

// Returned by value, so the caller's copy stays consistent after the lock is released.
LineSettings COMPortSettings::GetLineSettings() {
  CriticalSection::Scope lock(this);
  return line_;
}

uint32_t COMPortSettings::GetReceiveQueueSize() {
  CriticalSection::Scope lock(this);
  return receiveQueue_;
}

uint32_t COMPortSettings::GetSendQueueSize() {
  CriticalSection::Scope lock(this);
  return sendQueue_;
}

}  // namespace Zelmar
