#pragma once
// The protocol object a device driver holds: one framed serial protocol and one over TCP,
// kept on the same address bytes, time-out, retry count and record; the communication type
// (1 = TCP, anything else = serial) chooses which one carries each command.
#include "device/tzmserialprotocol2.h"
#include "device/tzmserialprotocol2tcp.h"

class TZMProtocolContainer : public TZMObject {
 public:
  TZMProtocolContainer();
  ~TZMProtocolContainer() override;

  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void ConnectObject(TZMObject* obj) override { TZMObject::ConnectObject(obj); }

  TZMFrameData* GetFrameData();
  TZMSignal1<TZMFrameData*>* GetFDSignal();
  void SetFrameData(TZMFrameData* record);
  void SetProtocolTimeout(uint32_t ms);
  void SetProtocolRetryNo(uint32_t count);

  uint8_t GetDeviceAddress();
  void SetDeviceAddress(uint8_t value);
  void SetDeviceGroup(uint8_t value);
  void SetDeviceLogicGroup(uint8_t value);
  void SetDriverAddress(uint8_t value);
  int32_t GetCommunicationType();
  void SetCommunicationType(int32_t type);

  uint32_t SendCommand(TZMFrameData* record, uint8_t command, TZMDataString* data);
  uint32_t ReadReply(TZMFrameData* record, uint8_t* command, TZMDataString* data);

  TZMSerialProtocol2TCP* GetTCPProtocol() { return tcp_; }
  TZMSerialProtocol2* GetSerialProtocol() { return serial_; }

 private:
  bool UsesTcp();

  uint8_t deviceAddress_ = 0;
  uint8_t deviceGroup_ = 0;
  uint8_t logicGroup_ = 0;
  uint8_t driverAddress_ = 0;
  TZMSerialProtocol2TCP* tcp_ = nullptr;
  TZMSerialProtocol2* serial_ = nullptr;
  int32_t communicationType_ = 0;
};
