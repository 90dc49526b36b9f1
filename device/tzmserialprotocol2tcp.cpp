/*
 * Runs the controllers' commands over TCP, with a plainer retry loop than the serial class and a
 * stricter reply check. SendCommand repeats only failed sends; CheckReply tests echo and checksum
 * once the loop is over, so a garbled reply is reported, not asked for again. ReadReply borrows
 * the serial class's split, which keeps the payload layout the same on both transports.
 */
#include "device/tzmserialprotocol2tcp.h"

#include "device/protocol_errors.h"
#include "device/serial_frame.h"
#include "device/tzmserialprotocol2.h"
#include "framework/tzmabstractinifile.h"

TZMSerialProtocol2TCP::TZMSerialProtocol2TCP() { SetProtocolName("Serial Protocol"); }
TZMSerialProtocol2TCP::~TZMSerialProtocol2TCP() = default;

uint32_t TZMSerialProtocol2TCP::SendCommand(TZMFrameData* record, uint8_t command, TZMDataString* data) {
  if (!record) {
    LastError |= proto_error::kMissingArgument;
    return proto_error::kMissingArgument;
  }
  // Emptied before the first send, so that an earlier command's reply cannot be taken for this
  // one's.
  record->GetReceiveBuffer()->Clear();
  BuildFrame(record, command, data);
  uint32_t retries = GetProtocolRetryNo();
  uint32_t r = 0;
  // The count is the total number of sends, not of repeats: 3 allows three. A silent attempt costs
  // no more than another, and there is no pause between them.
  for (uint32_t attempt = 0; attempt < retries; ++attempt) {
    r = SendToFrame(record);
    if (r == 0 || r == proto_error::kNoConnection) break;
  }
  if (r != 0 || !record->GetRequestReply()) return r;
  return CheckReply(record, command);
}

uint32_t TZMSerialProtocol2TCP::CheckReply(TZMFrameData* record, uint8_t command) {
  if (!record) {
    LastError |= proto_error::kMissingArgument;
    return proto_error::kMissingArgument;
  }
  if (!record->GetRequestReply()) return 0;
  TZMDataString* reply = record->GetReceiveBuffer();
  int32_t item = reply->GetItem(6);
  // A short reply never passes for an echo, not even of command 0xFF.
  if (item >= 0 && static_cast<uint8_t>(item) == command) {
    // A serial line behind a TCP gateway can still garble bytes: a bad sum is never valid data.
    return serial_frame::CheckChecksum(reply) ? 0 : proto_error::kChecksum;
  }
  uint32_t c = static_cast<uint8_t>(item);
  // The item fills both middle bytes: echo 0x15 gives 0x151500, and an item of -1 narrows to 0xFF
  // and gives 0xFFFF00. Earlier LastError bits are kept.
  uint32_t code = (c << 16) | (c << 8) | LastError;
  // Command 0x00 echoed as another 0x00-built code would read as success: keep it nonzero.
  if (code == 0) code = proto_error::kDeviceErrorBase;
  LastError = code;
  return code;
}

uint32_t TZMSerialProtocol2TCP::ReadReply(TZMFrameData* record, uint8_t* command, TZMDataString* data) {
  return TZMSerialProtocol2::SplitReply(record, command, data);
}

void TZMSerialProtocol2TCP::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  // The base class stores its settings in the same section and is called before the null test, so
  // it receives a null ini too.
  TZMProtocol2TCP::SaveParameters(section, ini);
  if (!ini) return;
  ini->WriteInteger(section, "SerialProtocolDeviceAddress", GetDeviceAddress());
  ini->WriteInteger(section, "SerialProtocolDeviceLogicGroup", GetDeviceLogicGroup());
  ini->WriteInteger(section, "SerialProtocolDriverAddress", GetDriverAddress());
}

void TZMSerialProtocol2TCP::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  TZMProtocol2TCP::LoadParameters(section, ini);
  if (!ini) return;
  // Each current value serves as the default, so a key missing from the file changes nothing.
  SetDeviceAddress(static_cast<uint8_t>(ini->ReadInteger(section, "SerialProtocolDeviceAddress", GetDeviceAddress())));
  SetDeviceLogicGroup(
      static_cast<uint8_t>(ini->ReadInteger(section, "SerialProtocolDeviceLogicGroup", GetDeviceLogicGroup())));
  SetDriverAddress(static_cast<uint8_t>(ini->ReadInteger(section, "SerialProtocolDriverAddress", GetDriverAddress())));
}
