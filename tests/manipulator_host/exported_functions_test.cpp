// The exported functions and the request server with a main window standing in for the real one.
#include "tests/support/free_port.h"
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/host/exported_functions.h"
#include "drivers/manipulator/host/kinetra_main_window.h"
#include "drivers/manipulator/host/wrapper_manipulator.h"
#include "host_fixture.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"

namespace {

class FakeWindow : public KinetraMainWindow {
 public:
  FakeWindow() {
    x = MakeQuietAxis<Stepped<LinearAxis>>("X", &dx);
    r = MakeQuietAxis<Stepped<RotatoricAxis>>("R", &dr);
    r->SetMaxPosition(360.0);
    for (Axis* a : std::initializer_list<Axis*>{x, r}) {
      a->SetState(Axis::kFinished);
      a->SetMoveCompleted(true);
      a->SetDriverStatus(1);
      manipulator.AddAxis(a);
    }
    manipulator.Zelmar::Thread::Start();
  }
  Manipulator* GetManipulator() override { return &manipulator; }
  bool HasSetupForm() override { return true; }
  bool ShowSetup(bool deferred) override {
    setupDeferred = deferred;
    return true;
  }
  void SetEnabled(bool on) override { enabled = on; }
  void SetHostWindow(HWND h) override { host = h; }
  void RequestClose() override { closeRequested = true; }
  void SetRemoteClose(RemoteClose handler) override { remoteClose = std::move(handler); }
  void SetExitHandler(ExitHandler handler) override { exitHandler = std::move(handler); }
  void LeaveAtExit() override { manipulator.StopThreads(); }

  Manipulator manipulator;
  Stepped<LinearAxis>* x = nullptr;
  Stepped<RotatoricAxis>* r = nullptr;
  CountingDriver *dx = nullptr, *dr = nullptr;
  std::atomic<bool> closeRequested{false}, enabled{true}, setupDeferred{false};
  HWND host = nullptr;
  RemoteClose remoteClose;
  ExitHandler exitHandler;
};

class ExportedFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    Manipulator::SetConfigIniFolder(dir_.Path());
    port_ = FreePort();
    KinetraMainWindow::SetFactory([this](HWND, bool) {
      window_ = new FakeWindow();
      window_->manipulator.SetPortTCP(port_);
      return window_;
    });
  }
  void TearDown() override {
    ReleaseManipulatorForm();
    KinetraMainWindow::SetFactory(nullptr);
    Manipulator::SetConfigIniFolder("");
  }

  HostTempDir dir_;
  platform::ScriptedDialogs dialogs_;
  FakeWindow* window_ = nullptr;
  int port_ = 0;
};

TEST_F(ExportedFunctions, MovesAndStatusCodes) {
  ASSERT_EQ(QLN_MA_Initialize(0), 0);
  EXPECT_EQ(LV_InitializeManip(), 0);  // no second window
  EXPECT_EQ(LV_GetCountAxisOfManip(), 2);
  EXPECT_STREQ(QLN_MA_GetLibInfo(), "Manipulator 5.1.27");
  ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1; }));

  EXPECT_EQ(LV_MoveToAxis(2, 1.0), -2);
  EXPECT_EQ(LV_MoveToAxis(-1, 1.0), -2);

  // Every target at the present position: nothing to wait for.
  double targets[6] = {0, 0, 0, 0, 0, 0}, velocities[6] = {0.5, 0, 0, 0, 0, 0};
  EXPECT_EQ(QLN_MA_MoveTo(targets, velocities), 0);
  EXPECT_DOUBLE_EQ(window_->x->GetVelocity(), 0.5);
  EXPECT_DOUBLE_EQ(window_->r->GetVelocity(), 1.0);
  // Each controller is read once after its start (the test takes the poll's pass): until then its
  // axis's motion is not known, which reads as moving.
  EXPECT_EQ(QLN_MA_Status(), 0);
  window_->x->Step();
  window_->r->Step();
  EXPECT_EQ(QLN_MA_Status(), 1);

  window_->x->SetDriverStatus(4);
  EXPECT_EQ(QLN_MA_Status(), 4);
  window_->x->SetDriverStatus(1);
  window_->x->SetState(Axis::kStopped);
  EXPECT_EQ(QLN_MA_Status(), 2);  // more stopped axes than were stopped at the last move
  window_->x->SetState(Axis::kFinished);

  // A move that the manipulator reports: the axis thread is quiet, so the test plays it.
  std::thread mover([&] {
    WaitFor([&] { return window_->dx->starts.load() > 0; });
    window_->x->SetMoveCompleted(false);
    window_->x->SetState(Axis::kMoving);
  });
  EXPECT_EQ(LV_MoveToAxisVelocity(0, 2.0, 0.25), 0);
  mover.join();
  EXPECT_EQ(QLN_MA_Status(), 0);
  EXPECT_EQ(window_->dx->lastSteps.load(), 800);
  EXPECT_DOUBLE_EQ(window_->x->GetVelocity(), 0.25);

  EXPECT_EQ(QLN_MA_Stop(), 0);
  EXPECT_GE(window_->dx->stops.load(), 1);
  EXPECT_EQ(QLN_MA_LockGUI(), 0);
  EXPECT_FALSE(window_->enabled.load());
  EXPECT_EQ(QLN_MA_UnlockGUI(), 0);
  EXPECT_TRUE(window_->enabled.load());

  QLNManipulatorInfo info;
  EXPECT_EQ(QLN_MA_GetAxisInfo(&info), 0);
  EXPECT_EQ(info.axisCount, 2);
  EXPECT_EQ(info.present, 1);
  EXPECT_STREQ(info.axes[1].name, "R");
  EXPECT_EQ(info.axes[1].rotary, 1);
  EXPECT_STREQ(info.axes[1].unit, "°");
  EXPECT_EQ(info.axes[1].maxPosition, 360.0);
  EXPECT_EQ(info.axes[2].present, 0);

  EXPECT_EQ(ReleaseManipulatorForm(), 0);
  EXPECT_EQ(ReleaseManipulatorForm(), -1);
  EXPECT_EQ(QLN_MA_Status(), 3);
}

// A clock whose sleeps return at once; it counts them per thread and length.
// The fake clock (time jumps at once), counting each thread's sleeps by length.
class CountingClock : public platform::FakeClock {
 public:
  void SleepMs(uint32_t ms) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ++sleeps_[{std::this_thread::get_id(), ms}];
    }
    FakeClock::SleepMs(ms);
    std::this_thread::yield();
  }
  int Sleeps(std::thread::id thread, uint32_t ms) {
    std::lock_guard<std::mutex> hold(mutex_);
    return sleeps_[{thread, ms}];
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::thread::id, uint32_t>, int> sleeps_;
};

TEST_F(ExportedFunctions, AMoveWhoseStartNoReadingCameBackFromIsNotWaitedForOnTheInjectableClock) {
  ASSERT_EQ(QLN_MA_Initialize(0), 0);
  ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1; }));
  CountingClock clock;
  platform::ScopedClock scoped(clock);
  // The quiet axes take their starts and are never read: their motion is not known, which reads
  // as moving (0), so the move does not sleep its 5 ms steps waiting for motion (the clock is the
  // test's). A reading of each at rest then ends it.
  double targets[6] = {1.0, 0, 0, 0, 0, 0}, velocities[6] = {1, 1, 0, 0, 0, 0};
  EXPECT_EQ(QLN_MA_MoveTo(targets, velocities), 0);
  EXPECT_EQ(window_->dx->starts.load(), 1);
  EXPECT_EQ(clock.Sleeps(std::this_thread::get_id(), 5), 0);
  EXPECT_EQ(QLN_MA_Status(), 0);
  window_->x->Step();
  window_->r->Step();
  EXPECT_EQ(QLN_MA_Status(), 1);
  // The manipulator's threads sleep on this clock too: they end before it goes.
  EXPECT_EQ(ReleaseManipulatorForm(), 0);
}

TEST_F(ExportedFunctions, InitializeExeKeepsNoManipulator) {
  ASSERT_EQ(QLN_MA_InitializeEXE(nullptr), 0);
  EXPECT_EQ(QLN_MA_Status(), 3);
  EXPECT_EQ(LV_GetCountAxisOfManip(), -1);
  EXPECT_EQ(QLN_MA_DisplayMessages(0), 0);
}

TEST_F(ExportedFunctions, TheServerRunsTheFunctions) {
  int hostToken = 0;
  ASSERT_EQ(QLN_MA_InitializeServer(reinterpret_cast<HWND>(&hostToken)), 0);
  EXPECT_EQ(window_->host, reinterpret_cast<HWND>(&hostToken));
  ASSERT_TRUE(window_->manipulator.IsServerRunning());
  ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1; }));
  window_->x->SetPosition(1.5);

  void* context = zmq_ctx_new();
  void* socket = zmq_socket(context, ZMQ_REQ);
  int linger = 0;
  zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
  int timeout = 20000;
  zmq_setsockopt(socket, ZMQ_RCVTIMEO, &timeout, sizeof timeout);
  ASSERT_EQ(zmq_connect(socket, ("tcp://127.0.0.1:" + std::to_string(port_)).c_str()), 0);
  auto ask = [&](std::vector<uint8_t> request) {
    zmq_send(socket, request.data(), request.size(), 0);
    uint8_t buffer[1000];
    const int n = zmq_recv(socket, buffer, sizeof buffer, 0);
    return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>{};
  };
  EXPECT_EQ(ask({0xAA, 6, 0, 0, 6}), (std::vector<uint8_t>{0xAA, 6, 0, 2, 0, 1, 0, 9}));
  const auto pos = ask({0xAA, 9, 0, 0, 9});
  ASSERT_EQ(pos.size(), 55u);
  float x;
  std::memcpy(&x, &pos[5], 4);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(ask({0xAA, 1, 0, 0, 1})[4], 0);
  EXPECT_TRUE(window_->setupDeferred.load());  // shown later by the window's own timer
  EXPECT_EQ(ask({0xAA, 11, 0, 0, 11})[4], 0);
  EXPECT_TRUE(window_->closeRequested.load());
  zmq_close(socket);
  zmq_ctx_term(context);
  // Serving the request is the host layer's: the window goes, and every function sees none.
  ASSERT_TRUE(window_->remoteClose);
  window_->remoteClose(nullptr);
  ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 3; }));  // the stop and the release run off this thread
  EXPECT_EQ(ReleaseManipulatorForm(), -1);
}

TEST(ObjectInterface, TargetsTakeTheShorterWayOnARotaryAxis) {
  HostTempDir dir;
  Manipulator::SetConfigIniFolder(dir.Path());
  platform::ScriptedDialogs dialogs;
  WrapperManipulator w;
  Manipulator* m = w.GetManipulator();
  ASSERT_NE(m, nullptr);
  CountingDriver* d = nullptr;
  Axis* r = MakeQuietAxis<RotatoricAxis>("R", &d);
  r->SetMaxPosition(360.0);
  r->SetShorterRoad(true);
  r->SetPosition(10.0);
  m->AddAxis(r);
  EXPECT_EQ(w.SetAxisTarget(350.0, 0), 1);
  EXPECT_DOUBLE_EQ(r->GetTargetPosition(true), -10.0);  // 20 back, not 340 forward
  r->SetShorterRoad(false);
  EXPECT_EQ(w.SetAxisTarget(350.0, 0), 1);
  EXPECT_DOUBLE_EQ(r->GetTargetPosition(true), 350.0);
  EXPECT_EQ(w.SetAxisTarget(1.0, 5), 1);  // no such axis: nothing changes

  EXPECT_EQ(w.MoveAxis("R"), 1);
  EXPECT_EQ(d->starts.load(), 1);
  EXPECT_EQ(w.StopAxis("R"), 1);
  EXPECT_EQ(w.StopAxis("Q"), -1);

  const char flags[] = {0};
  EXPECT_EQ(w.SetCurrentFlags(flags, 1), 1);
  char read[1] = {9};
  EXPECT_EQ(w.GetCurrentFlags(read, 1), 1);
  EXPECT_EQ(read[0], 0);
  int32_t state = 0;
  EXPECT_EQ(w.GetState(&state), 1);
  Manipulator::SetConfigIniFolder("");
}

TEST(ObjectInterface, VersionRulesAndStatusCodes) {
  EXPECT_TRUE(WrapperManipulator::VersionSatisfies("1.1.0", "1.1.0"));
  EXPECT_TRUE(WrapperManipulator::VersionSatisfies("2.0.0", "1.9.0"));
  EXPECT_FALSE(WrapperManipulator::VersionSatisfies("1.0.0", "1.1.0"));
  EXPECT_FALSE(WrapperManipulator::VersionSatisfies("1.x.0", "1.1.0"));
  struct Case {
    int state, driverStatus, code;
  } cases[] = {{Axis::kMoving, 0, 1},   {Axis::kStopped, 1, 0},  {Axis::kError, 1, -1},
               {Axis::kFinished, 66, 2}, {Axis::kError, 174, 3}, {Axis::kNoCommunication, 4, 4}};
  for (const Case& c : cases) EXPECT_EQ(WrapperManipulator::AxisStatusCode(c.state, c.driverStatus), c.code);
  // Every code the controllers send, in a finished axis: 2 for the protection, limit switches and a
  // locked chip select, 3 for errors and a reset, 4 for no communication, else the state's 0; a lost
  // line is also the state's.
  const std::set<int> limit{5, 66, 70, 98, 102, 175}, fault{2, 3, 6, 160, 161, 162, 163, 174};
  for (int code = -1; code < 256; ++code) {
    const int expected = limit.count(code) ? 2 : fault.count(code) ? 3 : code == 4 ? 4 : 0;
    EXPECT_EQ(WrapperManipulator::AxisStatusCode(Axis::kFinished, code), expected) << code;
    EXPECT_EQ(WrapperManipulator::AxisStatusCode(Axis::kNoCommunication, code), 4) << code;
  }
}

}  // namespace
