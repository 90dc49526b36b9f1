// Any reply data from the heating controller, in a well-framed reply, through every read command
// of the driver's command set: each decodes what came or reports it as no answer.
#include <cstdint>

#include "device/serial_frame.h"
#include "device/tzmcommdata.h"
#include "device/tzmdatastring.h"
#include "drivers/kth9/tzmkth9serialprotocol.h"
#include "framework/tzmslot.h"
#include "fuzz_support.h"

namespace {

// Stands where the frame provider stands: answers each transaction with the next reply.
class Peer {
 public:
  Peer() { slot.SetCallback(&Peer::Transact, this); }
  void Transact(TZMFrameData* record) {
    TZMDataString* sent = record->GetSendBuffer();
    const uint8_t echo = echoRequest ? static_cast<uint8_t>(sent->GetItem(6)) : otherEcho;
    TZMDataString* reply = record->GetReceiveBuffer();
    reply->Clear();
    reply->AddByte(serial_frame::kStartByte);
    reply->AddByte(static_cast<uint8_t>(data.size()));
    for (int i = 2; i < 6; ++i) reply->AddByte(static_cast<uint8_t>(sent->GetItem(i)));
    reply->AddByte(echo);
    for (uint8_t b : data) reply->AddByte(b);
    serial_frame::AppendChecksum(reply);
    record->SetLastError(0);
  }

  TZMSlot1<TZMFrameData*> slot;
  bool echoRequest = true;
  uint8_t otherEcho = 0;
  std::string data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputDialogs dialogs;
  fuzz::Input in(data, size);
  const uint8_t choice = in.Byte();
  Peer peer;
  peer.echoRequest = (choice & 0x80) == 0;
  peer.otherEcho = in.Byte();
  peer.data = in.Rest().substr(0, 255);  // the length byte counts to 255

  TZMKTH9SerialProtocol protocol;
  protocol.GetFDSignal()->ConnectToObject(&peer.slot);
  TZMKTH9ProtocolInterface::TZMKTH9Zone zone1, zone2;
  uint8_t a = 0, b = 0, c = 0;
  double x = 0, y = 0;
  int32_t i1 = 0, i2 = 0, i3 = 0, i4 = 0;
  AnsiString s1, s2;
  switch (choice & 0x0F) {
    case 0: protocol.ReadZoneStatus(&zone1, &zone2, &a, &b, &c); break;
    case 1: protocol.ReadDestinationTemperatures(&x, &y); break;
    case 2: protocol.ReadTimes(&i1, &i2, &i3, &i4); break;
    case 3: protocol.ReadZoneFlags(&zone1, &zone2); break;
    case 4: protocol.ReadFanStartTemperatures(&x, &y); break;
    case 5: protocol.ReadContinuousTimes(&i1, &i2); break;
    case 6: protocol.ReadRampRates(&x, &i1, &y, &i2); break;
    case 7: protocol.ReadZoneNames(&s1, &s2); break;
    case 8: protocol.ReadText253(&s1); break;
    case 9: protocol.ReadText254(&s1); break;
    case 10: protocol.ReadBytes253(&i1, &i2, &i3, &i4); break;
    case 11: protocol.SetDestinationTemperature(choice >> 4 & 1, 123.4); break;
    default: protocol.SaveSettingsToEEPROM(); break;
  }
  protocol.GetFDSignal()->DisconnectFromObject(&peer.slot);
  return 0;
}
