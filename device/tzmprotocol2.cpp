/*
 * Holds the settings shared by the protocols and passes a transaction record to whoever is
 * connected to the "FD" signal. The record carries the result back: SendToFrame presets an error,
 * emits, then reads the code that the provider left there. The settings are locked one by one.
 */
#include "device/tzmprotocol2.h"

#include "device/protocol_errors.h"

TZMProtocol2::TZMProtocol2() {
  FDSignal = new TZMSignal1<TZMFrameData*>();
  // Ownership passes to this object, so the signal must not be deleted separately.
  FDSignal->AddOwnerObject(this);
  FDSignal->SetName("FD");
}

TZMProtocol2::~TZMProtocol2() = default;  // the signal goes with the contained objects

#define ZM_ACCESSORS(Get, Set, Type, field) \
  Type TZMProtocol2::Get() {                \
    ReadScope hold(this);                   \
    return field;                           \
  }                                         \
  void TZMProtocol2::Set(Type value) {      \
    WriteScope hold(this);                  \
    field = value;                          \
  }

ZM_ACCESSORS(GetProtocolName, SetProtocolName, AnsiString, protocolName_)
ZM_ACCESSORS(GetProtocolTimeout, SetProtocolTimeout, uint32_t, protocolTimeout_)
ZM_ACCESSORS(GetProtocolRetryNo, SetProtocolRetryNo, uint32_t, retryCount_)
ZM_ACCESSORS(GetFrame, SetFrame, TZMFrame*, frame_)
ZM_ACCESSORS(GetFrameData, SetFrameData, TZMFrameData*, frameData_)
ZM_ACCESSORS(GetDeviceEnabled, SetDeviceEnabled, bool, deviceEnabled_)

#undef ZM_ACCESSORS

uint32_t TZMProtocol2::GetLastError() {
  ReadScope hold(this);
  return LastError;
}

uint32_t TZMProtocol2::SendToFrame(TZMFrameData* record) {
  LastError = 0;
  // The device switch is checked first: a disabled device with a null record reports
  // kDeviceDisabled, not kNoFrameData.
  if (!GetDeviceEnabled()) return LastError = proto_error::kDeviceDisabled;
  if (!record) return LastError = proto_error::kNoFrameData;
  // A provider overwrites this; with none connected the emit reaches nobody and the
  // transaction must not pass for a success.
  record->SetLastError(proto_error::kNoConnection);
  FDSignal->Emit(record);
  // This read relies on the emit being synchronous, with the provider finished by now.
  LastError = record->GetLastError();
  return LastError;
}
