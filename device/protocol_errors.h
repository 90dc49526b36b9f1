#pragma once
// Result codes of the protocols, the transports and the frame provider (0 is success).
#include <cstdint>

namespace proto_error {
constexpr uint32_t kOk = 0;
constexpr uint32_t kDeviceErrorBase = 0x10000000;  // a reply that echoes another command
constexpr uint32_t kNoConnection = 0x10000001;     // the executor cannot reach the device
constexpr uint32_t kChecksum = 0x10000010;         // the reply is missing, incomplete or its sum is wrong
constexpr uint32_t kNoFrameData = 0x10000020;      // no transaction record
constexpr uint32_t kMissingArgument = 0x10000030;  // null argument, or an empty reply to take apart
constexpr uint32_t kNoReply = 0x10000050;          // nothing came within the read time-out
constexpr uint32_t kDeviceDisabled = 0x1000FFFF;   // device disabled, or no TCP transport
constexpr uint32_t kWriteTimeout = 0x1000FF00;     // the frame could not be sent within the write time-out
constexpr uint32_t kNoSocket = 0x1000FE00;         // the TCP transport has no socket or no record
}  // namespace proto_error
