#pragma once
// A heating controller on a pseudo-terminal it creates (optionally linked as COMn in a folder)
// and on loopback TCP, answering through the framed-protocol peer, with line faults on demand
// and a thermal model that can run in real time.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "frame_peer.h"
#include "sim/kth9/kth9_controller.h"

namespace kth9sim {

class Kth9Simulator {
 public:
  struct Options {
    std::string linkDir;   // folder for the COMn link; empty: no link
    std::string linkName;  // e.g. "COM3"
    int tcpPort = -1;      // -1 no TCP, 0 any free port on 127.0.0.1
    double timeScale = 0;  // > 0: the model runs in real time, this many simulated seconds a second
  };

  explicit Kth9Simulator(Options options);
  ~Kth9Simulator();
  Kth9Simulator(const Kth9Simulator&) = delete;
  Kth9Simulator& operator=(const Kth9Simulator&) = delete;

  // Opens the links and starts answering; false with the reason in *error.
  bool Start(std::string* error = nullptr);
  void Stop();

  std::string SlavePath() const { return peer_.SlavePath(); }
  std::string LinkPath() const;
  uint16_t TcpPort() const { return tcpPort_; }

  Kth9Controller& Controller() { return controller_; }
  sim::FramePeer& Peer() { return peer_; }

  // Line faults.
  void SetSilent(bool silent);
  void CorruptReplies(int count);                  // the next replies carry a wrong checksum
  void TruncateReplies(int count, size_t cut = 3);  // the next replies lose their last bytes
  void Vanish();                                    // the pseudo-terminal goes away, as an unplugged adapter
  bool Return(std::string* error = nullptr);        // a new pseudo-terminal behind the same link
  void DropTcpClient();

 private:
  void Tick();

  Options options_;
  Kth9Controller controller_;
  sim::FramePeer peer_;
  uint16_t tcpPort_ = 0;
  std::thread ticker_;
  std::mutex tickMutex_;
  std::condition_variable tickStop_;
  bool stopping_ = false;
};

}  // namespace kth9sim
