#pragma once
// The controllers' frame over the TCP transport: the same frame and checksum as the serial
// protocol, with the retry rule and reply check of the TCP road.
#include "device/tzmprotocol2tcp.h"
#include "device/tzmdatastring.h"

class TZMSerialProtocol2TCP : public virtual TZMProtocol2TCP {
 public:
  TZMSerialProtocol2TCP();
  ~TZMSerialProtocol2TCP() override;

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

  uint32_t SendCommand(TZMFrameData* record, uint8_t command, TZMDataString* data);
  uint32_t CheckReply(TZMFrameData* record, uint8_t command);
  uint32_t ReadReply(TZMFrameData* record, uint8_t* command, TZMDataString* data);
  uint32_t BuildHeader(TZMFrameData* record, uint8_t command, uint8_t dataLength);
  uint32_t BuildFrame(TZMFrameData* record, uint8_t command, TZMDataString* data);
  uint8_t Checksum(TZMDataString* buffer, int32_t count);
  void AppendChecksum(TZMDataString* buffer);

 private:
  void Address(uint8_t out[4]);

  uint8_t startByte_ = 0xAA;
  uint8_t deviceAddress_ = 0;
  uint8_t deviceGroup_ = 0;
  uint8_t logicGroup_ = 0;
  uint8_t driverAddress_ = 0;
};
