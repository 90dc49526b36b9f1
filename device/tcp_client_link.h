#pragma once
// The client socket under the TCP transport: connects on first use (non-blocking, bounded),
// drops stale input, sends a frame and collects the reply in chunks, never longer than asked.
// A lost or refused line is told as "host:port: <the system's reason>".
#include <cstdint>
#include <string>
#include <vector>

class TcpClientLink {
 public:
  static constexpr size_t kAssemblySize = 1024;

  TcpClientLink() = default;
  ~TcpClientLink();
  TcpClientLink(const TcpClientLink&) = delete;
  TcpClientLink& operator=(const TcpClientLink&) = delete;

  void SetHost(const std::string& host) { host_ = host; }
  const std::string& GetHost() const { return host_; }
  void SetPort(int32_t port) { port_ = port; }
  int32_t GetPort() const { return port_; }
  bool IsConnected() const { return fd_ >= 0; }
  void Close();

  // One transaction. When not connected it only connects and answers 0x10000001; otherwise
  // 0 with the reply in *reply, 0x10000050 when nothing came (the socket is then closed), or
  // 0x10000001 when the peer closed the connection before any reply byte.
  uint32_t Transact(const uint8_t* send, size_t size, uint32_t readTimeoutMs, std::vector<uint8_t>* reply);
  // Why the last transaction had no line (its address and the system's reason); empty when the
  // line was there.
  const std::string& LastReason() const { return reason_; }

 private:
  bool Connect(uint32_t timeoutMs);
  // Closes the socket and keeps the reason, prefixed with the address.
  void Lose(const std::string& why);
  std::string Address() const;

  int fd_ = -1;
  std::string host_;
  int32_t port_ = 1025;
  std::string reason_;
};
