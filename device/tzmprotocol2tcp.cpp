/*
 * Gives the protocol its own TCP transport and calls it directly, on the caller's thread, so no
 * frame provider has to be connected. The constructor makes the signal and the transport contained
 * objects, which ties their lifetime to the protocol. Loading and saving are handed on to the
 * transport, which holds the address.
 */
#include "device/tzmprotocol2tcp.h"

#include "device/protocol_errors.h"

TZMProtocol2TCP::TZMProtocol2TCP() {
  FDSignal = new TZMSignal1<TZMFrameData*>();
  FDSignal->AddOwnerObject(this);
  FDSignal->SetName("FD");
  transport_ = new TZMFrameTCP();
  transport_->AddOwnerObject(this);
  transport_->SetName("FrameTCP");
}

TZMProtocol2TCP::~TZMProtocol2TCP() = default;  // signal and transport go with the contained objects

#define ZM_ACCESSORS(Get, Set, Type, field) \
  Type TZMProtocol2TCP::Get() {             \
    ReadScope hold(this);                   \
    return field;                           \
  }                                         \
  void TZMProtocol2TCP::Set(Type value) {   \
    WriteScope hold(this);                  \
    field = value;                          \
  }

ZM_ACCESSORS(GetProtocolName, SetProtocolName, AnsiString, protocolName_)
ZM_ACCESSORS(GetProtocolTimeout, SetProtocolTimeout, uint32_t, protocolTimeout_)
ZM_ACCESSORS(GetProtocolRetryNo, SetProtocolRetryNo, uint32_t, retryCount_)
ZM_ACCESSORS(GetFrameData, SetFrameData, TZMFrameData*, frameData_)

#undef ZM_ACCESSORS

uint32_t TZMProtocol2TCP::GetLastError() {
  ReadScope hold(this);
  return LastError;
}

bool TZMProtocol2TCP::GetDeviceEnabled() {
  ReadScope hold(this);
  return deviceEnabled_;
}

uint32_t TZMProtocol2TCP::SendToFrame(TZMFrameData* record) {
  LastError = 0;
  // A null transport is reported with the same code as a disabled device, and both are checked
  // before the record.
  if (!GetDeviceEnabled() || !transport_) return LastError = proto_error::kDeviceDisabled;
  if (!record) return LastError = proto_error::kNoFrameData;
  // Clears the code and the failed flag left by an earlier use of the record.
  record->SetLastError(0);
  return transport_->Transact(record);
}

void TZMProtocol2TCP::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  // The suffix gives the transport a section of its own: "Line1" becomes "Line1_TCP". Loading must
  // use the same suffix to find the keys again.
  if (transport_) transport_->SaveParameters(section + "_TCP", ini);
}

void TZMProtocol2TCP::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (transport_) transport_->LoadParameters(section + "_TCP", ini);
}
