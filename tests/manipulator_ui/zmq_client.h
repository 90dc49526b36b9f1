#pragma once
// A ZeroMQ REQ client on the local host that speaks the manipulator's request frames.
#include <zmq.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ui_test {

class RequestClient {
 public:
  explicit RequestClient(int port, int timeoutMs = 20000) : context_(zmq_ctx_new()) {
    socket_ = zmq_socket(context_, ZMQ_REQ);
    int linger = 0;
    zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof linger);
    zmq_setsockopt(socket_, ZMQ_RCVTIMEO, &timeoutMs, sizeof timeoutMs);
    zmq_connect(socket_, ("tcp://127.0.0.1:" + std::to_string(port)).c_str());
  }
  ~RequestClient() {
    zmq_close(socket_);
    zmq_ctx_term(context_);
  }
  RequestClient(const RequestClient&) = delete;
  RequestClient& operator=(const RequestClient&) = delete;

  // The frame of a request: start, command, length, data, checksum of command, length and data.
  static std::vector<uint8_t> Frame(uint8_t command, const std::vector<uint8_t>& data = {}) {
    std::vector<uint8_t> f;
    f.reserve(data.size() + 5);
    for (uint8_t b : {uint8_t(0xAA), command, uint8_t(data.size() >> 8), uint8_t(data.size() & 0xFF)}) f.push_back(b);
    for (uint8_t b : data) f.push_back(b);
    unsigned sum = 0;
    for (size_t i = 1; i < f.size(); ++i) sum += f[i];
    f.push_back(uint8_t(sum & 0xFF));
    return f;
  }
  // Sends a request and returns the reply (empty on time-out).
  std::vector<uint8_t> Ask(const std::vector<uint8_t>& request) {
    zmq_send(socket_, request.data(), request.size(), 0);
    uint8_t buffer[1000];
    const int n = zmq_recv(socket_, buffer, sizeof buffer, 0);
    return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>{};
  }

 private:
  void* context_;
  void* socket_;
};

}  // namespace ui_test
