#pragma once
// The controllers' framed protocol over a frame provider: builds the frame, sends it with
// retries, checks the checksum and the echoed command, and takes the reply apart.
#include "device/tzmprotocol2.h"

class TZMSerialProtocol2 : public virtual TZMProtocol2 {
 public:
  TZMSerialProtocol2();
  ~TZMSerialProtocol2() override;

  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;

  void SetDeviceAddress(uint8_t value);
  void SetDeviceGroup(uint8_t value);
  void SetDeviceLogicGroup(uint8_t value);
  void SetDriverAddress(uint8_t value);
  uint8_t GetDeviceAddress();
  uint8_t GetDeviceGroup();
  uint8_t GetDeviceLogicGroup();
  uint8_t GetDriverAddress();
  TZMSignal1<TZMFrameData*>* GetFDSignal() { return FDSignal; }

  uint32_t SendCommand(TZMFrameData* record, uint8_t command, TZMDataString* data);
  uint32_t ReadReply(TZMFrameData* record, uint8_t* command, TZMDataString* data);
  uint32_t BuildHeader(TZMFrameData* record, uint8_t command, uint8_t dataLength);
  uint32_t BuildFrame(TZMFrameData* record, uint8_t command, TZMDataString* data);
  uint8_t Checksum(TZMDataString* buffer, int32_t count);
  void AppendChecksum(TZMDataString* buffer);
  bool CheckChecksum(TZMDataString* buffer);
  uint32_t CheckReply(TZMFrameData* record, uint8_t command);

  // The shared rule of both protocols for taking a reply apart.
  static uint32_t SplitReply(TZMFrameData* record, uint8_t* command, TZMDataString* data);

 private:
  void Address(uint8_t out[4]);

  uint8_t startByte_ = 0xAA;
  uint8_t deviceAddress_ = 0;
  uint8_t deviceGroup_ = 0;
  uint8_t logicGroup_ = 0;
  uint8_t driverAddress_ = 0;
};
