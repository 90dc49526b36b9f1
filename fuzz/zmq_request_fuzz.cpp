// Any bytes as one request to the manipulator's ZeroMQ server, answered by a stand-in for the
// host's commands: the reply stays in its buffer and carries a correct checksum.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/manipulator/core/server/ruvo_wrapper.h"
#include "fuzz_support.h"

namespace {

class Commands : public RuvoWrapper::Commands {
 public:
  uint8_t ShowSetup() override { return 0; }
  uint8_t Reset() override { return 0; }
  uint8_t GetLibInfo(std::string* text) override {
    *text = std::string(2000, 'i');  // longer than any reply can hold
    return 0;
  }
  uint8_t TestCommunication() override { return 0; }
  uint8_t GetManipulatorInfo(uint8_t (&record)[497]) override {
    std::memset(record, 0x5A, sizeof record);
    return 0;
  }
  uint8_t Status(uint8_t* code) override {
    *code = 3;
    return 0;
  }
  uint8_t InitAxis(int axis) override { return axis >= 0 && axis < 6 ? 0 : 1; }
  uint8_t MoveTo(const double (&targets)[6], const double (&velocities)[6], const MoveAsk&) override {
    double sum = 0;
    for (int i = 0; i < 6; ++i) sum += targets[i] + velocities[i];
    return std::isfinite(sum) ? 0 : 1;
  }
  uint8_t ReadPos(double (&positions)[6], double (&velocities)[6]) override {
    for (int i = 0; i < 6; ++i) positions[i] = velocities[i] = i * 1.5;
    return 0;
  }
  uint8_t Stop() override { return 0; }
  uint8_t Close() override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Commands commands;
  RuvoWrapper::SetCommands(&commands);
  // The request exactly as received, so that reading past it is caught.
  const std::vector<uint8_t> request(data, data + size);
  std::vector<uint8_t> reply(RuvoWrapper::kBufferSize);
  const size_t length = RuvoWrapper::Answer(request.data(), request.size(), reply.data(), reply.size());
  if (length > reply.size()) fuzz::Fail("reply longer than its buffer");
  if (length < 6) fuzz::Fail("reply shorter than a frame");
  if (reply[0] != RuvoWrapper::kStart) {
    // The refusal: six zero bytes.
    if (length != 6 || std::any_of(reply.begin(), reply.begin() + 6, [](uint8_t b) { return b != 0; }))
      fuzz::Fail("a refusal that is not six zero bytes");
    return 0;
  }
  // Start byte, command, 16-bit length, status and payload (the length counts both), a zero byte
  // and the sum of the bytes from the command to the last of the payload.
  const size_t counted = size_t(reply[2]) << 8 | reply[3];
  if (counted + 6 != length) fuzz::Fail("the reply's length field does not match its size");
  if (reply[length - 2] != 0) fuzz::Fail("no zero byte before the checksum");
  uint8_t sum = 0;
  for (size_t i = 1; i + 2 < length; ++i) sum = static_cast<uint8_t>(sum + reply[i]);
  if (reply[length - 1] != sum) fuzz::Fail("the reply's checksum is wrong");
  return 0;
}
