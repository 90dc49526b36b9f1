#pragma once
// The manipulator's request/reply server: framed requests from ZeroMQ REQ clients, taken on a router
// socket bound to 127.0.0.1 only, served on a thread of its own by the host's command handler. A
// move and each stop or close run on threads of their own: the server thread never waits on a
// controller.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "drivers/manipulator/core/axis/stops_and_starts.h"
#include "drivers/manipulator/core/server/connection_gate.h"
#include "include/kinetra.h"

class RuvoWrapper {
 public:
  // What the server runs for each request; the library that exports the host functions installs
  // it. Every operation returns the reply status byte: KINETRA_REPLY_DONE, else a KINETRA_REPLY_
  // code saying why what was asked did not happen.
  class Commands {
   public:
    virtual ~Commands() = default;
    virtual uint8_t ShowSetup() = 0;                                 // KINETRA_REQ_SHOW_SETUP
    virtual uint8_t Reset() = 0;                                     // KINETRA_REQ_RESET
    virtual uint8_t GetLibInfo(std::string* text) = 0;               // KINETRA_REQ_LIB_INFO
    virtual uint8_t TestCommunication() = 0;                         // KINETRA_REQ_TEST_COMMUNICATION
    virtual uint8_t GetManipulatorInfo(uint8_t (&record)[497]) = 0;  // KINETRA_REQ_MANIPULATOR_INFO
    virtual uint8_t Status(uint8_t* code) = 0;                       // KINETRA_REQ_STATUS
    virtual uint8_t InitAxis(int axis) = 0;                          // KINETRA_REQ_INIT_AXIS
    // KINETRA_REQ_MOVE, its starts as `ask` admits them (the server may withdraw it).
    virtual uint8_t MoveTo(const double (&targets)[6], const double (&velocities)[6], const MoveAsk& ask) = 0;
    virtual uint8_t ReadPos(double (&positions)[6], double (&velocities)[6]) = 0;  // KINETRA_REQ_READ_POSITIONS
    virtual uint8_t Stop() = 0;                                      // KINETRA_REQ_STOP
    virtual uint8_t Close() = 0;                                     // KINETRA_REQ_CLOSE
  };

  static constexpr int kDefaultPort = 5555;
  // The part of a request that is read; a longer one is cut to it and still answered.
  static constexpr size_t kBufferSize = 1000;
  // The longest request the library takes in; a peer that sends more is dropped before it lands.
  static constexpr int64_t kMaxRequestSize = 64 * 1024;
  static constexpr uint8_t kStart = KINETRA_REQ_START;
  // The reply to a request that runs nothing (malformed, or asked while the server stops).
  static constexpr size_t kRejectionLength = 6;
  // A move is answered "done" once every axis it asked to move has been started and the
  // manipulator reports it under way, "not done" once its starts are over with one that was not
  // started (a controller that did not take its start is named in a message). When none of its
  // starts has gone out this long after it came, it is answered "not done" and starts no axis any
  // more; one whose starts have begun by then is not cut short: its reply waits for the rest.
  // Meanwhile every other client's request is answered at once (a stop or a close once its
  // controllers have had the stop), but another move, which waits for it in turn, within its own
  // bound. A move also waits for the stops asked before it. A stop cancels the moves still waiting
  // when it comes ("not done", nothing of them runs) and answers the move under way at once: "done"
  // when every axis it asked to move had been started, else "not done"; it starts nothing more.
  static constexpr uint64_t kMoveReplyLimitMs = 5000;

  RuvoWrapper();
  ~RuvoWrapper();  // stops the server
  RuvoWrapper(const RuvoWrapper&) = delete;
  RuvoWrapper& operator=(const RuvoWrapper&) = delete;

  // The handler for every server started afterwards, process-wide; null serves nothing but the
  // rejection reply.
  static void SetCommands(Commands* commands);
  static Commands* GetCommands();

  // Binds "tcp://127.0.0.1:" + port and starts the server thread. False when it is running already
  // or the endpoint could not be bound (the reason goes to standard error).
  bool Start();
  // Ends the server thread and closes the socket; the server may be started again. Waits at most
  // kStopWaitMs (serving GUI events on the GUI thread): a thread still inside a request after that
  // is left to end on its own and closes its socket then.
  void Stop();
  static constexpr int kStopWaitMs = 5000;
  // Keeps the port; a running server moves its binding to the new port.
  void SetPort(int port);
  int GetPort() const { return port_.load(); }
  bool IsRunning() const { return running_.load(); }
  // True when some server of the process is running.
  static bool IsAnyRunning();

  // Builds the reply to one received request (exposed for the frame tests); a move is run as `move`
  // admits its starts (asked now by default). Returns its length.
  static size_t Answer(const uint8_t* request, size_t received, uint8_t* reply, size_t capacity,
                       const MoveAsk& move = MoveAsk());
  static std::string Endpoint(int port);

 private:
  // What one server thread uses; the thread shares it, so a thread left running keeps it alive.
  struct Session {
    Session();
    ~Session();
    // Wakes the threads from their waits, to see a stop, a new port or a move's end.
    void Wake();
    // Connects the waker to the socket (before the server thread starts); false when it cannot be.
    bool ConnectWaker();
    void CloseWaker();

    std::atomic<int> port{kDefaultPort};
    std::atomic<int> boundPort{0};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> running{false};
    void* context = nullptr;
    void* socket = nullptr;
    std::unique_ptr<ConnectionGate> gate;  // closed by the thread before the context ends
    int wakeFd = -1;  // an eventfd the gate's thread waits on beside the monitor
    // Sends the server thread, waiting in the socket's own receive, an empty message over inproc;
    // any thread may wake it, one at a time.
    std::mutex wakerGuard;
    void* waker = nullptr;
  };
  // The server thread's state and its steps (server_loop.cpp).
  class ServerLoop;
  static void ServerThread(std::shared_ptr<Session> session);
  static void GateThread(const std::shared_ptr<Session>& session);
  // Closes what the session holds, once its threads have ended.
  static void EndSession(Session& session);
  static size_t Dispatch(uint8_t command, const uint8_t* request, uint8_t* reply, const MoveAsk& move);
  // Whether a received request is whole and checked (else it is answered with the rejection).
  static bool Accepts(const uint8_t* request, size_t received);
  // The reply of a request with nothing to report but its status (a move's "done" at its bound, a
  // waiting move's "not done" once a stop cancelled it). Its length.
  static size_t StatusReply(uint8_t command, uint8_t status, uint8_t* reply);

  std::atomic<int> port_{kDefaultPort};
  std::shared_ptr<Session> session_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex startStop_;
};
