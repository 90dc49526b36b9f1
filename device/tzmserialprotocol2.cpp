/*
 * Carries one command to a controller and turns its answer into a result code and a payload.
 * SendCommand fills the record's frame, repeats the send while it fails and the retry budget
 * lasts, and leaves the last word to CheckReply; ReadReply then extracts the payload. These steps
 * share the record's receive buffer, so the reply must be read before the same record carries
 * another command. LastError gathers error bits across calls.
 */
#include "device/tzmserialprotocol2.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "device/protocol_errors.h"
#include "device/serial_frame.h"
#include "framework/tzmabstractinifile.h"

TZMSerialProtocol2::TZMSerialProtocol2() { SetProtocolName("Serial Protocol"); }
TZMSerialProtocol2::~TZMSerialProtocol2() = default;

bool TZMSerialProtocol2::CheckChecksum(TZMDataString* buffer) { return serial_frame::CheckChecksum(buffer); }

uint32_t TZMSerialProtocol2::SendCommand(TZMFrameData* record, uint8_t command, TZMDataString* data) {
  if (!record) {
    LastError |= proto_error::kMissingArgument;
    return proto_error::kMissingArgument;
  }
  // An aborted record gives 0 without a send, so a caller must ask the record itself to tell this
  // from success.
  if (record->GetAborted()) return 0;
  BuildFrame(record, command, data);
  uint32_t retries = GetProtocolRetryNo();
  uint32_t k = 0;
  uint32_t r = 0;
  // An attempt that received something costs 1, a silent one 31: a device that does not
  // answer at all is not asked again unless the retry count is large.
  while (retries > k) {
    TZMDataString* received = record->GetReceiveBuffer();
    received->Clear();
    r = SendToFrame(record);
    // The checksum is tested inside the loop so that a garbled reply is asked for again; a wrong
    // echo is found only after the loop and is not retried.
    if (r == 0 && record->GetRequestReply() && !CheckChecksum(received)) r = proto_error::kChecksum;
    // With 3 retries, one silent attempt takes k to 31 and ends the loop; with 40, a second one is
    // made and k ends at 62.
    if (received->GetLength() == 0) k += 30;
    if (r == 0 || r == proto_error::kNoConnection || record->GetAborted()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::rand() % 50));
    ++k;
  }
  if (r != 0 || !record->GetRequestReply()) return r;
  return CheckReply(record, command);
}

uint32_t TZMSerialProtocol2::CheckReply(TZMFrameData* record, uint8_t command) {
  if (!record) {
    LastError |= proto_error::kMissingArgument;
    return proto_error::kMissingArgument;
  }
  if (!record->GetRequestReply()) return 0;
  TZMDataString* reply = record->GetReceiveBuffer();
  uint8_t echoed = static_cast<uint8_t>(reply->GetItem(6));
  if (echoed == command) return 0;
  uint8_t byte10 = static_cast<uint8_t>(reply->GetItemDW(7));
  // Echo 0x15 followed by 0x02 adds 0x150200 to the base code; bits already in LastError stay set.
  LastError = proto_error::kDeviceErrorBase | (uint32_t{echoed} << 16) | (uint32_t{byte10} << 8) | LastError;
  return LastError;
}

uint32_t TZMSerialProtocol2::SplitReply(TZMFrameData* record, uint8_t* command, TZMDataString* data) {
  if (!record || !command || !data) return proto_error::kMissingArgument;
  data->Clear();
  TZMDataString* reply = record->GetReceiveBuffer();
  int32_t n = reply->GetLength();
  *command = static_cast<uint8_t>(reply->GetItem(6));
  // By now both outputs have been overwritten, so an empty reply does not leave the caller's old
  // values in them.
  if (n == 0) return proto_error::kMissingArgument;
  // Data starts behind the echoed command and stops before the last byte: a 10-byte reply yields
  // items 7 and 8, an 8-byte one yields no data and still succeeds.
  for (int32_t i = 7; i <= n - 2; ++i) data->AddByte(static_cast<uint8_t>(reply->GetItem(i)));
  return 0;
}

uint32_t TZMSerialProtocol2::ReadReply(TZMFrameData* record, uint8_t* command, TZMDataString* data) {
  return SplitReply(record, command, data);
}

void TZMSerialProtocol2::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (!ini) return;
  ini->WriteInteger(section, "SerialProtocolDeviceAddress", GetDeviceAddress());
  ini->WriteInteger(section, "SerialProtocolDeviceLogicGroup", GetDeviceLogicGroup());
}

void TZMSerialProtocol2::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (!ini) return;
  // The current address is the default, so a missing key leaves it unchanged.
  SetDeviceAddress(static_cast<uint8_t>(ini->ReadInteger(section, "SerialProtocolDeviceAddress", GetDeviceAddress())));
  SetDeviceLogicGroup(
      static_cast<uint8_t>(ini->ReadInteger(section, "SerialProtocolDeviceLogicGroup", GetDeviceLogicGroup())));
}
