/*
 * Keeps a TCP and a serial protocol configured alike and routes each command to one of them by the
 * communication type. Setters store the addresses here and forward them to both, so switching the
 * type needs no new setup. Loading goes through the same setters, and saving writes the
 * container's own copies.
 */
#include "device/tzmprotocolcontainer.h"

#include "framework/tzmabstractinifile.h"

TZMProtocolContainer::TZMProtocolContainer() {
  tcp_ = new TZMSerialProtocol2TCP();
  serial_ = new TZMSerialProtocol2();
}

// Both protocols belong to the container. The record given to SetFrameData is not deleted here.
TZMProtocolContainer::~TZMProtocolContainer() {
  delete tcp_;
  tcp_ = nullptr;
  delete serial_;
  serial_ = nullptr;
}

// Asking one protocol is enough when the record was set through SetFrameData, which gives both the
// same pointer.
TZMFrameData* TZMProtocolContainer::GetFrameData() { return tcp_ ? tcp_->GetFrameData() : nullptr; }

// Only the serial protocol's signal is offered, since the TCP road calls its transport directly.
TZMSignal1<TZMFrameData*>* TZMProtocolContainer::GetFDSignal() { return serial_ ? serial_->GetFDSignal() : nullptr; }

void TZMProtocolContainer::SetFrameData(TZMFrameData* record) {
  // Null is ignored, so a record cannot be detached this way.
  if (!record) return;
  if (tcp_) tcp_->SetFrameData(record);
  if (serial_) serial_->SetFrameData(record);
}

void TZMProtocolContainer::SetProtocolTimeout(uint32_t ms) {
  if (tcp_) tcp_->SetProtocolTimeout(ms);
  if (serial_) serial_->SetProtocolTimeout(ms);
}

void TZMProtocolContainer::SetProtocolRetryNo(uint32_t count) {
  if (tcp_) tcp_->SetProtocolRetryNo(count);
  if (serial_) serial_->SetProtocolRetryNo(count);
}

uint8_t TZMProtocolContainer::GetDeviceAddress() {
  ReadScope hold(this);
  return deviceAddress_;
}

// The inner block releases the container's lock before the protocols are called, so it is not held
// while they take their own locks.
#define ZM_ADDRESS_SETTER(Set, field)             \
  void TZMProtocolContainer::Set(uint8_t value) { \
    {                                             \
      WriteScope hold(this);                      \
      field = value;                              \
    }                                             \
    if (tcp_) tcp_->Set(value);                   \
    if (serial_) serial_->Set(value);             \
  }

ZM_ADDRESS_SETTER(SetDeviceAddress, deviceAddress_)
ZM_ADDRESS_SETTER(SetDeviceGroup, deviceGroup_)
ZM_ADDRESS_SETTER(SetDeviceLogicGroup, logicGroup_)
ZM_ADDRESS_SETTER(SetDriverAddress, driverAddress_)

#undef ZM_ADDRESS_SETTER

int32_t TZMProtocolContainer::GetCommunicationType() {
  ReadScope hold(this);
  return communicationType_;
}

void TZMProtocolContainer::SetCommunicationType(int32_t type) {
  WriteScope hold(this);
  communicationType_ = type;
}

bool TZMProtocolContainer::UsesTcp() { return GetCommunicationType() == 1 && tcp_; }

uint32_t TZMProtocolContainer::SendCommand(TZMFrameData* record, uint8_t command, TZMDataString* data) {
  if (UsesTcp()) return tcp_->SendCommand(record, command, data);
  if (serial_) return serial_->SendCommand(record, command, data);
  return 0;
}

// The type is evaluated again here, so it must not change between SendCommand and ReadReply, or
// the reply is sought on the other protocol.
uint32_t TZMProtocolContainer::ReadReply(TZMFrameData* record, uint8_t* command, TZMDataString* data) {
  if (UsesTcp()) return tcp_->ReadReply(record, command, data);
  if (serial_) return serial_->ReadReply(record, command, data);
  return 0;
}

void TZMProtocolContainer::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (!ini) return;
  int32_t type = GetCommunicationType();
  ini->WriteInteger(section, "CommunicationType", type);
  if (tcp_) tcp_->SaveParameters(section + "_PC_TCP", ini);
  // The type is written a second time in the TCP section, whose value takes precedence on loading.
  ini->WriteInteger(section + "_PC_TCP", "CommunicationType", type);
  uint8_t device, logic, driver;
  {
    // The addresses are copied together so that the lock is not held during the writes to the ini
    // file.
    ReadScope hold(this);
    device = deviceAddress_;
    logic = logicGroup_;
    driver = driverAddress_;
  }
  ini->WriteInteger(section, "SerialProtocolDeviceAddress", device);
  ini->WriteInteger(section, "SerialProtocolDeviceLogicGroup", logic);
  ini->WriteInteger(section, "SerialProtocolDriverAddress", driver);
}

void TZMProtocolContainer::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (!ini) return;
  int32_t type = ini->ReadInteger(section, "CommunicationType", GetCommunicationType());
  if (tcp_) tcp_->LoadParameters(section + "_PC_TCP", ini);
  // The value read above serves as the default. With 0 in the main section and 1 in the TCP
  // section the result is 1; without the second key it stays 0, and with neither key the current
  // type remains.
  type = ini->ReadInteger(section + "_PC_TCP", "CommunicationType", type);
  SetCommunicationType(type);
  uint8_t device, logic, driver;
  {
    // The current addresses become the defaults, so an absent key changes nothing.
    ReadScope hold(this);
    device = deviceAddress_;
    logic = logicGroup_;
    driver = driverAddress_;
  }
  // Through the setters, so both protocols frame with the loaded addresses.
  SetDeviceAddress(static_cast<uint8_t>(ini->ReadInteger(section, "SerialProtocolDeviceAddress", device)));
  // The cast keeps the low eight bits: a stored 300 becomes 44.
  SetDeviceLogicGroup(static_cast<uint8_t>(ini->ReadInteger(section, "SerialProtocolDeviceLogicGroup", logic)));
  SetDriverAddress(static_cast<uint8_t>(ini->ReadInteger(section, "SerialProtocolDriverAddress", driver)));
}
