#pragma once
// A controller's side of the framed protocol, for tests and the demo: it answers frames that
// arrive on a pseudo-terminal it creates or on a loopback TCP port, and can be told to misbehave.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

// What the peer does with one well-formed request.
struct PeerAction {
  enum class Kind {
    Answer,       // a correct reply
    Silent,       // no reply at all
    BadChecksum,  // a reply whose last byte is wrong
    ShortReply,   // a reply cut short by `cutBytes`
    EchoOther,    // a correct frame that echoes `echoCommand` instead of the request's command
    Drop,         // close the link: the pseudo-terminal vanishes, or the TCP client is cut off
  };
  Kind kind = Kind::Answer;
  uint8_t echoCommand = 0;
  size_t cutBytes = 3;
  // Send the reply in pieces of these sizes (the rest in one last piece), `chunkGapMs` apart.
  std::vector<size_t> chunks;
  int chunkGapMs = 10;
  // Wait this long before replying.
  int delayMs = 0;
};

// Builds a reply frame as a controller does: 0xAA, N, four address bytes, command, data, sum.
Bytes BuildControllerFrame(const uint8_t address[4], uint8_t command, const Bytes& data);

class FramePeer {
 public:
  // Reply data for a request; the default echoes the request's data.
  using Responder = std::function<Bytes(uint8_t command, const Bytes& data)>;

  FramePeer();
  ~FramePeer();
  FramePeer(const FramePeer&) = delete;
  FramePeer& operator=(const FramePeer&) = delete;

  // Pseudo-terminal link. Returns false with a reason in *error when no pair could be made.
  bool StartPty(std::string* error = nullptr);
  std::string SlavePath() const;
  // Makes dir/name a symbolic link to the slave (replacing an older link), as "COM3" in $ORVEX_COM_DIR.
  bool LinkAs(const std::string& dir, const std::string& name);
  // The adapter is unplugged: the master side closes, the slave reports a hang-up.
  void ClosePty();
  // The adapter comes back as a new pseudo-terminal; the link made by LinkAs follows it.
  bool ReopenPty(std::string* error = nullptr);

  // Loopback TCP link on 127.0.0.1; *port receives the port (0 asks for a free one).
  bool StartTcp(uint16_t* port, std::string* error = nullptr);
  void DropTcpClient();
  bool WaitForTcpClient(std::chrono::milliseconds timeout);
  int TcpAccepts() const;

  void SetDefaultAction(const PeerAction& action);
  // Actions used for the next requests, one each, before the default applies again.
  void QueueAction(const PeerAction& action);
  void SetResponder(Responder responder);

  // Bytes sent unasked on whichever links are up (stale input for the next transaction).
  void SendUnsolicited(const Bytes& bytes);
  // Waits until at least `count` bytes wait to be read at the pseudo-terminal's slave side: the
  // terminal hands written bytes over on a kernel worker, which a loaded machine may delay.
  bool WaitForInputAtSlave(size_t count, std::chrono::milliseconds timeout) const;
  // Flow control of a line set for XON/XOFF on what it sends: XOFF holds the slave side's
  // output, XON lets it go again. False when the slave side does not show the change in time.
  bool HoldOutput(bool hold, std::chrono::milliseconds timeout);

  // Well-formed requests received so far (whole frames), in order.
  std::vector<Bytes> Requests() const;
  size_t RequestCount() const;
  size_t BadRequestCount() const;  // frames whose checksum was wrong (ignored, as a controller does)
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
  void ClearRequests();

  void Stop();

 private:
  struct Link {
    int fd = -1;
    Bytes input;
  };
  void Run();
  void Wake();
  void Serve(Link& link, bool isTcp);
  void Reply(Link& link, bool isTcp, const Bytes& request);
  void CloseLinkLocked(Link& link, bool isTcp);
  bool OpenPtyLocked(std::string* error);
  void RelinkLocked();
  static bool WriteAll(int fd, const uint8_t* data, size_t size);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  int wakeFd_ = -1;

  Link pty_;
  int ptySlaveHold_ = -1;  // keeps the master from seeing a hang-up while no client has the slave open
  std::string slavePath_;
  std::string linkDir_, linkName_;

  int listenFd_ = -1;
  Link tcp_;
  int tcpAccepts_ = 0;

  PeerAction defaultAction_;
  std::deque<PeerAction> queued_;
  Responder responder_;
  std::vector<Bytes> requests_;
  size_t badRequests_ = 0;
};

}  // namespace sim
