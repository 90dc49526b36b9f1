#pragma once
// Keeps the request server clear of the process's file-descriptor limit. At the limit the ZeroMQ
// library cannot accept a waiting connection and tries again at once, for ever, burning a core
// while the connection waits. So while few descriptors are left, every connection the library
// accepts is shut down at once (the library then closes it): a reserve stays free, waiting
// connections are drained instead of retried, and the connections accepted before stay served.
#include <cstdint>

class ConnectionGate {
 public:
  // Descriptors kept free for the rest of the process (files, serial lines, the library itself);
  // a quarter of the limit when that is less, so that a small limit still leaves room to serve.
  static constexpr int kReserve = 16;

  // Watches the connections of socket through a monitor socket in context. Without a monitor
  // (the library refused one) the gate lets everything through.
  ConnectionGate(void* context, void* socket);
  ~ConnectionGate();  // closes the monitor; before the context ends
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // The socket to poll for input; null without a monitor.
  void* Monitor() const { return monitor_; }
  // Takes every event waiting on the monitor. While fewer descriptors than the reserve are free,
  // connections just accepted on port are shut down, the newest first, until it would be free
  // again. Returns how many were.
  int Serve(int port);
  struct Descriptors {
    int64_t limit;  // the soft limit
    int64_t free;   // the limit minus those open (0 when not even one more opens to count them)
  };
  static Descriptors Count();
  static int64_t Reserve(int64_t limit);

 private:
  // Whether fd is still a connection accepted on the local port (it was not closed and reused).
  static bool IsConnectionOn(int fd, int port);

  void* socket_ = nullptr;
  void* monitor_ = nullptr;
  int64_t refused_ = 0;
  uint64_t lastReportMs_ = 0;
};
