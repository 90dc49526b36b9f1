#pragma once
// The TCP transport: performs one transaction record over a client socket, in place of the
// frame provider that serves COM ports.
#include <cstdint>
#include <vector>

#include "device/tcp_client_link.h"
#include "device/tzmframedata.h"
#include "framework/tzmobject.h"

class TZMFrameTCP : public TZMObject {
 public:
  static constexpr const char* kDefaultHost = "192.168.1.100";
  static constexpr const char* kDefaultLoadHost = "10.0.0.100";

  TZMFrameTCP();
  ~TZMFrameTCP() override;

  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;

  uint32_t Transact(TZMFrameData* record);

  AnsiString GetHost();
  void SetHost(AnsiString host);
  int32_t GetPort();
  void SetPort(int32_t port);
  bool IsConnected() { return link_->IsConnected(); }

 private:
  TcpClientLink* link_;  // used by the transaction's thread only
  std::vector<uint8_t> assembly_;
  // The address as set; a transaction takes it over (reconnecting when it changed), so the
  // settings form can change it while the device thread talks.
  AnsiString host_;
  int32_t port_ = 1025;
};
