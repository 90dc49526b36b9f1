#pragma once
// One request/reply transaction with a controller: the frame to send, the bytes that came
// back, the limits of each direction, whether and how long a reply is expected, the outcome.
#include <cstdint>

#include "device/tzmcustomport.h"
#include "device/tzmdatastring.h"
#include "device/tzmportsettings.h"
#include "framework/tzmobject.h"

class TZMFrameData : public TZMObject {
 public:
  TZMFrameData();
  // Copies the buffers, request-reply, reply length, last error and reason, time-outs and port pause.
  TZMFrameData(const TZMFrameData& source);
  ~TZMFrameData() override;
  // Copies the buffers, request-reply, reply length, last error and reason and time-outs (not the pause).
  TZMFrameData& operator=(TZMFrameData& source);

  virtual void DeletePortA();

  void InitFrameData();

  TZMDataString* GetSendBuffer();
  void SetSendBuffer(TZMDataString* buffer);
  TZMDataString* GetReceiveBuffer();
  void SetReceiveBuffer(TZMDataString* buffer);
  TZMDataString* GetEndPattern();
  void SetEndPattern(TZMDataString* buffer);
  bool GetRequestReply();
  void SetRequestReply(bool on);
  int32_t GetReplyLength();
  void SetReplyLength(int32_t length);
  uint32_t GetLastError();
  void SetLastError(uint32_t code);  // also sets failed to (code != 0)
  void ClearLastError();             // failed keeps its value
  // Why the provider found no line ("cannot open '/dev/ttyS8': No such file or directory"); empty
  // when it gave none. Told to the user beside the bare error code.
  AnsiString GetLastReason();
  void SetLastReason(const AnsiString& reason);
  bool GetFailed();
  void SetFailed(bool on);
  uint32_t GetWriteTimeout();
  void SetWriteTimeout(uint32_t ms);
  uint32_t GetReadTimeout();
  void SetReadTimeout(uint32_t ms);
  uint32_t GetPortPause();
  void SetPortPause(uint32_t ms);
  bool GetAborted();
  void SetAborted(bool on);
  TZMPortSettings* GetPortSettings();
  void SetPortSettings(TZMPortSettings* settings);
  TZMCustomPort* GetPort() { return port_; }
  void SetPortA(TZMCustomPort* port) { port_ = port; }
  bool FGetReceiveEndPattern() { return true; }

 protected:
  TZMPortSettings* PortSettings = nullptr;

 private:
  void DeleteBuffers();

  TZMCustomPort* port_ = nullptr;
  TZMDataString* sendBuffer_ = nullptr;
  TZMDataString* receiveBuffer_ = nullptr;
  TZMDataString* endPattern_ = nullptr;
  bool requestReply_ = false;
  int32_t replyLength_ = 0;
  uint32_t lastError_ = 0;
  AnsiString lastReason_;
  bool failed_ = false;
  uint32_t writeTimeout_ = 0;
  uint32_t readTimeout_ = 0;
  uint32_t portPause_ = 0;
  bool aborted_ = false;
};
