// Any bytes as the reply to a framed command, taken apart by the serial and the TCP protocol:
// checksum test, echo check and the split into command and data.
#include <cstdint>

#include "device/serial_frame.h"
#include "device/tzmcommdata.h"
#include "device/tzmdatastring.h"
#include "device/tzmserialprotocol2.h"
#include "device/tzmserialprotocol2tcp.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t command = in.Byte();
  const bool requestReply = (in.Byte() & 1) == 0;
  TZMCommData record;
  record.SetRequestReply(requestReply);
  TZMDataString* reply = record.GetReceiveBuffer();
  while (!in.Empty()) reply->AddByte(in.Byte());

  TZMSerialProtocol2 serial;
  serial.CheckChecksum(reply);
  serial.CheckReply(&record, command);
  uint8_t echoed = 0;
  TZMDataString split;
  serial.ReadReply(&record, &echoed, &split);
  if (reply->GetLength() >= 8 && split.GetLength() != reply->GetLength() - 8)
    fuzz::Fail("the data is not the reply less its header and checksum");

  TZMSerialProtocol2TCP tcp;
  const uint32_t verdict = tcp.CheckReply(&record, command);
  if (requestReply && verdict == 0 && (reply->GetItem(6) != command || !serial_frame::CheckChecksum(reply)))
    fuzz::Fail("a reply with the wrong echo or sum passed");
  tcp.ReadReply(&record, &echoed, &split);
  return 0;
}
