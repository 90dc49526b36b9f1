#pragma once
// What the controllers' protocol keeps of its frame on either road (a frame provider or TCP):
// the start byte and the four address bytes, read and written under the object's lock, and the
// header, frame and checksum built from them.
#include <cstdint>

#include "device/protocol_errors.h"
#include "device/serial_frame.h"
#include "device/tzmframedata.h"
#include "framework/tzmrwsync.h"

template <class Protocol>
class TZMSerialFraming : public virtual Protocol {
 public:
  void SetDeviceAddress(uint8_t value) { Store(deviceAddress_, value); }
  void SetDeviceGroup(uint8_t value) { Store(deviceGroup_, value); }
  void SetDeviceLogicGroup(uint8_t value) { Store(logicGroup_, value); }
  void SetDriverAddress(uint8_t value) { Store(driverAddress_, value); }
  uint8_t GetDeviceAddress() { return Load(deviceAddress_); }
  uint8_t GetDeviceGroup() { return Load(deviceGroup_); }
  uint8_t GetDeviceLogicGroup() { return Load(logicGroup_); }
  uint8_t GetDriverAddress() { return Load(driverAddress_); }

  uint32_t BuildHeader(TZMFrameData* record, uint8_t command, uint8_t dataLength) {
    if (!record) return proto_error::kMissingArgument;
    uint8_t address[4];
    Address(address);
    serial_frame::BuildHeader(record->GetSendBuffer(), startByte_, address, command, dataLength);
    return 0;
  }
  uint32_t BuildFrame(TZMFrameData* record, uint8_t command, TZMDataString* data) {
    if (!record) return proto_error::kMissingArgument;
    uint8_t address[4];
    Address(address);
    serial_frame::BuildFrame(record->GetSendBuffer(), startByte_, address, command, data);
    return 0;
  }
  uint8_t Checksum(TZMDataString* buffer, int32_t count) { return serial_frame::Checksum(buffer, count); }
  void AppendChecksum(TZMDataString* buffer) { serial_frame::AppendChecksum(buffer); }

 private:
  void Store(uint8_t& field, uint8_t value) {
    TZMRWSync::WriteScope hold(this);
    field = value;
  }
  uint8_t Load(const uint8_t& field) {
    TZMRWSync::ReadScope hold(this);
    return field;
  }
  // The four address bytes in frame order, read together.
  void Address(uint8_t out[4]) {
    TZMRWSync::ReadScope hold(this);
    out[0] = deviceAddress_;
    out[1] = deviceGroup_;
    out[2] = logicGroup_;
    out[3] = driverAddress_;
  }

  uint8_t startByte_ = serial_frame::kStartByte;
  uint8_t deviceAddress_ = 0;
  uint8_t deviceGroup_ = 0;
  uint8_t logicGroup_ = 0;
  uint8_t driverAddress_ = 0;
};
