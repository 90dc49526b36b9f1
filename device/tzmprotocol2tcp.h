/*
 * Declares a protocol that owns its TCP transport and sends each record through it, with the
 * outcome handed back as the return value of SendToFrame. Locked accessors guard the settings,
 * while the transport pointer is set once in the constructor.
 */
#pragma once
// The protocol base for TCP: the members of the serial base, handing the record to its own
// transport "FrameTCP" instead of emitting it.
#include <cstdint>

#include "device/tzmframedata.h"
#include "device/tzmframetcp.h"
#include "framework/tzmobject.h"
#include "framework/tzmsignal.h"

class TZMProtocol2TCP : public virtual TZMObject {
 public:
  TZMProtocol2TCP();
  ~TZMProtocol2TCP() override;

  // Registration calls are accepted and have no effect here.
  void RegisterObject(TZMObject*) override {}
  void UnregisterObject(TZMObject*) override {}
  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;

  AnsiString GetProtocolName();
  void SetProtocolName(AnsiString name);
  uint32_t GetProtocolTimeout();
  void SetProtocolTimeout(uint32_t ms);
  uint32_t GetProtocolRetryNo();
  void SetProtocolRetryNo(uint32_t count);
  TZMFrameData* GetFrameData();
  void SetFrameData(TZMFrameData* record);
  uint32_t GetLastError();
  bool GetDeviceEnabled();

  // The protocol keeps ownership; the pointer is valid only while the protocol lives.
  TZMFrameTCP* GetTCPFrame() { return transport_; }
  uint32_t SendToFrame(TZMFrameData* record);

 protected:
  TZMSignal1<TZMFrameData*>* FDSignal = nullptr;
  uint32_t LastError = 0;

 private:
  uint32_t protocolTimeout_ = 1000;
  uint32_t retryCount_ = 3;
  AnsiString protocolName_;
  // Only referenced: the destructor does not delete the record.
  TZMFrameData* frameData_ = nullptr;
  bool deviceEnabled_ = true;
  TZMFrameTCP* transport_ = nullptr;
};
