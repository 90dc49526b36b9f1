// The request server's thread: it takes each request from the router socket and answers it at
// once, or runs it on a thread of its own (a move, a stop, a close) and sends its reply when it is
// done, or keeps a move for after the move under way. It never waits on a controller.
#include <zmq.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "drivers/manipulator/core/server/ruvo_wrapper.h"
#include "include/kinetra.h"
#include "platform/clock.h"
#include "platform/threads.h"

class RuvoWrapper::ServerLoop {
 public:
  explicit ServerLoop(std::shared_ptr<Session> session) : session_(std::move(session)), socket_(session_->socket) {}

  // Serves until the server is stopped; returns once every thread it started has ended.
  void Run() {
    StartGate();
    while (!session_->stopRequested.load()) {
      FollowPort();
      ReplyToMove();
      ReplyToEndedStops();
      ExpireWaiting();
      ServeWaiting();
      if (gateHere_) session_->gate->Serve(session_->boundPort);
      if (session_->stopRequested.load()) break;
      WaitForRequest();
    }
    EndRuns();
  }

 private:
  // One request as a REQ client's message arrives on the router socket: the parts that say whom to
  // answer (up to and with the empty delimiter), then the request itself.
  struct Request {
    std::vector<std::string> envelope;
    std::vector<uint8_t> body;  // the first part of the request, cut to the buffer
    int parts = 0;              // the request's own parts; more than one is malformed
    uint64_t arrivedMs = 0;     // when it was taken (TickCount64)
    uint8_t Command() const { return body.size() >= 2 ? body[1] : 0; }
    // A move's reply is due this long after it came, whether it waited or ran.
    uint64_t ReplyDueMs() const { return arrivedMs + kMoveReplyLimitMs; }
  };

  enum class Received { kNothing, kRequest, kDropped };

  // Waits up to the socket's receive timeout for one whole message. A message without an envelope
  // did not come from a REQ client and is dropped, as a reply socket drops it.
  static Received ReceiveRequest(void* socket, Request* r) {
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

  static void SendReply(void* socket, const Request& r, const uint8_t* reply, size_t length) {
    for (const std::string& part : r.envelope) zmq_send(socket, part.data(), part.size(), ZMQ_SNDMORE);
    zmq_send(socket, reply, length, 0);
  }

  // A stop, or a close, which stops every axis first.
  static bool Stops(uint8_t command) { return command == KINETRA_REQ_STOP || command == KINETRA_REQ_CLOSE; }
  // Requests answered at once on the server thread, whatever runs: all but the move, the stop and
  // the close. They read what the axes last reported or set a request for the main window's timer,
  // and never wait on a controller.
  static bool AnsweredAtOnce(uint8_t command) { return command != KINETRA_REQ_MOVE && !Stops(command); }

  // A request run on a thread of its own (a move, a stop, a close), so the server goes on taking
  // requests. A move's starts go out as its ask admits them: the server may withdraw it, and reads
  // from it what became of them.
  struct RequestRun {
    Request request;
    std::thread thread;
    std::atomic<bool> done{false};
    uint8_t reply[RuvoWrapper::kBufferSize] = {};
    size_t length = 0;
    MoveAsk ask;

    bool Busy() const { return thread.joinable(); }
  };

  // The gate watches the connections on a thread of its own, so that this one waits in the
  // socket's own receive: a request served inline costs the few system calls of a plain reply
  // socket.
  void StartGate() {
    if (session_->gate->Monitor() != nullptr) {
      try {
        gateThread_ = std::thread([session = session_] { GateThread(session); });
      } catch (const std::system_error&) {
        // Served here instead, between requests and at least every 100 ms.
      }
    }
    gateHere_ = session_->gate->Monitor() != nullptr && !gateThread_.joinable();
  }

  // The socket belongs to this thread: the binding moves here, never from the caller's thread.
  void FollowPort() {
    const int wanted = session_->port.load();
    if (wanted == session_->boundPort.load()) return;
    zmq_unbind(socket_, Endpoint(session_->boundPort).c_str());
    if (zmq_bind(socket_, Endpoint(wanted).c_str()) != 0)
      std::fprintf(stderr, "Request server: cannot bind %s: %s\n", Endpoint(wanted).c_str(), zmq_strerror(zmq_errno()));
    session_->boundPort = wanted;
  }

  // The move's reply: its own once it is there. At its bound a move none of whose starts has gone
  // out is withdrawn and answered "not done"; one whose starts have begun is not cut short (its
  // other axes still get theirs, however slow the line): its own reply follows once it has sent
  // them all.
  void ReplyToMove() {
    if (move_.Busy() && !moveReplied_) {
      if (move_.done.load()) {
        SendReply(socket_, move_.request, move_.reply, move_.length);
        moveReplied_ = true;
      } else if (!movePastBound_ && platform::TickCount64() >= move_.request.ReplyDueMs()) {
        if (move_.ask.WithdrawUnlessBegun())
          AnswerMove(KINETRA_REPLY_NOT_DONE);
        else
          movePastBound_ = true;
      }
    }
    if (move_.Busy() && move_.done.load()) move_.thread.join();
  }

  // A stop came: the move under way, still unanswered, starts no axis from now on, and its client
  // is answered at once: "done" when every axis it asked to move had been started, else "not done".
  void CancelMove() {
    if (!move_.Busy() || moveReplied_) return;
    move_.ask.Withdraw();
    AnswerMove(move_.ask.AllStarted() ? KINETRA_REPLY_DONE : KINETRA_REPLY_NOT_DONE);
  }

  void AnswerMove(uint8_t status) {
    uint8_t reply[kBufferSize];
    SendReply(socket_, move_.request, reply, StatusReply(KINETRA_REQ_MOVE, status, reply));
    moveReplied_ = true;
  }

  void ReplyToEndedStops() {
    for (auto it = stops_.begin(); it != stops_.end();) {
      RequestRun& stop = **it;
      if (!stop.done.load()) {
        ++it;
        continue;
      }
      SendReply(socket_, stop.request, stop.reply, stop.length);
      stop.thread.join();
      it = stops_.erase(it);
    }
  }

  // A move kept waiting until its bound never starts: its client is answered "not done".
  void ExpireWaiting() {
    const uint64_t now = platform::TickCount64();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (now < it->ReplyDueMs()) {
        ++it;
        continue;
      }
      AnswerNotStarted(*it);
      it = waiting_.erase(it);
    }
  }

  // The moves kept for after the move under way, in turn, as far as nothing holds them any more.
  void ServeWaiting() {
    while (!waiting_.empty() && !MustWait()) {
      const Request next = std::move(waiting_.front());
      waiting_.pop_front();
      StartMove(next);
    }
  }

  // Waits until a request comes, a move's reply is due, or Stop, SetPort or the end of a move or
  // a stop wakes it (without the waker, it looks again every 100 ms); then takes the request.
  void WaitForRequest() {
    int timeout = session_->waker != nullptr && !gateHere_ ? -1 : 100;
    const uint64_t now = platform::TickCount64();
    auto dueIn = [&](const Request& r) {
      const int due = r.ReplyDueMs() > now ? static_cast<int>(r.ReplyDueMs() - now) : 0;
      timeout = timeout < 0 ? due : std::min(timeout, due);
    };
    if (move_.Busy() && !moveReplied_ && !movePastBound_) dueIn(move_.request);
    if (!waiting_.empty()) dueIn(waiting_.front());  // the first came first: its bound comes first
    if (timeout != receiveTimeout_) {
      zmq_setsockopt(socket_, ZMQ_RCVTIMEO, &timeout, sizeof timeout);
      receiveTimeout_ = timeout;
    }
    if (ReceiveRequest(socket_, &request_) == Received::kRequest) {
      request_.arrivedMs = platform::TickCount64();
      Take(request_);
    }
  }

  void Take(const Request& r) {
    if (r.parts != 1 || session_->stopRequested.load() || AnsweredAtOnce(r.Command())) return AnswerNow(r);
    if (Stops(r.Command())) {
      CancelWaitingMoves();
      CancelMove();
      return StartStop(r);
    }
    if (!waiting_.empty() || MustWait()) return waiting_.push_back(r);
    StartMove(r);
  }

  // A move waits for the move under way, and for the stops asked before it, so that they do not
  // undo it.
  bool MustWait() const { return move_.Busy() || !stops_.empty(); }

  // A stop ends what was asked before it: the moves still waiting never start, and their clients
  // are told so.
  void CancelWaitingMoves() {
    for (const Request& move : waiting_) AnswerNotStarted(move);
    waiting_.clear();
  }

  // A move that never started: "not done" (a malformed one gets the rejection, as it would have).
  void AnswerNotStarted(const Request& move) {
    uint8_t reply[kRejectionLength + 1] = {};
    const size_t length = Accepts(move.body.data(), move.body.size())
                              ? StatusReply(KINETRA_REQ_MOVE, KINETRA_REPLY_NOT_DONE, reply)
                              : kRejectionLength;
    SendReply(socket_, move, reply, length);
  }

  void AnswerNow(const Request& r) {
    std::memset(reply_, 0, kRejectionLength);  // Answer clears the rest itself
    size_t length = kRejectionLength;
    // A request of several parts is malformed: it is answered once and nothing of it runs.
    if (r.parts == 1 && !session_->stopRequested.load())
      length = Answer(r.body.data(), r.body.size(), reply_, sizeof reply_);
    SendReply(socket_, r, reply_, length);
  }

  void StartMove(const Request& r) {
    moveReplied_ = false;
    movePastBound_ = false;
    move_.ask = MoveAsk();  // asked now, once the stops asked before it have been answered
    if (!Launch(move_, r, "RemoteMove")) AnswerNow(r);  // served here, one request at a time
  }

  // Each stop (and each close, which stops first) on a thread of its own: a stop never waits for
  // another request, and the server never waits for a stop.
  void StartStop(const Request& r) {
    stops_.push_back(std::make_unique<RequestRun>());
    if (!Launch(*stops_.back(), r, r.Command() == KINETRA_REQ_CLOSE ? "RemoteCloseStop" : "RemoteStop")) {
      stops_.pop_back();
      AnswerNow(r);  // stopped from here
    }
  }

  // Runs the request on the run's thread, named; false when no thread is to be had.
  bool Launch(RequestRun& run, const Request& r, const char* name) {
    run.request = r;
    run.done = false;
    try {
      run.thread = std::thread([&run, session = session_, name] {
        platform::SetCurrentThreadName(name);
        std::memset(run.reply, 0, sizeof run.reply);
        run.length = Answer(run.request.body.data(), run.request.body.size(), run.reply, sizeof run.reply, run.ask);
        run.done = true;
        session->Wake();
      });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // What the move and the stops run ends before the commands may go. Their waits on controllers
  // are bounded; a move's confirmation question is not, and is answered by the host's release of
  // the manipulator, which comes before the server's end.
  void EndRuns() {
    if (move_.thread.joinable()) move_.thread.join();
    for (auto& stop : stops_) stop->thread.join();
    if (gateThread_.joinable()) gateThread_.join();  // the stop woke it too
  }

  const std::shared_ptr<Session> session_;
  void* const socket_;
  std::thread gateThread_;
  bool gateHere_ = false;
  int receiveTimeout_ = -1;  // as last set on the socket (none at first)
  Request request_;
  uint8_t reply_[kBufferSize];
  RequestRun move_;
  bool moveReplied_ = true;  // the move's client has had its reply
  bool movePastBound_ = false;  // its bound passed with its starts begun: its own reply is waited for
  std::list<std::unique_ptr<RequestRun>> stops_;
  std::deque<Request> waiting_;  // moves asked while a move ran: started in turn after it
};

void RuvoWrapper::ServerThread(std::shared_ptr<Session> session) {
  platform::SetCurrentThreadName("RequestServer");
  ServerLoop(session).Run();
  EndSession(*session);
}
