#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "drivers/manipulator/core/transport/frame_status.h"
#include "drivers/manipulator/core/kernel/zelmar_object.h"

namespace Zelmar {

// One serial transaction: what goes out, what came back, and how it went.
class FrameData : public Object {
 public:
  static constexpr uint32_t kBufferSize = 1024;

  FrameData();
  // Zeroes both buffers and the four words.
  void Clear();

  std::array<uint8_t, kBufferSize> send{};
  std::array<uint8_t, kBufferSize> receive{};
  uint32_t sendLength = 0;   // bytes to write
  uint32_t replyLength = 0;  // bytes to read; 0 reads nothing
  int32_t lastError = 0;     // errno of a failed open, write or read
  uint32_t status = 0;       // FrameStatus bits
  int lane = 0;              // the frame's LineTurns lane: a stop's first try goes ahead
  // A try of the exchange had no whole reply within its time-out: the reply a later try takes may
  // be that try's, come late, and tells nothing of whether the controller answers in time.
  bool late = false;
  // A command frame of a controller that may be owed a stop: while this is set the frame is not
  // sent, also when it was set while the frame waited for its turn on the line.
  const std::atomic<bool>* withheldWhile = nullptr;
  // A stop frame: set when its try goes unanswered, before the line serves another frame (its
  // controller's commands are held from then on).
  std::atomic<bool>* holdsWhenUnanswered = nullptr;

  // Whether the reply's checksum matches (also when no reply is framed, so nothing is to check).
  bool ReplyChecksumMatches() const;
  // A whole, uncorrupted reply came.
  bool Answered() const { return status == 0 && ReplyChecksumMatches(); }
};

}  // namespace Zelmar
