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
}

}  // namespace Zelmar
