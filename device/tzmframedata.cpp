/*
 * Keeps the buffers, limits and outcome of one transaction in a single record and guards them with
 * the object's read and write locks. Construction goes through InitFrameData, which creates the
 * three buffers; from then on the record owns them, and the buffer setters assign into them
 * without replacing the pointers. A protocol passes the record on, the transport or provider puts
 * the reply and the reason into it, and the caller reads them afterwards.
 */
#include "device/tzmframedata.h"

TZMFrameData::TZMFrameData() { InitFrameData(); }

TZMFrameData::TZMFrameData(const TZMFrameData& source) : TZMObject() {
  // The buffers must exist first, because the copies below assign into them. The const_cast is
  // needed because the getters take a lock and are not const. The error code is stored directly,
  // not through SetLastError, so a source with code 5 gives a copy with code 5 and failed still
  // false.
  InitFrameData();
  auto& from = const_cast<TZMFrameData&>(source);
  *sendBuffer_ = *from.GetSendBuffer();
  *receiveBuffer_ = *from.GetReceiveBuffer();
  *endPattern_ = *from.GetEndPattern();
  requestReply_ = from.GetRequestReply();
  replyLength_ = from.GetReplyLength();
  lastError_ = from.GetLastError();
  lastReason_ = from.GetLastReason();
  writeTimeout_ = from.GetWriteTimeout();
  readTimeout_ = from.GetReadTimeout();
  portPause_ = from.GetPortPause();
}

TZMFrameData::~TZMFrameData() {
  WriteScope hold(this);
  DeleteBuffers();
}

TZMFrameData& TZMFrameData::operator=(TZMFrameData& source) {
  if (&source == this) return *this;
  bool requestReply = source.GetRequestReply();
  int32_t replyLength = source.GetReplyLength();
  uint32_t lastError = source.GetLastError();
  AnsiString lastReason = source.GetLastReason();
  uint32_t writeTimeout = source.GetWriteTimeout();
  uint32_t readTimeout = source.GetReadTimeout();
  WriteScope hold(this);
  *sendBuffer_ = *source.GetSendBuffer();
  *receiveBuffer_ = *source.GetReceiveBuffer();
  *endPattern_ = *source.GetEndPattern();
  requestReply_ = requestReply;
  replyLength_ = replyLength;
  lastError_ = lastError;
  lastReason_ = lastReason;
  writeTimeout_ = writeTimeout;
  readTimeout_ = readTimeout;
  return *this;
}

void TZMFrameData::DeleteBuffers() {
  delete sendBuffer_;
  delete receiveBuffer_;
  delete endPattern_;
  sendBuffer_ = receiveBuffer_ = endPattern_ = nullptr;
}

void TZMFrameData::InitFrameData() {
  WriteScope hold(this);
  // During construction the pointers are null and nothing is freed. A later call frees the old
  // buffers, so pointers handed out earlier by the buffer getters become invalid.
  DeleteBuffers();
  sendBuffer_ = new TZMDataString();
  receiveBuffer_ = new TZMDataString();
  endPattern_ = new TZMDataString();
  PortSettings = nullptr;
  requestReply_ = false;
  replyLength_ = 0;
  lastError_ = 0;
  failed_ = false;
  writeTimeout_ = 0;
  readTimeout_ = 0;
  aborted_ = false;
  SetName("Frame Data");
}

void TZMFrameData::DeletePortA() {
  // SetPortA and the destructor do not delete the port. Setting null afterwards lets a second call
  // do nothing.
  delete port_;
  port_ = nullptr;
}

TZMDataString* TZMFrameData::GetSendBuffer() {
  // The lock covers only the reading of the pointer. Code that walks the bytes takes the buffer's
  // own Lock, as TZMFrameTCP::Transact does.
  ReadScope hold(this);
  return sendBuffer_;
}

void TZMFrameData::SetSendBuffer(TZMDataString* buffer) {
  // Null is ignored, so the previous content stays.
  if (!buffer) return;
  WriteScope hold(this);
  *sendBuffer_ = *buffer;
}

TZMDataString* TZMFrameData::GetReceiveBuffer() {
  ReadScope hold(this);
  return receiveBuffer_;
}

void TZMFrameData::SetReceiveBuffer(TZMDataString* buffer) {
  if (!buffer) return;
  WriteScope hold(this);
  *receiveBuffer_ = *buffer;
}

TZMDataString* TZMFrameData::GetEndPattern() {
  ReadScope hold(this);
  return endPattern_;
}

void TZMFrameData::SetEndPattern(TZMDataString* buffer) {
  if (!buffer) return;
  WriteScope hold(this);
  *endPattern_ = *buffer;
}

// Each getter copies the field before its lock is released. For port settings that copy is just
// the pointer, which this class does not delete.
#define ZM_ACCESSORS(Get, Set, Type, field) \
  Type TZMFrameData::Get() {                \
    ReadScope hold(this);                   \
    return field;                           \
  }                                         \
  void TZMFrameData::Set(Type value) {      \
    WriteScope hold(this);                  \
    field = value;                          \
  }

ZM_ACCESSORS(GetRequestReply, SetRequestReply, bool, requestReply_)
ZM_ACCESSORS(GetReplyLength, SetReplyLength, int32_t, replyLength_)
ZM_ACCESSORS(GetFailed, SetFailed, bool, failed_)
ZM_ACCESSORS(GetWriteTimeout, SetWriteTimeout, uint32_t, writeTimeout_)
ZM_ACCESSORS(GetReadTimeout, SetReadTimeout, uint32_t, readTimeout_)
ZM_ACCESSORS(GetPortPause, SetPortPause, uint32_t, portPause_)
ZM_ACCESSORS(GetAborted, SetAborted, bool, aborted_)
ZM_ACCESSORS(GetPortSettings, SetPortSettings, TZMPortSettings*, PortSettings)

#undef ZM_ACCESSORS

uint32_t TZMFrameData::GetLastError() {
  ReadScope hold(this);
  return lastError_;
}

void TZMFrameData::SetLastError(uint32_t code) {
  WriteScope hold(this);
  lastError_ = code;
  failed_ = code != 0;
}

AnsiString TZMFrameData::GetLastReason() {
  ReadScope hold(this);
  return lastReason_;
}

void TZMFrameData::SetLastReason(const AnsiString& reason) {
  WriteScope hold(this);
  lastReason_ = reason;
}

void TZMFrameData::ClearLastError() {
  // After SetLastError(5), this leaves code 0 with failed still true; SetLastError(0) resets both.
  WriteScope hold(this);
  lastError_ = 0;
}
