// Outside callers cannot send a linear axis beyond its range, nor move with a target or velocity
// that is not a number: through kinetra_host's request server (a ZeroMQ client) and through the
// exported C functions of the loaded library. Every case reads back from the simulated
// controllers whether anything moved.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>

#include "platform/dialog_service.h"
#include "remote_host.h"

namespace remote_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One request of the table: X's target and velocity (R stays where it is), and what must follow.
struct MoveCase {
  const char* name;
  float target, velocity;
  int status;             // the reply's status byte
  const char* message;    // a part of what the host tells its user, or null for nothing
};

TEST(RemoteMoves, TheRequestServerKeepsLinearAxesInTheirRange) {
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client client(host.port);
  const MoveCase cases[] = {
      {"inside", 2.5f, 10, 0, nullptr},
      {"on the lower limit", -10, 40, 0, nullptr},
      {"on the upper limit", 10, 40, 0, nullptr},
      {"just above", 10.01f, 10, 2, "Error: Can't move axis X to 10.01"},
      {"just below", -10.01f, 10, 2, "the target lies outside its range -10 .. 10"},
      {"far below", -150, 10, 2, "Can't move axis X to -150: the target lies outside its range -10 .. 10"},
      {"not a number", kNaN, 10, 2, "Can't move axis X to NAN: the target is not a finite number"},
      {"infinite", kInf, 10, 2, "Can't move axis X to INF: the target is not a finite number"},
      {"minus infinite", -kInf, 10, 2, "Can't move axis X to -INF"},
      {"velocity not a number", 0, kNaN, 2, "Can't move axis X at velocity NAN: the velocity is not a finite number"},
      {"velocity infinite", 0, kInf, 2, "Can't move axis X at velocity INF"},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = host.State(kX);
    const float targets[6] = {c.target, 0},
                velocities[6] = {c.velocity, 30};
    const Bytes reply = client.Ask(Frame(8, MoveData(targets, velocities)));
    ASSERT_EQ(reply.size(), 7u) << "no reply; the host said:\n" << host.Log();
    EXPECT_EQ(reply[4], c.status);
    if (c.status == 0) {
      EXPECT_TRUE(WaitFor([&] {
        const auto s = host.State(kX);
        return !s.moving && std::fabs(s.position - c.target * kStepsPerMm) < 1 && Status(client) == 1;
      }));
    } else {
      // Refused before anything started: the controller has not moved and is not moving.
      const auto after = host.State(kX);
      EXPECT_EQ(after.travelled, before.travelled);
      EXPECT_EQ(after.position, before.position);
      EXPECT_FALSE(after.moving);
      EXPECT_EQ(Status(client), 1);
    }
    if (c.message != nullptr) {
      EXPECT_TRUE(WaitFor([&] { return host.Log().find(c.message) != std::string::npos; }, 10)) << host.Log();
    }
  }
  EXPECT_EQ(host.State(kR).travelled, 0.0);

  // Finite velocities are held to the axis's range, as its window holds them: read back by the
  // position request.
  const double x = host.State(kX).position / kStepsPerMm;
  for (auto [asked, kept] : {std::pair<float, float>{1e30f, 40.0f}, {-5.0f, 0.1f}}) {
    const float targets[6] = {static_cast<float>(x), 0}, velocities[6] = {asked, 30};
    ASSERT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))), (Bytes{0xAA, 8, 0, 1, 0, 0, 9}));
    const Bytes positions = client.Ask(Frame(9));
    ASSERT_EQ(positions.size(), 55u);
    EXPECT_EQ(FloatAt(positions, 29), kept) << asked;
  }

  // A rotary axis keeps folding its targets: 370 degrees is 10.
  const float targets[6] = {static_cast<float>(x), 370}, velocities[6] = {10, 40};
  ASSERT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))), (Bytes{0xAA, 8, 0, 1, 0, 0, 9}));
  EXPECT_TRUE(WaitFor([&] { return !host.State(kR).moving && std::fabs(host.State(kR).position - 10 * kStepsPerDegree) < 1; }));
}

// R's panel in the host's window was left showing its continuous move (the only move form the file
// offers it, as a person left it). A remote move names a place for every axis: each goes there and
// stops; none spins on.
TEST(RemoteMoves, AMoveWithTargetsIsNeverContinuousWhateverThePanelShows) {
  RemoteHost host(false, "", "Absolute Move=0\r\nRelative Move=0\r\nContinous Move=1\r\n");
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client client(host.port);
  const struct {
    const char* name;
    float x, r;
  } cases[] = {{"X alone, R asked to stay", 5, 0}, {"R to 100 degrees", 5, 100}, {"R back to 20 degrees", 5, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double before = host.State(kR).travelled;
    const double way = std::fabs(c.r * kStepsPerDegree - host.State(kR).position);
    const float targets[6] = {c.x, c.r}, velocities[6] = {10, 30};
    ASSERT_EQ(client.Ask(Frame(8, MoveData(targets, velocities))), (Bytes{0xAA, 8, 0, 1, 0, 0, 9}));
    EXPECT_TRUE(WaitFor([&] {
      const auto r = host.State(kR);
      return !r.moving && std::fabs(r.position - c.r * kStepsPerDegree) < 1 && Status(client) == 1;
    })) << "R at " << host.State(kR).position / kStepsPerDegree << " degrees, moving " << host.State(kR).moving;
    EXPECT_LT(host.State(kR).travelled - before, way + 1);  // the way there, not a turn more
  }
  EXPECT_EQ(client.Ask(Frame(10)).size(), 7u);  // whatever happened, nothing turns on after the test
}

// The configuration file's Calibrated key of an axis section (-1 when there is none).
int CalibratedKey(const fs::path& file, const std::string& section) {
  std::ifstream in(file);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') inSection = line == "[" + section + "]";
    if (inSection && line.rfind("Calibrated=", 0) == 0) return std::stoi(line.substr(11));
  }
  return -1;
}

// A move of an axis whose controller restarted (a power cycle) starts as every start after a reset
// does: the reset cleared, the calibration gone, the settings and counters renewed, then the move,
// and its reply says so. When the controller does not come back into service, the move is refused
// at once, saying why, and nothing starts later. Either way another client's information request
// is answered at once meanwhile.
TEST(RemoteMoves, AMoveAfterAControllerResetStartsAtOnceOrIsRefusedSayingWhy) {
  using Clock = std::chrono::steady_clock;
  RemoteHost host;
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client watcher(host.port);
  const struct {
    const char* name;
    bool comesBack;  // false: the controller restarts again at every status read
  } cases[] = {{"the controller reports its reset until it is cleared", true},
               {"the controller restarts at every status read", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.comesBack) {
      host.PowerCycle(kR, true);
    } else {
      host.Change(kR, [](qsdsim::QsdControllerState& s) { s.powerCycleOn = 'S'; });
    }
    ASSERT_TRUE(WaitFor([&] { return Status(watcher) == 3; }));  // not ready: R's controller restarted
    host.Change(kR, [](qsdsim::QsdControllerState& s) { s.heard.clear(); });
    const auto before = host.State(kR);
    const float x = static_cast<float>(host.State(kX).position / kStepsPerMm);
    const float target = static_cast<float>(std::fmod(before.position / kStepsPerDegree + 90, 360));
    const float targets[6] = {x, target}, velocities[6] = {10, 30};
    const auto asked = Clock::now();
    Clock::duration answered{};
    auto move = std::async(std::launch::async, [&] {
      Client mover(host.port, 30000);
      const Bytes reply = mover.Ask(Frame(8, MoveData(targets, velocities)));
      answered = Clock::now() - asked;
      return reply;
    });
    // Asked once the move is under way (or already answered).
    EXPECT_TRUE(WaitFor([&] {
      return host.HasThread("RemoteMove") || move.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }, 10));
    Client other(host.port, 30000);
    const auto infoAsked = Clock::now();
    const Bytes info = other.Ask(Frame(5));
    const auto infoTook = Clock::now() - infoAsked;
    EXPECT_EQ(info.size(), 504u);
    const Bytes reply = move.get();
    std::printf("[ figure ] %s: move answered in %.0f ms, information in %.0f ms\n", c.name,
                std::chrono::duration<double, std::milli>(answered).count(),
                std::chrono::duration<double, std::milli>(infoTook).count());
    EXPECT_LT(infoTook, std::chrono::seconds(2));
    ASSERT_EQ(reply.size(), 7u);
    if (c.comesBack) {
      EXPECT_EQ(reply[4], 0);
      const auto answeredState = host.State(kR);
      EXPECT_TRUE(answeredState.moving || answeredState.travelled > before.travelled);  // under way when answered
      // Read at once: the simulator keeps only the latest commands, and the poll's reads soon push
      // the move's first frames out.
      const auto& heard = answeredState.heard;
      const auto clear = std::find(heard.begin(), heard.end(), 'Q'), start = std::find(heard.begin(), heard.end(), 'G');
      EXPECT_TRUE(clear < start) << "R heard " << std::string(heard.begin(), heard.begin() + std::min<size_t>(heard.size(), 80));
      EXPECT_TRUE(WaitFor([&] {
        const auto s = host.State(kR);
        return !s.moving && std::fabs(s.position - target * kStepsPerDegree) < 1 && Status(watcher) == 1;
      }));
      EXPECT_EQ(CalibratedKey(host.Dir() / "remote.zcf", "Axis1"), 0);
    } else {
      EXPECT_EQ(reply[4], 2);  // refused
      EXPECT_TRUE(WaitFor([&] { return host.Log().find("Can't move axis R: its controller was reset") != std::string::npos; }, 10))
          << host.Log();
      EXPECT_TRUE(WaitFor([&] { return !host.HasThread("RemoteMove"); }, 30));
      const auto after = host.State(kR);
      EXPECT_EQ(after.travelled, before.travelled);  // nothing started later either
      EXPECT_EQ(std::count(after.heard.begin(), after.heard.end(), 'G'), 0);
    }
  }
}

// The exported functions of Kinetra.so, called by this program as a C host calls them, on QSD
// controllers of their own (line COM6) in this process.
class ExportedMoves : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/kinetra-exports-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);  // config.ini is read from the current directory
    ::setenv("ORVEX_COM_DIR", dir_.c_str(), 1);
    qsd_ = new qsdsim::QsdSimulator(qsdsim::QsdSimulator::Options{dir_.string(), 6});
    qsd_->AddController(kX, 1);
    qsd_->AddController(kR, 1);
    qsd_->Start();
    std::ofstream(dir_ / "exports.zcf", std::ios::binary)
        << "[Manipulator]\nAxesCount=2\nIsRotatoric1=1\n"
           "[Axis0]\nName=X\nMotorDeviceAddress=1\nMotorLogicalGroup=1\nAxisPortNo=6\nProtocolTimeOut=250\n"
           "MotorStepsPerRev=400\nGear=1\nMinVelocity=0.1\nMaxVelocity=40\nVelocity=10\nAcceleration=100\n"
           "Deceleration=100\nEnableControlRange=0\nMinPosition=-10\nMaxPosition=10\n"
           "[Axis1]\nName=R\nMotorDeviceAddress=2\nMotorLogicalGroup=1\nAxisPortNo=6\nProtocolTimeOut=250\n"
           "MotorStepsPerRev=400\nGear=1\nMinVelocity=0.1\nMaxVelocity=40\nVelocity=10\nAcceleration=100\n"
           "Deceleration=100\nEnableControlRange=0\nMinPosition=0\nMaxPosition=360\n";
    std::ofstream(dir_ / "config.ini", std::ios::binary) << "[Manipulator]\nPath=" << (dir_ / "exports.zcf").string()
                                                          << "\n";
    kinetra_ = ::dlopen(ORVEX_RUN_DIR "/Kinetra.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(kinetra_, nullptr) << ::dlerror();
    ASSERT_EQ(Get<int32_t (*)(int32_t)>("QLN_MA_Initialize")(0), 0);
  }
  static void TearDownTestSuite() {
    // The library's window and manipulator end with the process (its exit releases them).
    fs::current_path(previous_);
  }
  template <typename F>
  static F Get(const char* name) {
    return reinterpret_cast<F>(::dlsym(kinetra_, name));
  }
  static int LvStatus() { return Get<int32_t (*)()>("LV_StatusManip")(); }
  static double X() {
    double positions[6] = {}, velocities[6] = {};
    Get<int32_t (*)(double*, double*)>("LV_ReadPosManip")(positions, velocities);
    return positions[0];
  }
  bool Told(const std::string& part) {
    for (const auto& d : dialogs_.Shown())
      if (d.text.find(part) != std::string::npos && d.caption == "Error") return true;
    return false;
  }

  static inline fs::path dir_, previous_;
  static inline qsdsim::QsdSimulator* qsd_ = nullptr;
  static inline void* kinetra_ = nullptr;
  platform::ScriptedDialogs dialogs_;
};

TEST_F(ExportedMoves, LvAndMoveToRefuseWhatWouldLeaveTheRange) {
  auto moveToAxis = Get<int32_t (*)(int32_t, double)>("LV_MoveToAxis");
  auto moveWithVelocity = Get<int32_t (*)(int32_t, double, double)>("LV_MoveToAxisVelocity");
  auto moveTo = Get<int32_t (*)(double*, double*)>("QLN_MA_MoveTo");
  ASSERT_TRUE(WaitFor([] { return LvStatus() == 1; }));
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
    double arrives;       // where X ends when it moves
    const char* message;  // a part of the refusal, null when it moves
  } cases[] = {
      {"LV inside", [&] { return moveToAxis(0, 2.5); }, 0, 2.5, nullptr},
      {"LV lower limit", [&] { return moveWithVelocity(0, -10, 40); }, 0, -10, nullptr},
      {"LV just below", [&] { return moveToAxis(0, -10.01); }, -3, 0, "Can't move axis X to -10.01: the target lies "
                                                                         "outside its range -10 .. 10"},
      {"LV not a number", [&] { return moveToAxis(0, nan); }, -3, 0, "Can't move axis X to NAN"},
      {"LV infinite", [&] { return moveToAxis(0, -inf); }, -3, 0, "Can't move axis X to -INF"},
      {"LV velocity not a number", [&] { return moveWithVelocity(0, 1, nan); }, -3, 0, "at velocity NAN"},
      {"LV velocity infinite", [&] { return moveWithVelocity(0, 1, inf); }, -3, 0, "at velocity INF"},
      {"MoveTo upper limit",
       [&] {
         double t[6] = {10, 0}, v[6] = {40, 10};
         return moveTo(t, v);
       },
       0, 10, nullptr},
      {"MoveTo just above",
       [&] {
         double t[6] = {10.01, 0}, v[6] = {40, 10};
         return moveTo(t, v);
       },
       0, 0, "Can't move axis X to 10.01"},
      {"MoveTo not a number",
       [&] {
         double t[6] = {nan, 0}, v[6] = {40, 10};
         return moveTo(t, v);
       },
       0, 0, "Can't move axis X to NAN"},
      {"MoveTo velocity infinite",
       [&] {
         double t[6] = {1, 0}, v[6] = {inf, 10};
         return moveTo(t, v);
       },
       0, 0, "at velocity INF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.Clear();
    const auto before = qsd_->State(kX);
    EXPECT_EQ(c.call(), c.result);
    if (c.message == nullptr) {
      EXPECT_TRUE(WaitFor([&] {
        const auto s = qsd_->State(kX);
        return !s.moving && std::fabs(s.position - c.arrives * kStepsPerMm) < 1 && LvStatus() == 1;
      })) << "X moving " << qsd_->State(kX).moving << " at " << qsd_->State(kX).position / kStepsPerMm
          << " mm, status " << LvStatus() << ", X heard: " << std::string(qsd_->State(kX).heard.begin(), qsd_->State(kX).heard.end());
      EXPECT_TRUE(dialogs_.Shown().empty());
    } else {
      const auto after = qsd_->State(kX);
      EXPECT_EQ(after.travelled, before.travelled);
      EXPECT_FALSE(after.moving);
      EXPECT_TRUE(Told(c.message)) << (dialogs_.Shown().empty() ? "nothing shown" : dialogs_.Shown()[0].text);
      EXPECT_EQ(X(), before.position / kStepsPerMm);
    }
  }
  EXPECT_EQ(qsd_->State(kR).travelled, 0.0);

  // A finite velocity out of the axis's range is held to it and read back so.
  double positions[6] = {}, velocities[6] = {};
  EXPECT_EQ(moveWithVelocity(0, X(), 1e30), 0);
  Get<int32_t (*)(double*, double*)>("LV_ReadPosManip")(positions, velocities);
  EXPECT_EQ(velocities[0], 40.0);
  EXPECT_EQ(moveWithVelocity(0, X(), -5), 0);
  Get<int32_t (*)(double*, double*)>("LV_ReadPosManip")(positions, velocities);
  EXPECT_EQ(velocities[0], 0.1);
}

}  // namespace
}  // namespace remote_test
