#include "drivers/manipulator/core/server/ruvo_wrapper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <zmq.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <system_error>
#include <vector>

#include "platform/clock.h"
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
constexpr size_t kRejectionLength = 6;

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

// One request as a REQ client's message arrives on the router socket: the parts that say whom to
// answer (up to and with the empty delimiter), then the request itself.
struct Request {
  std::vector<std::string> envelope;
  std::vector<uint8_t> body;  // the first part of the request, cut to the buffer
  int parts = 0;              // the request's own parts; more than one is malformed
  uint8_t Command() const { return body.size() >= 2 ? body[1] : 0; }
};

enum class Received { kNothing, kRequest, kDropped };

// The descriptor ZeroMQ signals a socket's changes on, -1 when it gives none.
int SocketDescriptor(void* socket) {
  int fd = -1;
  size_t size = sizeof fd;
  return zmq_getsockopt(socket, ZMQ_FD, &fd, &size) == 0 ? fd : -1;
}

// Waits up to the socket's receive timeout for one whole message. A message without an envelope did
// not come from a REQ client and is dropped, as a reply socket drops it.
Received ReceiveRequest(void* socket, Request* r) {
  r->envelope.clear();
  r->body.clear();
  r->parts = 0;
  bool inEnvelope = true;
  for (bool first = true, more = true; more; first = false) {
    zmq_msg_t part;
    zmq_msg_init(&part);
    if (zmq_msg_recv(&part, socket, 0) < 0) {
      zmq_msg_close(&part);
      return first ? Received::kNothing : Received::kDropped;
    }
    more = zmq_msg_more(&part) != 0;
    const auto* data = static_cast<const uint8_t*>(zmq_msg_data(&part));
    const size_t size = zmq_msg_size(&part);
    if (inEnvelope) {
      r->envelope.emplace_back(reinterpret_cast<const char*>(data), size);
      inEnvelope = size != 0;
      if (!more) {
        zmq_msg_close(&part);
        return Received::kDropped;
      }
    } else {
      if (r->parts == 0) r->body.assign(data, data + std::min(size, RuvoWrapper::kBufferSize));
      ++r->parts;
    }
    zmq_msg_close(&part);
  }
  return Received::kRequest;
}

void SendReply(void* socket, const Request& r, const uint8_t* reply, size_t length) {
  for (const std::string& part : r.envelope) zmq_send(socket, part.data(), part.size(), ZMQ_SNDMORE);
  zmq_send(socket, reply, length, 0);
}

// Requests answered at once on the server thread, whatever runs: the status and positions a
// client watches a move by read what the axes last reported and never wait on a controller.
bool AnsweredAtOnce(uint8_t command) { return command == 6 || command == 9; }

// A request run on a thread of its own (a move, a stop), so the server goes on taking requests.
struct RequestRun {
  Request request;
  std::thread thread;
  std::atomic<bool> done{false};
  bool replied = true;  // its client has had its reply
  uint64_t replyDueMs = 0;
  uint8_t reply[RuvoWrapper::kBufferSize] = {};
  size_t length = 0;

  bool Busy() const { return thread.joinable(); }
};

}  // namespace

void RuvoWrapper::ServerThread(std::shared_ptr<Session> session) {
  platform::SetCurrentThreadName("RequestServer");
  uint8_t reply[kBufferSize];
  void* socket = session->socket;
  auto run = std::make_unique<RequestRun>();
  RequestRun& move = *run;
  // Stops under way, each on its own thread: a stop never waits for another request, and the
  // server never waits for a stop.
  std::list<std::unique_ptr<RequestRun>> stops;
  std::deque<Request> waiting;  // asked while a move ran: served in turn after it
  Request request;

  auto answerNow = [&](const Request& r) {
    std::memset(reply, 0, kRejectionLength);  // Answer clears the rest itself
    size_t length = kRejectionLength;
    // A request of several parts is malformed: it is answered once and nothing of it runs.
    if (r.parts == 1 && !session->stopRequested.load()) length = Answer(r.body.data(), r.body.size(), reply, sizeof reply);
    SendReply(socket, r, reply, length);
  };
  // Runs the request on the run's thread, named; false when no thread is to be had.
  auto launch = [&](RequestRun& r, const Request& request, const char* name) {
    r.request = request;
    r.done = false;
    r.replied = false;
    try {
      r.thread = std::thread([&r, session, name] {
        platform::SetCurrentThreadName(name);
        std::memset(r.reply, 0, sizeof r.reply);
        r.length = Answer(r.request.body.data(), r.request.body.size(), r.reply, sizeof r.reply);
        r.done = true;
        session->Wake();
      });
    } catch (const std::system_error&) {
      r.replied = true;
      return false;
    }
    return true;
  };
  auto startMove = [&](const Request& r) {
    move.replyDueMs = platform::TickCount64() + kMoveReplyLimitMs;
    if (!launch(move, r, "RemoteMove")) answerNow(r);  // served here, one request at a time
  };
  auto startStop = [&](const Request& r) {
    stops.push_back(std::make_unique<RequestRun>());
    if (!launch(*stops.back(), r, "RemoteStop")) {
      stops.pop_back();
      answerNow(r);  // stopped from here
    }
  };
  // A move waits for the stops asked before it, so that it is not undone by them.
  auto mustWait = [&](const Request& r) { return move.Busy() || (r.Command() == 8 && !stops.empty()); };
  auto take = [&](const Request& r) {
    if (r.parts != 1 || session->stopRequested.load() || AnsweredAtOnce(r.Command())) return answerNow(r);
    if (r.Command() == 10) return startStop(r);
    if (!waiting.empty() || mustWait(r)) return waiting.push_back(r);
    if (r.Command() == 8) return startMove(r);
    answerNow(r);
  };

  // The gate watches the connections on a thread of its own, so that this one waits in the socket's
  // own receive: a request served inline costs the few system calls of a plain reply socket.
  std::thread gateThread;
  if (session->gate->Monitor() != nullptr) {
    try {
      gateThread = std::thread([session] { GateThread(session); });
    } catch (const std::system_error&) {
      // Served here instead, between requests and at least every 100 ms.
    }
  }
  const bool gateHere = session->gate->Monitor() != nullptr && !gateThread.joinable();
  int receiveTimeout = -1;  // as last set on the socket (none at first)
  while (!session->stopRequested.load()) {
    const int wanted = session->port.load();
    if (wanted != session->boundPort.load()) {
      // The socket belongs to this thread: the binding moves here, never from the caller's thread.
      zmq_unbind(socket, Endpoint(session->boundPort).c_str());
      if (zmq_bind(socket, Endpoint(wanted).c_str()) != 0)
        std::fprintf(stderr, "Request server: cannot bind %s: %s\n", Endpoint(wanted).c_str(),
                     zmq_strerror(zmq_errno()));
      session->boundPort = wanted;
    }
    // The move's reply: its own once it is there, else "done" when the wait reaches its bound (a
    // silent controller may hold the move's thread for longer).
    if (move.Busy() && !move.replied && (move.done.load() || platform::TickCount64() >= move.replyDueMs)) {
      if (move.done.load()) {
        SendReply(socket, move.request, move.reply, move.length);
      } else {
        uint8_t done[7] = {kStart, 8, 0, 1, 0, 0, 0};
        done[6] = Checksum(done, 1, 4);
        SendReply(socket, move.request, done, sizeof done);
      }
      move.replied = true;
    }
    if (move.Busy() && move.done.load()) move.thread.join();
    for (auto it = stops.begin(); it != stops.end();) {
      RequestRun& stop = **it;
      if (!stop.done.load()) {
        ++it;
        continue;
      }
      SendReply(socket, stop.request, stop.reply, stop.length);
      stop.thread.join();
      it = stops.erase(it);
    }
    while (!waiting.empty() && !mustWait(waiting.front())) {
      const Request next = std::move(waiting.front());
      waiting.pop_front();
      if (next.Command() == 8)
        startMove(next);
      else
        answerNow(next);
    }
    if (gateHere) session->gate->Serve(session->boundPort);
    if (session->stopRequested.load()) break;
    // Waits until a request comes, the move's reply is due, or Stop, SetPort or the end of a move
    // or a stop wakes it (without the waker, it looks again every 100 ms).
    int timeout = session->waker != nullptr && !gateHere ? -1 : 100;
    if (move.Busy() && !move.replied) {
      const uint64_t now = platform::TickCount64();
      const int due = move.replyDueMs > now ? static_cast<int>(move.replyDueMs - now) : 0;
      timeout = timeout < 0 ? due : std::min(timeout, due);
    }
    if (timeout != receiveTimeout) {
      zmq_setsockopt(socket, ZMQ_RCVTIMEO, &timeout, sizeof timeout);
      receiveTimeout = timeout;
    }
    if (ReceiveRequest(socket, &request) == Received::kRequest) take(request);
  }
  // What the move and the stops run ends before the commands may go. Their waits on controllers
  // are bounded; a move's confirmation question is not, and is answered by the host's release of
  // the manipulator, which comes before the server's end.
  if (move.thread.joinable()) move.thread.join();
  for (auto& stop : stops) stop->thread.join();
  if (gateThread.joinable()) gateThread.join();  // the stop woke it too
  session->CloseWaker();
  session->gate.reset();
  zmq_close(socket);
  zmq_ctx_term(session->context);
  session->running = false;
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

size_t RuvoWrapper::Answer(const uint8_t* request, size_t received, uint8_t* reply, size_t capacity) {
  if (capacity < kBufferSize) return 0;
  std::memset(reply, 0, kBufferSize);
  // A frame too short for its header or for the length it announces is rejected; the start byte
  // is not looked at: a request is checked by its length and checksum only.
  if (received < 4) return kRejectionLength;
  const uint8_t command = request[1];
  const size_t length = size_t(request[2]) << 8 | request[3];
  bool accepted;
  if (command == 8) {
    // Moves are accepted without their checksum (peers send none that matches) but only whole.
    accepted = length >= kMoveDataLength && received >= 4 + kMoveDataLength;
  } else {
    accepted = length + 5 <= received && request[length + 4] == Checksum(request, 1, length + 3);
  }
  if (!accepted) return kRejectionLength;
  const size_t replyLength = Dispatch(command, request, reply);
  reply[0] = kStart;
  reply[replyLength + 5] = Checksum(reply, 1, replyLength + 3);
  return replyLength + 6;
}

size_t RuvoWrapper::Dispatch(uint8_t command, const uint8_t* request, uint8_t* reply) {
  Commands* commands = g_commands.load();
  if (command < 1 || command > 11) return 0;  // unknown: AA and five zero bytes
  size_t length = 1;
  uint8_t status = 1;
  if (commands != nullptr) {
    switch (command) {
      case 1: status = commands->ShowSetup(); break;
      case 2: status = commands->Reset(); break;
      case 3: {
        std::string text;
        status = commands->GetLibInfo(&text);
        if (text.size() > kBufferSize - 7) text.resize(kBufferSize - 7);
        std::memcpy(reply + 5, text.data(), text.size());
        length = text.size() + 1;
        break;
      }
      case 4: status = commands->TestCommunication(); break;
      case 5: {
        uint8_t record[497] = {};
        status = commands->GetManipulatorInfo(record);
        std::memcpy(reply + 5, record, sizeof record);
        length = sizeof record + 1;
        break;
      }
      case 6: {
        uint8_t code = 0;
        status = commands->Status(&code);
        reply[5] = code;
        length = 2;
        break;
      }
      case 7: status = commands->InitAxis(request[4]); break;
      case 8: {
        double targets[6], velocities[6];
        for (int i = 0; i < 6; ++i) {
          targets[i] = ReadFloatLE(request + 4 + 4 * i);
          velocities[i] = ReadFloatLE(request + 28 + 4 * i);
        }
        status = commands->MoveTo(targets, velocities);
        break;
      }
      case 9: {
        double positions[6] = {}, velocities[6] = {};
        status = commands->ReadPos(positions, velocities);
        for (int i = 0; i < 6; ++i) {
          WriteFloatLE(reply + 5 + 4 * i, static_cast<float>(positions[i]));
          WriteFloatLE(reply + 29 + 4 * i, static_cast<float>(velocities[i]));
        }
        length = 49;
        break;
      }
      case 10: status = commands->Stop(); break;
      case 11: status = commands->Close(); break;
    }
  } else if (command == 6) {
    reply[5] = 3;  // no manipulator
    length = 2;
  }
  reply[1] = command;
  reply[2] = static_cast<uint8_t>(length >> 8);
  reply[3] = static_cast<uint8_t>(length & 0xFF);
  reply[4] = status;
  return length;
}
