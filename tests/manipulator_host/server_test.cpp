// The request server: frames, checksums and rejections, over a real ZeroMQ socket on 127.0.0.1.
#include "tests/support/free_port.h"
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/manipulator/core/server/ruvo_wrapper.h"
#include "host_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class FakeCommands : public RuvoWrapper::Commands {
 public:
  uint8_t ShowSetup() override { return 1; }
  uint8_t Reset() override { return 0; }
  uint8_t GetLibInfo(std::string* text) override {
    *text = "Manipulator 5.1.27";
    return 0;
  }
  uint8_t TestCommunication() override { return 0; }
  uint8_t GetManipulatorInfo(uint8_t (&record)[497]) override {
    record[0] = 2;
    record[496] = 1;
    return 0;
  }
  uint8_t Status(uint8_t* code) override {
    *code = status;
    return 0;
  }
  uint8_t InitAxis(int axis) override {
    initAxis = axis;
    return 0;
  }
  // A remote move starts its axis at once (startsAtOnce), or waits for its axes first and starts
  // it then, as far as the server has not withdrawn it; with secondAxisLate it asks for a second
  // axis too, started after the wait. "Done" when every axis it asked for was started.
  uint8_t MoveTo(const double (&t)[6], const double (&)[6], const MoveAsk& ask) override {
    ++moves;
    target0 = t[0];
    const bool second = secondAxisLate.load();
    ask.Expect(&kFirstAxis);
    if (second) ask.Expect(&kSecondAxis);
    if (startsAtOnce) StartAxis(ask, &kFirstAxis);
    if (startsAtOnce && !second) ask.EndStarts();  // its starts are over: it waits for motion
    std::unique_lock<std::mutex> lock(holdMutex);
    holdChanged.wait(lock, [this] { return !hold; });
    if (!startsAtOnce) startedLate = StartAxis(ask, &kFirstAxis);
    if (second) startedLate = StartAxis(ask, &kSecondAxis);
    ask.EndStarts();
    return ask.AllStarted() ? 0 : 1;
  }
  // A start as an axis sends it: admitted, then taken by its controller.
  static bool StartAxis(const MoveAsk& ask, const void* axis) {
    if (!ask.Admit(0)) return false;
    ask.NoteStart(axis, true);
    return true;
  }
  static inline const int kFirstAxis = 0, kSecondAxis = 0;
  void Hold(bool on) {
    std::lock_guard<std::mutex> lock(holdMutex);
    hold = on;
    holdChanged.notify_all();
  }
  uint8_t ReadPos(double (&p)[6], double (&v)[6]) override {
    p[0] = 1.5;
    v[5] = -2.0;
    return 0;
  }
  uint8_t Stop() override {
    ++stops;
    std::unique_lock<std::mutex> lock(holdMutex);
    holdChanged.wait(lock, [this] { return !holdStops; });  // a stop waits for its controllers' answers
    return 0;
  }
  void HoldStops(bool on) {
    std::lock_guard<std::mutex> lock(holdMutex);
    holdStops = on;
    holdChanged.notify_all();
  }
  uint8_t Close() override {
    ++closes;
    return Stop();  // a close stops every axis first
  }

  uint8_t status = 1;
  std::atomic<bool> startsAtOnce{true};
  std::atomic<bool> secondAxisLate{false};
  std::atomic<bool> startedLate{false};
  std::atomic<int> closes{0};
  std::mutex holdMutex;
  std::condition_variable holdChanged;
  bool hold = false;
  bool holdStops = false;
  std::atomic<int> moves{0};
  std::atomic<int> stops{0};
  std::atomic<int> initAxis{-1};
  std::atomic<double> target0{0.0};
};

// A request frame with its checksum (or the given byte).
Bytes Request(uint8_t command, Bytes data, int checksum = -1) {
  Bytes f = {0xAA, command, static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size() & 0xFF)};
  for (uint8_t b : data) f.push_back(b);
  unsigned sum = 0;
  for (size_t i = 1; i < f.size(); ++i) sum += f[i];
  f.push_back(checksum >= 0 ? static_cast<uint8_t>(checksum) : static_cast<uint8_t>(sum));
  return f;
}

Bytes MoveData(float target0) {
  Bytes d(48, 0);
  const uint32_t bits = std::bit_cast<uint32_t>(target0);
  for (int i = 0; i < 4; ++i) d[i] = static_cast<uint8_t>(bits >> (8 * i));
  return d;
}

Bytes Answer(const Bytes& request) {
  uint8_t reply[RuvoWrapper::kBufferSize];
  const size_t n = RuvoWrapper::Answer(request.data(), request.size(), reply, sizeof reply);
  return Bytes(reply, reply + n);
}

class ServerFrames : public ::testing::Test {
 protected:
  void SetUp() override { RuvoWrapper::SetCommands(&commands_); }
  void TearDown() override { RuvoWrapper::SetCommands(nullptr); }
  FakeCommands commands_;
};

TEST_F(ServerFrames, StatusReplyCarriesTheCodeAndItsChecksum) {
  commands_.status = 3;
  EXPECT_EQ(Answer({0xAA, 0x06, 0x00, 0x00, 0x06}), (Bytes{0xAA, 0x06, 0x00, 0x02, 0x00, 0x03, 0x00, 0x0B}));
}

TEST_F(ServerFrames, LibraryInfoLengthAndChecksumCoverTheText) {
  const Bytes reply = Answer(Request(3, {}));
  const std::string text = "Manipulator 5.1.27";
  ASSERT_EQ(reply.size(), text.size() + 1 + 6);
  EXPECT_EQ((reply[2] << 8) | reply[3], static_cast<int>(text.size() + 1));
  EXPECT_EQ(std::string(reply.begin() + 5, reply.begin() + 5 + text.size()), text);
  unsigned sum = 0;
  for (size_t i = 1; i <= text.size() + 4; ++i) sum += reply[i];
  EXPECT_EQ(reply.back(), static_cast<uint8_t>(sum));
}

TEST_F(ServerFrames, RecordsAndPositionsHaveTheirLengths) {
  const Bytes info = Answer(Request(5, {}));
  ASSERT_EQ(info.size(), 498u + 6u);
  EXPECT_EQ(info[5], 2);
  EXPECT_EQ(info[5 + 496], 1);
  const Bytes pos = Answer(Request(9, {}));
  ASSERT_EQ(pos.size(), 49u + 6u);
  float p0, v5;
  std::memcpy(&p0, &pos[5], 4);
  std::memcpy(&v5, &pos[49], 4);
  EXPECT_EQ(p0, 1.5f);
  EXPECT_EQ(v5, -2.0f);
}

TEST_F(ServerFrames, ChecksumsAndLengthsDecideAcceptance) {
  const Bytes zeros(6, 0);
  // A checksum byte of 0x80 or more is compared as an unsigned byte.
  EXPECT_EQ(Answer(Request(7, {0x7A})).size(), 7u);
  EXPECT_EQ(commands_.initAxis.load(), 0x7A);
  EXPECT_EQ(Answer(Request(6, {}, 0x55)), zeros);                 // wrong checksum
  EXPECT_EQ(Answer({0xAA, 0x06, 0x00, 0x05, 0x00}), zeros);       // announces more than arrived
  EXPECT_EQ(Answer({0xAA, 0x06}), zeros);                         // no header
  EXPECT_EQ(Answer({0x55, 0x06, 0x00, 0x00, 0x06}).size(), 8u);   // the start byte is not checked
  EXPECT_EQ(Answer(Request(12, {})), (Bytes{0xAA, 0, 0, 0, 0, 0}));  // unknown command
  // A move is taken without its checksum, but only whole.
  EXPECT_EQ(Answer(Request(8, MoveData(12.5f), 0x00)).size(), 7u);
  EXPECT_EQ(commands_.moves.load(), 1);
  EXPECT_EQ(commands_.target0.load(), 12.5);
  Bytes shortMove = Request(8, MoveData(1.0f));
  shortMove.resize(30);
  EXPECT_EQ(Answer(shortMove), zeros);
  EXPECT_EQ(commands_.moves.load(), 1);
}

TEST(ServerFramesNoHandler, WithoutCommandsTheStatusSaysNoManipulator) {
  RuvoWrapper::SetCommands(nullptr);
  EXPECT_EQ(Answer(Request(6, {})), (Bytes{0xAA, 0x06, 0x00, 0x02, 0x01, 0x03, 0x00, 0x0C}));
}

// A REQ client on the local host.
class Client {
 public:
  explicit Client(int port) : context_(zmq_ctx_new()), socket_(zmq_socket(context_, ZMQ_REQ)) {
    int linger = 0;
    zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof linger);
    zmq_connect(socket_, RuvoWrapper::Endpoint(port).c_str());
  }
  ~Client() {
    zmq_close(socket_);
    zmq_ctx_term(context_);
  }
  // Ends a wait in Ask from another thread, for a reply that will never come.
  void Abandon() { zmq_ctx_shutdown(context_); }
  // The reply, or nothing within the time-out or once the client is abandoned.
  Bytes Ask(const Bytes& request, int timeoutMs = 20000) {
    zmq_send(socket_, request.data(), request.size(), 0);
    zmq_pollitem_t item{socket_, 0, ZMQ_POLLIN, 0};
    if (zmq_poll(&item, 1, timeoutMs) <= 0) return {};
    uint8_t buffer[2000];
    const int n = zmq_recv(socket_, buffer, sizeof buffer, 0);
    return n > 0 ? Bytes(buffer, buffer + n) : Bytes{};
  }

 private:
  void* context_;
  void* socket_;
};

TEST_F(ServerFrames, AServerAnswersOnItsPortAndMovesWithIt) {
  RuvoWrapper server;
  const int port = FreePort();
  server.SetPort(port);
  ASSERT_TRUE(server.Start());
  EXPECT_TRUE(server.IsRunning());
  EXPECT_TRUE(RuvoWrapper::IsAnyRunning());
  {
    Client c(port);
    EXPECT_EQ(c.Ask(Request(6, {})), (Bytes{0xAA, 0x06, 0x00, 0x02, 0x00, 0x01, 0x00, 0x09}));
    EXPECT_EQ(c.Ask(Request(6, {}, 0x00)), Bytes(6, 0));
    EXPECT_EQ(c.Ask(Request(6, {})).size(), 8u);  // the socket is still in step after a rejection
  }
  const int newPort = FreePort();
  server.SetPort(newPort);
  {
    Client c(newPort);
    EXPECT_EQ(c.Ask(Request(6, {})).size(), 8u);
  }
  {
    Client old(port);
    EXPECT_TRUE(old.Ask(Request(6, {}), 500).empty());
  }
  const auto stopping = std::chrono::steady_clock::now();
  server.Stop();
  // Woken from its wait for a request, not left to run out the stop's bound.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::milliseconds(RuvoWrapper::kStopWaitMs / 2));
  EXPECT_FALSE(server.IsRunning());
  ASSERT_TRUE(server.Start());  // a stopped server starts again
  Client c(newPort);
  EXPECT_EQ(c.Ask(Request(6, {})).size(), 8u);
}

TEST_F(ServerFrames, APythonClientIsAnswered) {
  RuvoWrapper server;
  const int port = FreePort();
  server.SetPort(port);
  ASSERT_TRUE(server.Start());
  HostTempDir dir;
  const std::string script = dir.File("client.py",
                                      "import sys, zmq\n"
                                      "c = zmq.Context()\n"
                                      "s = c.socket(zmq.REQ)\n"
                                      "s.setsockopt(zmq.LINGER, 0)\n"
                                      "s.setsockopt(zmq.RCVTIMEO, 20000)\n"
                                      "s.connect('tcp://127.0.0.1:' + sys.argv[1])\n"
                                      "s.send(bytes([0xAA, 3, 0, 0, 3]))\n"
                                      "r = s.recv()\n"
                                      "n = (r[2] << 8) | r[3]\n"
                                      "assert r[0] == 0xAA and r[1] == 3 and r[4] == 0, r\n"
                                      "assert r[5:5 + n - 1] == b'Manipulator 5.1.27', r\n"
                                      "assert r[n + 5] == sum(r[1:n + 4]) % 256\n");
  EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " " + std::to_string(port)).c_str()), 0);
}

TEST_F(ServerFrames, ARequestOfSeveralPartsIsAnsweredOnceAndRunsNothing) {
  RuvoWrapper server;
  const int port = FreePort();
  server.SetPort(port);
  ASSERT_TRUE(server.Start());
  void* context = zmq_ctx_new();
  void* socket = zmq_socket(context, ZMQ_REQ);
  int linger = 0;
  zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
  zmq_connect(socket, RuvoWrapper::Endpoint(port).c_str());
  const Bytes move = Request(8, MoveData(2.5f));
  zmq_send(socket, move.data(), move.size(), ZMQ_SNDMORE);
  zmq_send(socket, move.data(), move.size(), 0);
  zmq_pollitem_t item{socket, 0, ZMQ_POLLIN, 0};
  ASSERT_EQ(zmq_poll(&item, 1, 20000), 1);
  uint8_t buffer[64];
  EXPECT_EQ(zmq_recv(socket, buffer, sizeof buffer, 0), 6);
  EXPECT_EQ(Bytes(buffer, buffer + 6), Bytes(6, 0));
  int more = 1;
  size_t size = sizeof more;
  zmq_getsockopt(socket, ZMQ_RCVMORE, &more, &size);
  EXPECT_EQ(more, 0);  // one reply of one part
  EXPECT_EQ(commands_.moves.load(), 0);
  zmq_close(socket);
  zmq_ctx_term(context);
  Client c(port);
  EXPECT_EQ(c.Ask(Request(6, {})).size(), 8u);
}

// A peer speaking the wire protocol by hand: greeting, handshake, then a frame that claims 2^62
// bytes. The server drops that peer and goes on serving others.
TEST_F(ServerFrames, AFrameLargerThanTheBufferIsRefusedAtTheDoor) {
  RuvoWrapper server;
  const int port = FreePort();
  server.SetPort(port);
  ASSERT_TRUE(server.Start());
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  Bytes greeting = {0xFF, 0, 0, 0, 0, 0, 0, 0, 1, 0x7F, 3, 0, 'N', 'U', 'L', 'L'};
  greeting.resize(64, 0);
  Bytes ready = {0x04, 0, 5, 'R', 'E', 'A', 'D', 'Y', 11, 'S', 'o', 'c', 'k', 'e', 't', '-', 'T', 'y', 'p', 'e',
                 0, 0, 0, 3, 'R', 'E', 'Q'};
  ready[1] = static_cast<uint8_t>(ready.size() - 2);
  Bytes huge = {0x02, 0x40, 0, 0, 0, 0, 0, 0, 0, 0xAA};  // a long frame of 2^62 bytes, its first byte
  for (const Bytes* b : {&greeting, &ready, &huge}) ::send(fd, b->data(), b->size(), MSG_NOSIGNAL);
  Client c(port);
  EXPECT_EQ(c.Ask(Request(6, {})).size(), 8u);
  ::close(fd);
}

TEST_F(ServerFrames, AStopDoesNotWaitLongerThanItsBoundForARequestUnderWay) {
  auto server = std::make_unique<RuvoWrapper>();
  const int port = FreePort();
  server->SetPort(port);
  ASSERT_TRUE(server->Start());
  commands_.Hold(true);
  Client c(port);
  std::thread asking([&] { c.Ask(Request(8, MoveData(1.0f)), 30000); });
  ASSERT_TRUE(WaitFor([&] { return commands_.moves.load() == 1; }));
  const auto start = std::chrono::steady_clock::now();
  server->Stop();  // the request still runs: the stop gives up waiting and leaves it
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_FALSE(server->IsRunning());
  server.reset();
  commands_.Hold(false);  // the request ends; its thread closes the socket on its own
  c.Abandon();  // the stopped server never replies: the client waits no longer
  asking.join();
  EXPECT_TRUE(WaitFor([] { return !RuvoWrapper::IsAnyRunning(); }));
}

// A move waits for its axes: meanwhile any client's other requests are answered at once, but
// another move, which waits in turn after it; the move's reply comes when it is done, also when
// that is after its bound (it has started its axis: the bound does not cut it short). A move still
// waiting in turn at its own bound, counted from when it came, is answered "not done" and never
// runs.
TEST_F(ServerFrames, AWaitingMoveLeavesEveryRequestButAMoveAnswered) {
  RuvoWrapper server;
  const int port = FreePort();
  server.SetPort(port);
  ASSERT_TRUE(server.Start());
  const Bytes moved = {0xAA, 8, 0, 1, 0, 0, 9}, notDone = {0xAA, 8, 0, 1, 1, 0, 10};
  struct Case {
    const char* name;
    bool released;  // the move's wait ends before its bound
  } cases[] = {{"the move ends", true}, {"the move outlasts its bound", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commands_.Hold(true);
    const int movesBefore = commands_.moves.load();
    Client mover(port);
    const auto sent = std::chrono::steady_clock::now();
    auto move = std::async(std::launch::async, [&] { return mover.Ask(Request(8, MoveData(1.0f)), 30000); });
    ASSERT_TRUE(WaitFor([&] { return commands_.moves.load() == movesBefore + 1; }));
    Client other(port);
    EXPECT_EQ(other.Ask(Request(6, {}), 2000).size(), 8u);
    EXPECT_EQ(other.Ask(Request(9, {}), 2000).size(), 55u);
    EXPECT_EQ(other.Ask(Request(3, {}), 2000).size(), 25u);  // "Manipulator 5.1.27" in its frame
    EXPECT_EQ(other.Ask(Request(5, {}), 2000).size(), 504u);
    EXPECT_EQ(other.Ask(Request(7, {1}), 2000), (Bytes{0xAA, 7, 0, 1, 0, 0, 8}));
    Client later(port);
    auto next = std::async(std::launch::async, [&] { return later.Ask(Request(8, MoveData(2.0f)), 30000); });
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);  // after the move
    if (!c.released) {
      EXPECT_EQ(next.get(), notDone);  // its bound came while it waited in turn
      EXPECT_EQ(move.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // its own reply is waited for
    }
    commands_.Hold(false);
    EXPECT_EQ(move.get(), moved);
    const auto took = std::chrono::steady_clock::now() - sent;
    if (c.released) {  // the move's own reply, sent as it ends, not the one at the bound
      EXPECT_LT(took, std::chrono::milliseconds(RuvoWrapper::kMoveReplyLimitMs));  // one at the bound comes later
      EXPECT_EQ(next.get(), moved);
      EXPECT_EQ(commands_.moves.load(), movesBefore + 2);
      EXPECT_EQ(commands_.target0.load(), 2.0);
    } else {
      EXPECT_GE(took, std::chrono::milliseconds(RuvoWrapper::kMoveReplyLimitMs - 100));
      EXPECT_TRUE(WaitFor([&] { return other.Ask(Request(8, MoveData(3.0f)), 2000) == moved; }));
      EXPECT_EQ(commands_.moves.load(), movesBefore + 2);  // the one that expired never ran
      EXPECT_EQ(commands_.target0.load(), 3.0);
    }
  }
}

// A move none of whose axes has started is answered "not done" when its bound comes or a stop
// does, whichever is first, and starts nothing afterwards; one that has started an axis is
// answered as before.
TEST_F(ServerFrames, AMoveThatStartedNothingIsAnsweredNotDoneAndStartsNothingLater) {
  RuvoWrapper server;
  const int port = FreePort();
  server.SetPort(port);
  ASSERT_TRUE(server.Start());
  const Bytes notDone = {0xAA, 8, 0, 1, 1, 0, 10};
  commands_.startsAtOnce = false;
  struct Release {
    FakeCommands& commands;
    ~Release() {
      commands.Hold(false);
      commands.startsAtOnce = true;
    }
  } release{commands_};
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "a stop comes" : "the bound comes");
    commands_.Hold(true);
    commands_.startedLate = true;
    const int movesBefore = commands_.moves.load();
    Client mover(port), stopper(port);
    const auto sent = std::chrono::steady_clock::now();
    auto move = std::async(std::launch::async, [&] { return mover.Ask(Request(8, MoveData(1.0f)), 30000); });
    ASSERT_TRUE(WaitFor([&] { return commands_.moves.load() == movesBefore + 1; }));
    if (stopped) {
      EXPECT_EQ(stopper.Ask(Request(10, {}), 2000), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
    }
    EXPECT_EQ(move.get(), notDone);
    const auto took = std::chrono::steady_clock::now() - sent;
    if (stopped) {
      EXPECT_LT(took, std::chrono::milliseconds(RuvoWrapper::kMoveReplyLimitMs));  // one at the bound comes later
    }
    commands_.Hold(false);
    EXPECT_TRUE(WaitFor([&] { return !commands_.startedLate.load(); }));  // its late start was refused
  }
}

// A move that has started one of its two axes when its bound comes is not cut short: its second
// axis is started afterwards and its own reply, "done", follows. A stop instead answers it at once,
// "not done" (its second axis was not started), and its second start is refused. (The bound
// withdrew it and answered "done", its second axis never started; a stop left it to its own reply.)
TEST_F(ServerFrames, AMoveWhoseStartsHaveBegunIsNotCutAtItsBound) {
  RuvoWrapper server;
  const int port = FreePort();
  server.SetPort(port);
  ASSERT_TRUE(server.Start());
  const Bytes moved = {0xAA, 8, 0, 1, 0, 0, 9}, notDone = {0xAA, 8, 0, 1, 1, 0, 10};
  commands_.secondAxisLate = true;
  struct Release {
    FakeCommands& commands;
    ~Release() {
      commands.Hold(false);
      commands.secondAxisLate = false;
    }
  } release{commands_};
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "a stop comes" : "its bound passes");
    commands_.Hold(true);
    commands_.startedLate = stopped;  // what the second start is expected to change
    const int movesBefore = commands_.moves.load();
    Client mover(port), other(port);
    auto move = std::async(std::launch::async, [&] { return mover.Ask(Request(8, MoveData(1.0f)), 30000); });
    ASSERT_TRUE(WaitFor([&] { return commands_.moves.load() == movesBefore + 1; }));
    if (stopped) {
      EXPECT_EQ(other.Ask(Request(10, {}), 2000), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
      EXPECT_EQ(move.get(), notDone);
      commands_.Hold(false);
      EXPECT_TRUE(WaitFor([&] { return !commands_.startedLate.load(); }));  // the second start was refused
    } else {
      // Another move, waiting in turn, is answered at its own bound: the first one's came before.
      EXPECT_EQ(other.Ask(Request(8, MoveData(2.0f)), 30000), notDone);
      commands_.Hold(false);
      EXPECT_EQ(move.get(), moved);
      EXPECT_TRUE(commands_.startedLate.load());
    }
  }
}

// A close stops every axis first, on a thread of its own as a stop does: any client's other
// requests are answered while its stop waits for the controllers.
TEST_F(ServerFrames, ACloseStopsOnAThreadOfItsOwn) {
  RuvoWrapper server;
  const int port = FreePort();
  server.SetPort(port);
  ASSERT_TRUE(server.Start());
  commands_.HoldStops(true);
  struct Release {
    FakeCommands& commands;
    ~Release() { commands.HoldStops(false); }
  } release{commands_};
  Client closer(port), other(port);
  auto close = std::async(std::launch::async, [&] { return closer.Ask(Request(11, {}), 30000); });
  ASSERT_TRUE(WaitFor([&] { return commands_.closes.load() == 1; }));
  EXPECT_EQ(other.Ask(Request(6, {}), 2000).size(), 8u);
  EXPECT_EQ(other.Ask(Request(9, {}), 2000).size(), 55u);
  EXPECT_EQ(close.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  commands_.HoldStops(false);
  EXPECT_EQ(close.get(), (Bytes{0xAA, 11, 0, 1, 0, 0, 12}));
}

// A stop ends what was asked before it: the moves waiting behind the one under way are answered
// "not done" (a malformed one with the rejection, as ever) and never run; a move asked after the
// stop waits in turn and runs.
TEST_F(ServerFrames, AStopCancelsTheMovesWaitingBeforeIt) {
  RuvoWrapper server;
  const int port = FreePort();
  server.SetPort(port);
  ASSERT_TRUE(server.Start());
  const Bytes moved = {0xAA, 8, 0, 1, 0, 0, 9};
  commands_.Hold(true);
  struct Release {
    FakeCommands& commands;
    ~Release() { commands.Hold(false); }  // also when an assertion ends the test early
  } release{commands_};
  Client first(port), waiting(port), malformed(port), stopper(port), after(port);
  auto running = std::async(std::launch::async, [&] { return first.Ask(Request(8, MoveData(1.0f)), 30000); });
  ASSERT_TRUE(WaitFor([&] { return commands_.moves.load() == 1; }));
  auto cancelled = std::async(std::launch::async, [&] { return waiting.Ask(Request(8, MoveData(2.0f)), 30000); });
  auto short_ = std::async(std::launch::async, [&] { return malformed.Ask(Request(8, Bytes(10, 0)), 30000); });
  // Both are in before the stop (the malformed one is answered with the rejection either way).
  EXPECT_EQ(cancelled.wait_for(std::chrono::seconds(1)), std::future_status::timeout);
  EXPECT_EQ(short_.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(stopper.Ask(Request(10, {}), 2000), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
  EXPECT_EQ(cancelled.get(), (Bytes{0xAA, 8, 0, 1, 1, 0, 10}));
  EXPECT_EQ(short_.get(), Bytes(6, 0));
  auto later = std::async(std::launch::async, [&] { return after.Ask(Request(8, MoveData(3.0f)), 30000); });
  EXPECT_EQ(later.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);  // behind the first
  commands_.Hold(false);
  EXPECT_EQ(running.get(), moved);
  EXPECT_EQ(later.get(), moved);
  EXPECT_EQ(commands_.moves.load(), 2);
  EXPECT_EQ(commands_.target0.load(), 3.0);
}

// Clients asking at once while a move's reply goes out between their requests: every request is
// answered on its own, none waits for a later one to wake the server.
TEST_F(ServerFrames, ClientsAskingAtOnceAreEachAnsweredBesideAMove) {
  RuvoWrapper server;
  const int port = FreePort();
  server.SetPort(port);
  ASSERT_TRUE(server.Start());
  commands_.Hold(true);
  Client mover(port);
  auto move = std::async(std::launch::async, [&] { return mover.Ask(Request(8, MoveData(1.0f)), 30000); });
  ASSERT_TRUE(WaitFor([&] { return commands_.moves.load() == 1; }));
  constexpr int kClients = 4, kEach = 300;
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      Client client(port);
      for (int i = 0; i < kEach; ++i) {
        if (client.Ask(Request(6, {}), 5000).size() == 8u) ++answered;
        if (c == 0 && i == kEach / 2) commands_.Hold(false);  // the move's reply joins the stream
      }
    });
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(answered.load(), kClients * kEach);
  EXPECT_EQ(move.get(), (Bytes{0xAA, 8, 0, 1, 0, 0, 9}));
}

// A stop runs on a thread of its own while it waits for its controllers: any client's other
// requests are answered meanwhile, a second stop runs beside it, and only a move asked after it
// waits for it (so that the stop does not undo it).
TEST_F(ServerFrames, AStopUnderWayHoldsNoOtherRequest) {
  RuvoWrapper server;
  const int port = FreePort();
  server.SetPort(port);
  ASSERT_TRUE(server.Start());
  const Bytes stopped = {0xAA, 10, 0, 1, 0, 0, 11};
  commands_.HoldStops(true);
  struct Release {
    FakeCommands& commands;
    ~Release() { commands.HoldStops(false); }  // also when an assertion ends the test early
  } release{commands_};
  Client stopper(port), secondStopper(port), mover(port), other(port);
  auto stop = std::async(std::launch::async, [&] { return stopper.Ask(Request(10, {}), 30000); });
  ASSERT_TRUE(WaitFor([&] { return commands_.stops.load() == 1; }));
  EXPECT_EQ(other.Ask(Request(6, {}), 2000).size(), 8u);
  EXPECT_EQ(other.Ask(Request(9, {}), 2000).size(), 55u);
  EXPECT_EQ(other.Ask(Request(3, {}), 2000).size(), 25u);
  auto secondStop = std::async(std::launch::async, [&] { return secondStopper.Ask(Request(10, {}), 30000); });
  ASSERT_TRUE(WaitFor([&] { return commands_.stops.load() == 2; }));
  auto move = std::async(std::launch::async, [&] { return mover.Ask(Request(8, MoveData(1.0f)), 30000); });
  EXPECT_EQ(move.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(commands_.moves.load(), 0);
  EXPECT_EQ(other.Ask(Request(6, {}), 2000).size(), 8u);
  commands_.HoldStops(false);
  EXPECT_EQ(stop.get(), stopped);
  EXPECT_EQ(secondStop.get(), stopped);
  EXPECT_EQ(move.get(), (Bytes{0xAA, 8, 0, 1, 0, 0, 9}));
  EXPECT_EQ(commands_.moves.load(), 1);
}

TEST(ServerBind, ABusyPortIsReported) {
  RuvoWrapper a, b;
  const int port = FreePort();
  a.SetPort(port);
  b.SetPort(port);
  ASSERT_TRUE(a.Start());
  EXPECT_FALSE(b.Start());
  EXPECT_FALSE(b.IsRunning());
}

}  // namespace
