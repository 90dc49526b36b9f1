#include "drivers/manipulator/core/server/ruvo_wrapper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <zmq.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "include/kinetra.h"
#include "platform/gui_thread.h"
#include "platform/threads.h"

namespace {

std::atomic<RuvoWrapper::Commands*> g_commands{nullptr};
std::atomic<int> g_running{0};

uint8_t Checksum(const uint8_t* frame, size_t from, size_t to) {
  unsigned sum = 0;
  for (size_t i = from; i <= to; ++i) sum += frame[i];
  return static_cast<uint8_t>(sum & 0xFF);
}

float ReadFloatLE(const uint8_t* p) {
  uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return std::bit_cast<float>(bits);
}

void WriteFloatLE(uint8_t* p, float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

constexpr size_t kMoveDataLength = 48;  // six targets and six velocities as floats

}  // namespace

RuvoWrapper::Session::Session() : wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

RuvoWrapper::Session::~Session() {
  if (wakeFd >= 0) ::close(wakeFd);
}

void RuvoWrapper::Session::Wake() {
  const uint64_t one = 1;
  if (wakeFd >= 0 && ::write(wakeFd, &one, sizeof one) < 0) {
    // The counter is full: a wake-up is pending already.
  }
  std::lock_guard<std::mutex> hold(wakerGuard);
  // Never waits: a queue that is full holds wake-ups already. The server drops the message as it
  // drops any that did not come from a REQ client.
  if (waker != nullptr) zmq_send(waker, "", 0, ZMQ_DONTWAIT);
}

bool RuvoWrapper::Session::ConnectWaker() {
  // The context is the session's own, so the name is free.
  const char* endpoint = "inproc://request-server-wake";
  void* peer = zmq_socket(context, ZMQ_DEALER);
  if (peer == nullptr) return false;
  int linger = 0;
  zmq_setsockopt(peer, ZMQ_LINGER, &linger, sizeof linger);
  if (zmq_bind(socket, endpoint) != 0 || zmq_connect(peer, endpoint) != 0) {
    zmq_close(peer);
    return false;
  }
  std::lock_guard<std::mutex> hold(wakerGuard);
  waker = peer;
  return true;
}

void RuvoWrapper::Session::CloseWaker() {
  std::lock_guard<std::mutex> hold(wakerGuard);
  if (waker != nullptr) zmq_close(waker);
  waker = nullptr;
}

RuvoWrapper::RuvoWrapper() = default;

RuvoWrapper::~RuvoWrapper() { Stop(); }

void RuvoWrapper::SetCommands(Commands* commands) { g_commands.store(commands); }
RuvoWrapper::Commands* RuvoWrapper::GetCommands() { return g_commands.load(); }
bool RuvoWrapper::IsAnyRunning() { return g_running.load() > 0; }

std::string RuvoWrapper::Endpoint(int port) { return "tcp://127.0.0.1:" + std::to_string(port); }

bool RuvoWrapper::Start() {
  std::lock_guard<std::mutex> hold(startStop_);
  if (thread_.joinable()) return false;
  auto session = std::make_shared<Session>();
  session->context = zmq_ctx_new();
  session->socket = session->context != nullptr ? zmq_socket(session->context, ZMQ_ROUTER) : nullptr;
  if (session->socket == nullptr) {
    std::fprintf(stderr, "Request server: cannot create the socket: %s\n", zmq_strerror(zmq_errno()));
    if (session->context != nullptr) zmq_ctx_term(session->context);
    return false;
  }
  int linger = 0;
  zmq_setsockopt(session->socket, ZMQ_LINGER, &linger, sizeof linger);
  // A request longer than the buffer arrives whole and is answered; only a peer announcing more
  // than the bound is dropped by the library before its frame lands.
  const int64_t maxSize = kMaxRequestSize;
  zmq_setsockopt(session->socket, ZMQ_MAXMSGSIZE, &maxSize, sizeof maxSize);
  const int port = port_.load();
  if (zmq_bind(session->socket, Endpoint(port).c_str()) != 0) {
    std::fprintf(stderr, "Request server: cannot bind %s: %s\n", Endpoint(port).c_str(), zmq_strerror(zmq_errno()));
    zmq_close(session->socket);
    zmq_ctx_term(session->context);
    return false;
  }
  session->gate = std::make_unique<ConnectionGate>(session->context, session->socket);
  if (!session->ConnectWaker())
    std::fprintf(stderr, "Request server: no inproc wake-up (%s); the server looks for a stop every 100 ms\n",
                 zmq_strerror(zmq_errno()));
  session->port = port;
  session->boundPort = port;
  session->running = true;
  ++g_running;
  session_ = session;
  running_ = true;
  thread_ = std::thread([session] { ServerThread(session); });
  return true;
}

void RuvoWrapper::Stop() {
  std::lock_guard<std::mutex> hold(startStop_);
  if (!thread_.joinable()) return;
  std::shared_ptr<Session> session = session_;
  session->stopRequested = true;
  session->Wake();
  // A request may hold the thread for a while (a remote move waits for the axes): wait for it
  // within bounds, serving the GUI on its thread, and leave a thread that does not come back.
  const bool ended = platform::WaitServingEvents([&] { return !session->running.load(); },
                                                 std::chrono::milliseconds(kStopWaitMs));
  if (ended) {
    thread_.join();
  } else {
    std::fprintf(stderr, "Request server: a request still runs; the server thread ends on its own\n");
    thread_.detach();
  }
  session_.reset();
  running_ = false;
}

void RuvoWrapper::SetPort(int port) {
  port_ = port;
  std::lock_guard<std::mutex> hold(startStop_);
  if (session_) {
    session_->port = port;  // a running server rebinds on its own thread
    session_->Wake();
  }
}

namespace {

// The descriptor ZeroMQ signals a socket's changes on, -1 when it gives none.
int SocketDescriptor(void* socket) {
  int fd = -1;
  size_t size = sizeof fd;
  return zmq_getsockopt(socket, ZMQ_FD, &fd, &size) == 0 ? fd : -1;
}

}  // namespace

void RuvoWrapper::EndSession(Session& session) {
  session.CloseWaker();
  session.gate.reset();
  zmq_close(session.socket);
  zmq_ctx_term(session.context);
  session.running = false;
  --g_running;
}

void RuvoWrapper::GateThread(const std::shared_ptr<Session>& session) {
  platform::SetCurrentThreadName("RequestGate");
  // ZeroMQ marks a socket's descriptor readable once per change, not for as long as something
  // waits: the gate takes every waiting event before each wait.
  void* monitor = session->gate->Monitor();
  const int monitorFd = SocketDescriptor(monitor);
  // A descriptor that is missing is made up for by a look every 100 ms.
  const int timeout = monitorFd >= 0 && session->wakeFd >= 0 ? -1 : 100;
  while (!session->stopRequested.load()) {
    session->gate->Serve(session->boundPort);
    pollfd fds[2] = {{monitorFd, POLLIN, 0}, {session->wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN) != 0) {
      uint64_t wakes = 0;
      if (::read(session->wakeFd, &wakes, sizeof wakes) < 0) wakes = 0;  // drained by the read
    }
  }
}

size_t RuvoWrapper::StatusReply(uint8_t command, uint8_t status, uint8_t* reply) {
  const uint8_t frame[] = {kStart, command, 0, 1, status, 0, 0};
  std::memcpy(reply, frame, sizeof frame);
  reply[6] = Checksum(reply, 1, 4);
  return sizeof frame;
}

bool RuvoWrapper::Accepts(const uint8_t* request, size_t received) {
  // A frame too short for its header or for the length it announces is rejected; the start byte
  // is not looked at: a request is checked by its length and checksum only.
  if (received < 4) return false;
  const uint8_t command = request[1];
  const size_t length = size_t(request[2]) << 8 | request[3];
  // Moves are accepted without their checksum (peers send none that matches) but only whole.
  if (command == KINETRA_REQ_MOVE) return length >= kMoveDataLength && received >= 4 + kMoveDataLength;
  return length + 5 <= received && request[length + 4] == Checksum(request, 1, length + 3);
}

size_t RuvoWrapper::Answer(const uint8_t* request, size_t received, uint8_t* reply, size_t capacity,
                           const MoveAsk& move) {
  if (capacity < kBufferSize) return 0;
  std::memset(reply, 0, kBufferSize);
  if (!Accepts(request, received)) return kRejectionLength;
  const size_t replyLength = Dispatch(request[1], request, reply, move);
  reply[0] = kStart;
  reply[replyLength + 5] = Checksum(reply, 1, replyLength + 3);
  return replyLength + 6;
}

size_t RuvoWrapper::Dispatch(uint8_t command, const uint8_t* request, uint8_t* reply, const MoveAsk& move) {
  Commands* commands = g_commands.load();
  if (command < KINETRA_REQ_SHOW_SETUP || command > KINETRA_REQ_CLOSE) return 0;  // unknown: AA and five zero bytes
  size_t length = 1;
  uint8_t status = KINETRA_REPLY_NOT_DONE;
  if (commands != nullptr) {
    switch (command) {
      case KINETRA_REQ_SHOW_SETUP: status = commands->ShowSetup(); break;
      case KINETRA_REQ_RESET: status = commands->Reset(); break;
      case KINETRA_REQ_LIB_INFO: {
        std::string text;
        status = commands->GetLibInfo(&text);
        if (text.size() > kBufferSize - 7) text.resize(kBufferSize - 7);
        std::memcpy(reply + 5, text.data(), text.size());
        length = text.size() + 1;
        break;
      }
      case KINETRA_REQ_TEST_COMMUNICATION: status = commands->TestCommunication(); break;
      case KINETRA_REQ_MANIPULATOR_INFO: {
        uint8_t record[497] = {};
        status = commands->GetManipulatorInfo(record);
        std::memcpy(reply + 5, record, sizeof record);
        length = sizeof record + 1;
        break;
      }
      case KINETRA_REQ_STATUS: {
        uint8_t code = 0;
        status = commands->Status(&code);
        reply[5] = code;
        length = 2;
        break;
      }
      case KINETRA_REQ_INIT_AXIS: status = commands->InitAxis(request[4]); break;
      case KINETRA_REQ_MOVE: {
        double targets[6], velocities[6];
        for (int i = 0; i < 6; ++i) {
          targets[i] = ReadFloatLE(request + 4 + 4 * i);
          velocities[i] = ReadFloatLE(request + 28 + 4 * i);
        }
        status = commands->MoveTo(targets, velocities, move);
        break;
      }
      case KINETRA_REQ_READ_POSITIONS: {
        double positions[6] = {}, velocities[6] = {};
        status = commands->ReadPos(positions, velocities);
        for (int i = 0; i < 6; ++i) {
          WriteFloatLE(reply + 5 + 4 * i, static_cast<float>(positions[i]));
          WriteFloatLE(reply + 29 + 4 * i, static_cast<float>(velocities[i]));
        }
        length = 49;
        break;
      }
      case KINETRA_REQ_STOP: status = commands->Stop(); break;
      case KINETRA_REQ_CLOSE: status = commands->Close(); break;
    }
  } else if (command == KINETRA_REQ_STATUS) {
    reply[5] = KINETRA_STATUS_NOT_READY;  // no manipulator
    length = 2;
  }
  reply[1] = command;
  reply[2] = static_cast<uint8_t>(length >> 8);
  reply[3] = static_cast<uint8_t>(length & 0xFF);
  reply[4] = status;
  return length;
}
