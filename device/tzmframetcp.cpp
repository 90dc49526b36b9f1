/*
 * Carries a transaction record over a client socket: it copies the frame out, lets the link
 * exchange it, and stores the reply on success. The wanted address is shared with other threads
 * under the lock, while the link and the assembly buffer belong to the transaction's thread.
 * Setting or loading an address therefore touches no socket; the next Transact applies it.
 */
#include "device/tzmframetcp.h"

#include "device/protocol_errors.h"
#include "framework/tzmabstractinifile.h"
#include "platform/runtime_text.h"

TZMFrameTCP::TZMFrameTCP() : link_(new TcpClientLink()), host_(kDefaultHost) {
  link_->SetHost(host_);
  link_->SetPort(port_);
  assembly_.reserve(TcpClientLink::kAssemblySize);
}

TZMFrameTCP::~TZMFrameTCP() {
  delete link_;  // closes a connected socket
  link_ = nullptr;
}

AnsiString TZMFrameTCP::GetHost() {
  ReadScope hold(this);
  return host_;
}

void TZMFrameTCP::SetHost(AnsiString host) {
  WriteScope hold(this);
  host_ = std::move(host);
}

int32_t TZMFrameTCP::GetPort() {
  ReadScope hold(this);
  return port_;
}

void TZMFrameTCP::SetPort(int32_t port) {
  WriteScope hold(this);
  port_ = port;
}

uint32_t TZMFrameTCP::Transact(TZMFrameData* record) {
  if (!link_ || !record) return proto_error::kNoSocket;
  AnsiString host;
  int32_t port;
  {
    // Copying the address out keeps the lock from being held during the network exchange, so
    // SetHost and SetPort need not wait for it.
    ReadScope hold(this);
    host = host_;
    port = port_;
  }
  // An open connection is kept while the address is unchanged. Changing the port from 1025 to
  // 1024, for example, closes the link before the new address is set.
  if (host != link_->GetHost() || port != link_->GetPort()) {
    link_->Close();
    link_->SetHost(host);
    link_->SetPort(port);
  }
  TZMDataString* send = record->GetSendBuffer();
  send->Lock(0);
  std::vector<uint8_t> frame(send->GetData(), send->GetData() + send->GetLength());
  send->Unlock();
  uint32_t result = link_->Transact(frame.data(), frame.size(), record->GetReadTimeout(), &assembly_);
  // As the serial road does: a missing line is named with its address and the system's reason.
  record->SetLastReason(result == proto_error::kNoConnection ? link_->LastReason() : AnsiString());
  // On failure the receive buffer is left untouched, so it can still hold an earlier reply.
  if (result == 0) {
    TZMDataString* received = record->GetReceiveBuffer();
    received->Lock(0);
    received->Clear();
    for (uint8_t b : assembly_) received->IntAddByte(b);
    received->Unlock();
  }
  return result;
}

void TZMFrameTCP::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (!ini) return;
  ini->WriteString(section, "TCPAddress", GetHost());
  ini->WriteString(section, "TCPPort", std::to_string(GetPort()));
}

void TZMFrameTCP::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (!ini) return;
  // Absent keys do not keep the current address: they give kDefaultLoadHost and port 1024, unlike
  // the constructor's kDefaultHost and 1025.
  SetHost(ini->ReadString(section, "TCPAddress", kDefaultLoadHost));
  SetPort(platform::StrToIntDef(ini->ReadString(section, "TCPPort", "1024"), 1024));
}
