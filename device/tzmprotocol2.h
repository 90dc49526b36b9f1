#pragma once
// The base of the device protocols: name, time-out, retry count, the device switch, the last
// error, and the "FD" signal that hands a transaction record to the frame provider.
#include <cstdint>

#include "device/tzmframedata.h"
#include "framework/tzmobject.h"
#include "framework/tzmsignal.h"

class TZMFrame;  // a frame class of the frame provider; only referenced here

class TZMProtocol2 : public virtual TZMObject {
 public:
  TZMProtocol2();
  ~TZMProtocol2() override;

  void RegisterObject(TZMObject*) override {}
  void UnregisterObject(TZMObject*) override {}

  AnsiString GetProtocolName();
  void SetProtocolName(AnsiString name);
  uint32_t GetProtocolTimeout();
  void SetProtocolTimeout(uint32_t ms);
  uint32_t GetProtocolRetryNo();
  void SetProtocolRetryNo(uint32_t count);
  TZMFrame* GetFrame();
  void SetFrame(TZMFrame* frame);
  TZMFrameData* GetFrameData();
  void SetFrameData(TZMFrameData* record);
  uint32_t GetLastError();
  bool GetDeviceEnabled();
  void SetDeviceEnabled(bool on);

  // Hands the record to the frame provider through "FD"; the provider has finished the whole
  // transaction when this returns. Runs on the calling thread, without the protocol's lock.
  uint32_t SendToFrame(TZMFrameData* record);

 protected:
  TZMSignal1<TZMFrameData*>* FDSignal = nullptr;
  uint32_t LastError = 0;

 private:
  uint32_t protocolTimeout_ = 1000;
  uint32_t retryCount_ = 3;
  AnsiString protocolName_;
  TZMFrame* frame_ = nullptr;
  TZMFrameData* frameData_ = nullptr;
  bool deviceEnabled_ = true;
};
