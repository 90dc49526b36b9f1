// A stop from outside reaches the answering controller at once while the other controller on its
// line has stopped answering, also while another client's move request waits: through
// kinetra_host's request server (ZeroMQ clients) and through the exported C functions of the
// loaded library (this program as the C host). The controllers say whether the axis is at rest.
// The stop is answered once the answering controller has had it, long before the silent one's
// re-sends end, whether or not the driver knows yet that it is silent; and the server answers
// other clients' status requests while the stop runs.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zmq.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>

#include "remote_host.h"

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A silent controller is tried this many times for one command (250 ms each): a stop that waited for
// it, or for the re-sends of a read of it under way, saw at least as many frames go to it. How soon a
// stop is answered is timed by bench/stop_latency; here the line's frames tell whether it waited.
constexpr int kTriesOfOneCommand = 11;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using Frames = std::vector<qsdsim::QsdSimulator::Received>;

bool IsStop(uint8_t command) { return command == 'H' || command == 'K'; }

// The frames to `address` that came in between two moments.
int FramesTo(const Frames& frames, int address, Clock::time_point from, Clock::time_point to) {
  return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const auto& f) {
    return f.address == address && f.at >= from && f.at <= to;
  }));
}

// X's stop went out with one try of R's stop ahead of it at most, not behind R's re-sends.
void ExpectXStoppedAheadOfRsResends(const Frames& frames, Clock::time_point asked) {
  int ahead = 0;
  for (const auto& f : frames) {
    if (f.at < asked) continue;
    if (f.address == kX && IsStop(f.command)) {
      EXPECT_LE(ahead, 1) << "X's stop waited behind R's re-sends";
      return;
    }
    if (f.address == kR && IsStop(f.command)) ++ahead;
  }
  ADD_FAILURE() << "X was sent no stop";
}

// What a case needs of a host and its simulated line.
struct Rig {
  std::function<qsdsim::QsdControllerState(int)> state;
  std::function<void(int, bool)> silence;
  std::function<void(float x, float velocity)> move;  // X to x, R where it is
  std::function<int()> status;                        // the manipulator status code
  std::function<Frames()> frames;                     // the frames the line carried (recorded from the start)
  std::function<void(int, bool)> hold;                // holds an axis's motor in its drive (a stop still ends it)
};

// X on its slow way to the far end of its range, held in its drive by the simulator until a stop
// ends it (a loaded machine may take many seconds to notice the silence), then R's controller
// silent and, with known, the driver aware of it (status code 4); else it has not noticed yet (its
// reads of R go on being re-sent for 2.75 s).
void MovingBesideASilentController(const Rig& rig, bool known = true) {
  const double x = rig.state(kX).position / kStepsPerMm;
  rig.move(x > 0 ? -10.0f : 10.0f, 0.5f);
  ASSERT_TRUE(WaitFor([&] { return rig.state(kX).moving; }));
  rig.hold(kX, true);
  rig.silence(kR, true);
  if (known) {
    ASSERT_TRUE(WaitFor([&] { return rig.status() == 4; }));
  }
  ASSERT_TRUE(rig.state(kX).moving);
  if (!known) {
    ASSERT_NE(rig.status(), 4);
  }
}

// X to the far end at 0.5 mm/s, R 170 degrees on at 2 degrees/s (each takes 20 s at least), asked
// by the watching client; once both move, R's controller goes silent.
void BothOnALongWayThenRSilent(RemoteHost& host, Client& watcher) {
  const double x = host.State(kX).position / kStepsPerMm, r = host.State(kR).position / kStepsPerDegree;
  const float targets[6] = {x > 0 ? -10.0f : 10.0f, static_cast<float>(std::fmod(r + 170, 360))},
              velocities[6] = {0.5f, 2};
  ASSERT_EQ(watcher.Ask(Frame(8, MoveData(targets, velocities))).size(), 7u);
  ASSERT_TRUE(WaitFor([&] { return host.State(kX).moving && host.State(kR).moving; }));
  host.Silence(kR, true);
}

// The stop's call returns, and X comes to rest, without waiting for the silent R: R was sent fewer
// frames meanwhile than the tries of one command, and X's stop went ahead of R's re-sends. The
// times are printed.
void ExpectPromptStop(const Rig& rig, const std::function<void()>& stop) {
  const auto asked = Clock::now();
  stop();
  const auto returned = Clock::now();
  EXPECT_TRUE(WaitFor([&] { return !rig.state(kX).moving; })) << "X drove on";
  std::printf("[ figure ] stop answered in %.0f ms, X at rest %.0f ms after it was asked\n", Ms(returned - asked),
              Ms(Clock::now() - asked));
  const Frames frames = rig.frames();
  EXPECT_LT(FramesTo(frames, kR, asked, returned), kTriesOfOneCommand) << "the stop waited for R's tries";
  ExpectXStoppedAheadOfRsResends(frames, asked);
}

// X's motor let go, R's controller answering again: the manipulator reads at rest.
void Recover(const Rig& rig) {
  rig.hold(kX, false);
  rig.silence(kR, false);
  ASSERT_TRUE(WaitFor([&] {
    const int code = rig.status();
    return code == 1 || code == 2;
  }));
}

// X to x at velocity, R where it is, asked by client.
Bytes MoveX(Client& client, float x, float velocity) {
  const float targets[6] = {x, 0}, velocities[6] = {velocity, 10};
  return client.Ask(Frame(8, MoveData(targets, velocities)));
}

// A client that sends its requests without waiting for each reply (a DEALER socket): the server
// takes them in the order they were sent and answers each when it is done.
class PipelinedClient {
 public:
  PipelinedClient(int port, int timeoutMs) : context_(zmq_ctx_new()), socket_(zmq_socket(context_, ZMQ_DEALER)) {
    const int linger = 0;
    zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof linger);
    zmq_setsockopt(socket_, ZMQ_RCVTIMEO, &timeoutMs, sizeof timeoutMs);
    zmq_connect(socket_, ("tcp://127.0.0.1:" + std::to_string(port)).c_str());
  }
  ~PipelinedClient() {
    zmq_close(socket_);
    zmq_ctx_term(context_);
  }
  PipelinedClient(const PipelinedClient&) = delete;
  PipelinedClient& operator=(const PipelinedClient&) = delete;

  // A request as a REQ client frames it: an empty delimiter, then the request.
  void Send(const Bytes& request) {
    zmq_send(socket_, nullptr, 0, ZMQ_SNDMORE);
    zmq_send(socket_, request.data(), request.size(), 0);
  }
  // The next reply (empty on time-out).
  Bytes Receive() {
    uint8_t delimiter[1];
    if (zmq_recv(socket_, delimiter, sizeof delimiter, 0) != 0) return {};
    uint8_t buffer[1000];
    const int n = zmq_recv(socket_, buffer, sizeof buffer, 0);
    return n > 0 ? Bytes(buffer, buffer + n) : Bytes{};
  }

 private:
  void* context_;
  void* socket_;
};

// kinetra_host's rig: the watcher moves X and reads the status.
Rig RemoteRig(RemoteHost& host, Client& watcher) {
  host.RecordFrames(true);
  return Rig{[&host](int a) { return host.State(a); }, [&host](int a, bool on) { host.Silence(a, on); },
             [&watcher](float x, float v) { MoveX(watcher, x, v); }, [&watcher] { return Status(watcher); },
             [&host] { return host.RecordedFrames(); },
             [&host](int a, bool on) { host.Change(a, [on](qsdsim::QsdControllerState& s) { s.held = on; }); }};
}

// Another client's move of X to where it is heading, whose reply waits for R.
std::future<Bytes> WaitingMove(RemoteHost& host) {
  const float x = static_cast<float>(host.State(kX).target / kStepsPerMm);
  return std::async(std::launch::async, [&host, x] {
    Client mover(host.port, 30000);
    return MoveX(mover, x, 1.0f);
  });
}

TEST(RemoteStops, AStopIsServedAtOnceBesideASilentControllerAndAWaitingMove) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client watcher(host.port);
  const Rig rig = RemoteRig(host, watcher);
  const struct {
    const char* name;
    bool moveWaiting;  // another client's move request is under way when the stop comes
  } cases[] = {{"nothing else pending", false}, {"another client's move waits", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MovingBesideASilentController(rig);
    std::future<Bytes> waitingMove;
    if (c.moveWaiting) {
      waitingMove = WaitingMove(host);
      ASSERT_EQ(waitingMove.wait_for(300ms), std::future_status::timeout);  // its reply waits for R
    }
    Client stopper(host.port, 10000);
    ExpectPromptStop(rig, [&] { EXPECT_EQ(stopper.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11})); });
    EXPECT_EQ(watcher.Ask(Frame(9)).size(), 55u);  // positions are answered meanwhile too
    if (c.moveWaiting) {
      // The move is answered within its bound, and what it still does sets X going no more.
      ASSERT_EQ(waitingMove.wait_for(8s), std::future_status::ready);
      const Bytes reply = waitingMove.get();
      ASSERT_EQ(reply.size(), 7u);
      EXPECT_EQ(reply[1], 8);
      EXPECT_FALSE(host.State(kX).moving);
    }
    Recover(rig);
  }
}

// The stop asked while the driver still re-sends its reads of the silent controller: one or two
// clients' stops, beside another client's waiting move or not, while a third client asks the
// status over and over.
TEST(RemoteStops, AStopIsAnsweredBeforeTheSilentControllersResendsEnd) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  // Its threads say what they do (a stack dump or top reads like the server's parts).
  EXPECT_TRUE(host.HasThread("RequestServer"));
  EXPECT_TRUE(host.HasThread("RequestGate"));
  Client watcher(host.port);
  const Rig rig = RemoteRig(host, watcher);
  const struct {
    const char* name;
    int stops;         // clients that ask a stop at once
    bool moveWaiting;  // another client's move request is under way when the stop comes
  } cases[] = {{"one stop", 1, false}, {"one stop beside a waiting move", 1, true}, {"two stops at once", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MovingBesideASilentController(rig, false);
    std::future<Bytes> waitingMove;
    if (c.moveWaiting) {
      waitingMove = WaitingMove(host);
      ASSERT_EQ(waitingMove.wait_for(300ms), std::future_status::timeout);  // its reply waits for R
      EXPECT_TRUE(WaitFor([&] { return host.HasThread("RemoteMove"); }, 5));
    }
    const auto asked = Clock::now();
    std::vector<std::future<Clock::duration>> stops;
    for (int i = 0; i < c.stops; ++i)
      stops.push_back(std::async(std::launch::async, [&] {
        Client stopper(host.port, 10000);
        EXPECT_EQ(stopper.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
        return Clock::now() - asked;
      }));
    // The status of another client, asked again and again while a stop is unanswered.
    auto unanswered = [&] {
      return std::any_of(stops.begin(), stops.end(), [](auto& f) { return f.wait_for(0s) != std::future_status::ready; });
    };
    Clock::duration slowestStatus{};
    int statusesBeside = 0;
    while (unanswered() && Clock::now() - asked < 10s) {
      const auto t = Clock::now();
      EXPECT_NE(Status(watcher), -1);
      if (unanswered()) {
        slowestStatus = std::max(slowestStatus, Clock::now() - t);
        ++statusesBeside;
      }
      std::this_thread::sleep_for(5ms);  // a client's watching pace
    }
    Clock::time_point lastAnswer = asked;
    for (auto& stop : stops) {
      const auto answered = stop.get();
      std::printf("[ figure ] %s: stop answered in %.0f ms\n", c.name, Ms(answered));
      lastAnswer = std::max(lastAnswer, asked + answered);
    }
    std::printf("[ figure ] %s: %d status requests answered meanwhile, the slowest in %.0f ms\n", c.name,
                statusesBeside, Ms(slowestStatus));
    // R's re-sends go on after the reply: the line carries them.
    EXPECT_TRUE(WaitFor([&] {
      const Frames sent = host.RecordedFrames();
      return std::any_of(sent.begin(), sent.end(),
                         [&](const auto& f) { return f.address == kR && IsStop(f.command) && f.at > lastAnswer; });
    }));
    EXPECT_GT(statusesBeside, 0);  // a status that waited for the stops would be answered after them
    EXPECT_TRUE(WaitFor([&] { return !host.State(kX).moving; })) << "X drove on";
    const Frames frames = host.RecordedFrames();
    // The stops did not wait for the re-sends of R's read under way (a stop that did took over 5 s).
    EXPECT_LT(FramesTo(frames, kR, asked, lastAnswer), kTriesOfOneCommand) << "a stop waited for R's tries";
    ExpectXStoppedAheadOfRsResends(frames, asked);
    if (c.moveWaiting) {
      ASSERT_EQ(waitingMove.wait_for(8s), std::future_status::ready);
      EXPECT_EQ(waitingMove.get().size(), 7u);
      EXPECT_FALSE(host.State(kX).moving);
    }
    Recover(rig);
  }
}

// A stop that reached no controller stays owed to it. X and R move, R's controller goes silent,
// a client stops: X stops at once; R, which heard nothing, runs on. Once the stop's re-sends are
// over (none when the driver knew of the silence) R's controller answers again: the stop is the
// first thing it hears, it comes to rest short of its target, and until then the status says
// neither "stopped" nor "at rest".
TEST(RemoteStops, AStopOwedToASilentControllerIsTheFirstThingItHearsWhenItAnswersAgain) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client watcher(host.port);
  const struct {
    const char* name;
    bool known;  // the driver knows of R's silence when the stop comes
  } cases[] = {{"silence known", true}, {"silence not known yet", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(BothOnALongWayThenRSilent(host, watcher));
    if (c.known) {
      ASSERT_TRUE(WaitFor([&] { return Status(watcher) == 4; }));
    }
    Client stopper(host.port, 10000);
    EXPECT_EQ(stopper.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
    EXPECT_TRUE(WaitFor([&] { return !host.State(kX).moving; }, 10));
    // The stop's re-sends to R are over; R heard none of them and runs on. Nothing but the stop is
    // sent to it: the last commands that missed it were stops (and whatever the host sent before
    // them has reached the line), so the next one is a stop too.
    ASSERT_TRUE(WaitFor([&] { return !host.HasThread("Stop R"); }, 30));
    ASSERT_TRUE(WaitFor([&] {
      const auto missed = host.State(kR).missed;
      return missed.size() >= 2 && missed.back() == 'H' && missed[missed.size() - 2] == 'H';
    }, 20)) << "R was sent something else than its stop while it was silent; the last it missed: "
            << [&] {
                 const auto missed = host.State(kR).missed;
                 return std::string(missed.end() - std::min<size_t>(missed.size(), 40), missed.end());
               }();
    ASSERT_TRUE(host.State(kR).moving);
    EXPECT_EQ(Status(watcher), 4);
    host.Change(kR, [](qsdsim::QsdControllerState& s) { s.heard.clear(); });
    const double travelledBefore = host.State(kR).travelled;
    const auto back = Clock::now();
    host.Silence(kR, false);
    // The status read first, R's controller afterwards: "stopped" or "at rest" read while R still
    // moves was said before R had its stop.
    bool misreported = false;
    WaitFor([&] {
      const int code = Status(watcher);
      const bool moving = host.State(kR).moving;
      misreported = misreported || (moving && (code == 1 || code == 2));
      return !moving;
    }, 20);
    const auto rested = host.State(kR);
    std::printf("[ figure ] %s: R at rest %.0f ms after it answered again\n", c.name, Ms(Clock::now() - back));
    EXPECT_FALSE(rested.moving);
    ASSERT_FALSE(rested.heard.empty());
    EXPECT_EQ(rested.heard.front(), 'H')
        << "R heard " << std::string(rested.heard.begin(), rested.heard.begin() + std::min<size_t>(rested.heard.size(), 40));
    EXPECT_FALSE(misreported);
    EXPECT_TRUE(WaitFor([&] { return Status(watcher) == 2; }));  // stopped, now that R has confirmed
    // It stopped where it was, short of its target (which took it 85 s): 10 degrees take it 5 s.
    EXPECT_LT(rested.travelled - travelledBefore, 10 * kStepsPerDegree);
  }
}

// From the moment a stop's try goes unanswered until the controller confirms the stop, the status
// says "no communication" (4), never "stopped" (2) or "at rest" (1): X has stopped, but R, whose
// controller went silent just before the stop, may still be driving. The driver has not noticed
// the silence yet when the stop comes (its reads of R are still being re-sent).
TEST(RemoteStops, TheStatusSaysNoCommunicationWhileAStopIsUnconfirmed) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client watcher(host.port);
  ASSERT_NO_FATAL_FAILURE(BothOnALongWayThenRSilent(host, watcher));
  ASSERT_NE(Status(watcher), 4);
  Client stopper(host.port, 10000);
  EXPECT_EQ(stopper.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
  // Read until the stop's re-sends to R are over, and once more.
  std::vector<int> codes;
  for (bool resending = true; resending;) {
    resending = host.HasThread("Stop R");
    codes.push_back(Status(watcher));
  }
  EXPECT_TRUE(WaitFor([&] { return !host.State(kX).moving; }));
  EXPECT_TRUE(host.State(kR).moving);
  // The codes read after the stop, in order, as runs of one code ("4 x120").
  std::string runs;
  for (size_t i = 0, n = 0; i < codes.size(); i += n) {
    for (n = 1; i + n < codes.size() && codes[i + n] == codes[i];) ++n;
    runs += std::to_string(codes[i]) + " x" + std::to_string(n) + " ";
  }
  EXPECT_EQ(runs, "4 x" + std::to_string(codes.size()) + " ");
  host.Silence(kR, false);
  EXPECT_TRUE(WaitFor([&] { return Status(watcher) == 2; }))  // R has its stop now
      << "status " << Status(watcher) << "; R heard since it answers again: "
      << std::string(host.State(kR).heard.end() - std::min<size_t>(host.State(kR).heard.size(), 60),
                     host.State(kR).heard.end())
      << "\nthe host said:\n" << host.Log();
  EXPECT_FALSE(host.State(kR).moving);
}

// A stop ends what was asked before it: a move waiting behind another client's move is answered
// "not done" and never starts, while a move asked after the stop is served as usual.
TEST(RemoteStops, AStopCancelsTheMovesWaitingBeforeIt) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  const float x = static_cast<float>(host.State(kX).position / kStepsPerMm);
  // A move closer than half a motor step starts nothing: its reply waits for its bound.
  auto first = std::async(std::launch::async, [&] {
    Client mover(host.port, 30000);
    return MoveX(mover, x + 0.0011f, 10);
  });
  ASSERT_TRUE(WaitFor([&] { return host.HasThread("RemoteMove"); }, 10));
  const double travelled = host.State(kX).travelled;
  // Another client sends its move and then its stop, not waiting for the move's reply: the requests
  // of one connection reach the server in the order they were sent, so the move waits behind the
  // first when the stop comes.
  PipelinedClient second(host.port, 10000);
  const float targets[6] = {x > 0 ? -9.0f : 9.0f, 0}, velocities[6] = {10, 10};
  second.Send(Frame(8, MoveData(targets, velocities)));
  second.Send(Frame(10));
  // The stop answers the waiting move at once, and itself when it is done.
  EXPECT_EQ(second.Receive(), (Bytes{0xAA, 8, 0, 1, 1, 0, 10}));  // not done
  EXPECT_EQ(second.Receive(), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
  EXPECT_EQ(first.get().size(), 7u);
  EXPECT_TRUE(WaitFor([&] { return !host.HasThread("RemoteMove"); }, 30));
  EXPECT_EQ(host.State(kX).travelled, travelled);
  Client later(host.port, 30000);
  EXPECT_EQ(MoveX(later, x + 1, 10), (Bytes{0xAA, 8, 0, 1, 0, 0, 9}));
  EXPECT_TRUE(WaitFor([&] {
    const auto s = host.State(kX);
    return !s.moving && std::fabs(s.position - (x + 1) * kStepsPerMm) < 1;
  }));
}

// Stops from several clients at once beside a controller known to be silent: a stop that comes while
// another's frame to that controller is under way takes that frame's answer instead of queueing a
// try of its own, so every stop is answered within the stop's bound (a few time-outs), however many
// come. (Each waited for its own try: 30 stops took 45 s, one was answered after 7.6 s.)
TEST(RemoteStops, StopsAskedAtOnceJoinTheStopUnderWay) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client watcher(host.port);
  host.Silence(kR, true);
  ASSERT_TRUE(WaitFor([&] { return Status(watcher) == 4; }));
  Client first(host.port);
  EXPECT_EQ(first.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));  // R owes it from now on
  constexpr int kClients = 3, kEach = 10;
  auto stopFrames = [&] {
    const auto missed = host.State(kR).missed;
    return std::count(missed.begin(), missed.end(), 'H');
  };
  const auto framesBefore = stopFrames();
  host.RecordFrames(true);
  const auto began = Clock::now();
  using Asked = std::pair<Clock::time_point, Clock::time_point>;  // asked, answered
  std::vector<std::future<std::vector<Asked>>> clients;
  for (int c = 0; c < kClients; ++c)
    clients.push_back(std::async(std::launch::async, [&] {
      Client stopper(host.port, 20000);
      std::vector<Asked> stops;
      for (int i = 0; i < kEach; ++i) {
        const auto asked = Clock::now();
        EXPECT_EQ(stopper.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
        stops.emplace_back(asked, Clock::now());
      }
      return stops;
    }));
  Clock::duration slowest{};
  int mostTries = 0;  // frames to R while one stop waited for its answer
  std::vector<Asked> stops;
  for (auto& client : clients)
    for (const Asked& stop : client.get()) stops.push_back(stop);
  const Frames recorded = host.RecordedFrames();
  for (const auto& [asked, answered] : stops) {
    slowest = std::max(slowest, answered - asked);
    mostTries = std::max(mostTries, FramesTo(recorded, kR, asked, answered));
  }
  const auto frames = stopFrames() - framesBefore;
  std::printf("[ figure ] %d stops from %d clients took %.0f ms, the slowest answered in %.0f ms; R was sent %d "
              "stop frames, at most %d while one stop waited\n", kClients * kEach, kClients, Ms(Clock::now() - began),
              Ms(slowest), static_cast<int>(frames), mostTries);
  EXPECT_LT(mostTries, kTriesOfOneCommand) << "a stop waited behind the others' tries";
  // Stops asked together share frames: a stop each would be 30 frames at least.
  EXPECT_LE(frames, 2 * kClients * kEach / 3);
  EXPECT_EQ(Status(watcher), 4);
  Recover(RemoteRig(host, watcher));
}

// A move none of whose axes has started by its bound (5 s), here while its parameters wait on a
// controller that has just gone silent, is answered "not done" and starts nothing afterwards; a
// stop while it waits answers it so at once, before the stop's own answer. (It was answered "done"
// at its bound although nothing moved, and a stop meanwhile did not cancel it.)
TEST(RemoteStops, AMoveThatStartedNothingIsAnsweredNotDoneAndStartsNothingLater) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client watcher(host.port);
  const Bytes notDone{0xAA, 8, 0, 1, 1, 0, 10}, stopDone{0xAA, 10, 0, 1, 0, 0, 11};
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "a stop comes" : "its bound comes");
    const float x = static_cast<float>(host.State(kX).position / kStepsPerMm);
    const size_t heard = host.State(kX).heard.size();
    host.Silence(kR, true);
    // The move and the stop from one client that does not wait for each reply: the replies come
    // back in the order the server sends them.
    PipelinedClient client(host.port, 30000);
    const float targets[6] = {x > 0 ? -9.0f : 9.0f, 0}, velocities[6] = {10, 10};
    const auto sent = Clock::now();
    client.Send(Frame(8, MoveData(targets, velocities)));
    ASSERT_TRUE(WaitFor([&] { return host.HasThread("RemoteMove"); }, 5));
    if (stopped) {
      const auto asked = Clock::now();
      client.Send(Frame(10));
      // The stop answers the waiting move as it arrives; its own answer follows once the
      // controllers have had it. A move left to its bound would come after it.
      EXPECT_EQ(client.Receive(), notDone) << "the stop was answered before the move it ended";
      const double moveAnswered = std::chrono::duration<double>(Clock::now() - asked).count();
      EXPECT_EQ(client.Receive(), stopDone);
      std::printf("[ figure ] a stop: the move answered \"not done\" %.2f s after the stop was sent, the stop "
                  "%.2f s after\n", moveAnswered, std::chrono::duration<double>(Clock::now() - asked).count());
    } else {
      EXPECT_EQ(client.Receive(), notDone);
      std::printf("[ figure ] its bound: the move answered \"not done\" after %.2f s\n",
                  std::chrono::duration<double>(Clock::now() - sent).count());
    }
    ASSERT_TRUE(WaitFor([&] { return !host.HasThread("RemoteMove"); }, 60));
    const auto after = host.State(kX);
    const std::vector<uint8_t> later(after.heard.begin() + static_cast<long>(std::min(heard, after.heard.size())),
                                     after.heard.end());
    EXPECT_EQ(std::count(later.begin(), later.end(), 'G'), 0) << "X was sent a start";
    EXPECT_FALSE(after.moving);
    host.Silence(kR, false);
    ASSERT_TRUE(WaitFor([&] {
      const int code = Status(watcher);
      return code == 1 || code == 2;
    }));
  }
}

// While a stop is owed to R's silent controller, a group move is refused whole and at once (status
// 2, the parameters' messages), whatever target it gives R: its read position or another one.
// Nothing of it moves. (Given another target, the move waited for R to come back into step and was
// answered "not done" at its bound.)
TEST(RemoteStops, AGroupMoveBesideAnOwedStopIsRefusedWhateverItGivesTheSilentAxis) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client watcher(host.port);
  ASSERT_NO_FATAL_FAILURE(BothOnALongWayThenRSilent(host, watcher));
  Client stopper(host.port, 10000);
  EXPECT_EQ(stopper.Ask(Frame(10)), (Bytes{0xAA, 10, 0, 1, 0, 0, 11}));
  ASSERT_TRUE(WaitFor([&] { return !host.State(kX).moving && !host.HasThread("Stop R"); }, 30));
  ASSERT_EQ(Status(watcher), 4);  // R owes the stop
  const Bytes positions = watcher.Ask(Frame(9));
  ASSERT_EQ(positions.size(), 55u);
  const float x = FloatAt(positions, 5), r = FloatAt(positions, 9);
  const struct {
    const char* name;
    float r;
  } cases[] = {{"R's read position", r}, {"another target for R", std::fmod(r + 10, 360.0f)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double travelled = host.State(kX).travelled;
    const auto missed = host.State(kR).missed;
    Client mover(host.port, 30000);
    const float targets[6] = {x > 0 ? x - 1 : x + 1, c.r}, velocities[6] = {10, 10};
    EXPECT_EQ(mover.Ask(Frame(8, MoveData(targets, velocities))), (Bytes{0xAA, 8, 0, 1, 2, 0, 11}));
    EXPECT_FALSE(host.State(kX).moving);
    EXPECT_EQ(host.State(kX).travelled, travelled);
    const auto missedNow = host.State(kR).missed;
    EXPECT_EQ(std::count(missedNow.begin(), missedNow.end(), 'G'), std::count(missed.begin(), missed.end(), 'G'));
  }
  EXPECT_NE(host.Log().find("Can't set a velocity for axis R: No Answer"), std::string::npos) << host.Log();
  host.Silence(kR, false);
  EXPECT_TRUE(WaitFor([&] { return Status(watcher) == 2; }));  // R has its stop
}

// This program as a C host of Kinetra.so, on QSD controllers of its own (line COM8).
TEST(HostedStops, QlnStopReturnsAtOnceBesideASilentController) {
  char pattern[] = "/tmp/kinetra-stops-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path previous = fs::current_path();
  fs::current_path(dir);  // config.ini is read from the current directory
  ::setenv("ORVEX_COM_DIR", dir.c_str(), 1);
  qsdsim::QsdSimulator qsd(qsdsim::QsdSimulator::Options{dir.string(), 8});
  qsd.AddController(kX, 1);
  qsd.AddController(kR, 1);
  qsd.Start();
  std::ofstream zcf(dir / "stops.zcf", std::ios::binary);
  zcf << "[Manipulator]\nAxesCount=2\nIsRotatoric1=1\n";
  for (int i = 0; i < 2; ++i)
    zcf << "[Axis" << i << "]\nName=" << (i ? "R" : "X") << "\nMotorDeviceAddress=" << i + 1
        << "\nMotorLogicalGroup=1\nAxisPortNo=8\nProtocolTimeOut=250\nMotorStepsPerRev=400\nGear=1\n"
           "MinVelocity=0.1\nMaxVelocity=40\nVelocity=10\nAcceleration=100\nDeceleration=100\n"
           "EnableControlRange=0\n"
        << (i ? "MinPosition=0\nMaxPosition=360\n" : "MinPosition=-10\nMaxPosition=10\n");
  zcf.close();
  std::ofstream(dir / "config.ini", std::ios::binary) << "[Manipulator]\nPath=" << (dir / "stops.zcf").string() << "\n";
  void* kinetra = ::dlopen(ORVEX_RUN_DIR "/Kinetra.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(kinetra, nullptr) << ::dlerror();
  auto get = [&](const char* name) { return ::dlsym(kinetra, name); };
  auto initialize = reinterpret_cast<int32_t (*)(int32_t)>(get("QLN_MA_Initialize"));
  auto status = reinterpret_cast<int32_t (*)()>(get("QLN_MA_Status"));
  auto moveTo = reinterpret_cast<int32_t (*)(int32_t, double, double)>(get("LV_MoveToAxisVelocity"));
  auto stop = reinterpret_cast<int32_t (*)()>(get("QLN_MA_Stop"));
  auto lvStop = reinterpret_cast<int32_t (*)()>(get("LV_StopManip"));
  auto lvStatus = reinterpret_cast<int32_t (*)()>(get("LV_StatusManip"));
  ASSERT_EQ(initialize(0), 0);
  ASSERT_TRUE(WaitFor([&] { return status() == 1; }));
  qsd.RecordFrames(true);
  const Rig rig{[&](int a) { return qsd.State(a); }, [&](int a, bool on) { qsd.SetSilent(a, on); },
                [&](float x, float v) { moveTo(0, x, v); }, [&] { return status(); },
                [&] { return qsd.RecordedFrames(); },
                [&](int a, bool on) { qsd.With(a, [on](qsdsim::QsdController& c) { c.State().held = on; }); }};
  const struct {
    const char* name;
    int32_t (*call)();
    bool known;  // the driver knows the controller is silent before the stop
  } doors[] = {{"QLN_MA_Stop", stop, true},
               {"LV_StopManip", lvStop, true},
               {"QLN_MA_Stop, silence not known yet", stop, false},
               {"LV_StopManip, silence not known yet", lvStop, false}};
  for (const auto& door : doors) {
    SCOPED_TRACE(door.name);
    MovingBesideASilentController(rig, door.known);
    ExpectPromptStop(rig, [&] { EXPECT_EQ(door.call(), 0); });
    // R did not answer its stop: from then on no communication, whatever the driver knew before.
    EXPECT_EQ(status(), 4);
    EXPECT_EQ(lvStatus(), 4);
    Recover(rig);
  }
  fs::current_path(previous);
  // The library's window and manipulator end with the process (its exit releases them).
}

}  // namespace
}  // namespace remote_test
