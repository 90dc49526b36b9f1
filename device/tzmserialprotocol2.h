#pragma once
// The controllers' framed protocol over a frame provider: builds the frame, sends it with
// retries, checks the checksum and the echoed command, and takes the reply apart.
#include "device/tzmprotocol2.h"
#include "device/tzmserialframing.h"

class TZMSerialProtocol2 : public TZMSerialFraming<TZMProtocol2> {
 public:
  TZMSerialProtocol2();
  ~TZMSerialProtocol2() override;

  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;

  TZMSignal1<TZMFrameData*>* GetFDSignal() { return FDSignal; }

  uint32_t SendCommand(TZMFrameData* record, uint8_t command, TZMDataString* data);
  uint32_t ReadReply(TZMFrameData* record, uint8_t* command, TZMDataString* data);
  bool CheckChecksum(TZMDataString* buffer);
  uint32_t CheckReply(TZMFrameData* record, uint8_t command);

  // The shared rule of both protocols for taking a reply apart.
  static uint32_t SplitReply(TZMFrameData* record, uint8_t* command, TZMDataString* data);
};
