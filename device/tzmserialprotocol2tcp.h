#pragma once
// The controllers' frame over the TCP transport: the same frame and checksum as the serial
// protocol, with the retry rule and reply check of the TCP road.
#include "device/tzmprotocol2tcp.h"
#include "device/tzmserialframing.h"
#include "device/tzmdatastring.h"

class TZMSerialProtocol2TCP : public TZMSerialFraming<TZMProtocol2TCP> {
 public:
  TZMSerialProtocol2TCP();
  ~TZMSerialProtocol2TCP() override;

  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;

  uint32_t SendCommand(TZMFrameData* record, uint8_t command, TZMDataString* data);
  uint32_t CheckReply(TZMFrameData* record, uint8_t command);
  uint32_t ReadReply(TZMFrameData* record, uint8_t* command, TZMDataString* data);
};
