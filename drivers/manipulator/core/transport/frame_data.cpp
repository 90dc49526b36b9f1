#include "drivers/manipulator/core/transport/frame_data.h"

namespace Zelmar {

FrameData::FrameData() : Object(nullptr) { SetName("FrameData"); }

void FrameData::Clear() {
  send.fill(0);
  receive.fill(0);
  sendLength = 0;
  replyLength = 0;
  lastError = 0;
  status = 0;
  lane = 0;
  withheldWhile = nullptr;
  holdsWhenUnanswered = nullptr;
}

bool FrameData::ReplyChecksumMatches() const {
  const uint32_t length = replyLength;
  if (length < 2 || length > kBufferSize) return true;  // nothing framed to check
  uint8_t sum = 0;  // the 8-bit sum of everything between the start byte and the checksum
  for (uint32_t i = 1; i + 1 < length; ++i) sum = static_cast<uint8_t>(sum + receive[i]);
  return sum == receive[length - 1];
}

}  // namespace Zelmar
