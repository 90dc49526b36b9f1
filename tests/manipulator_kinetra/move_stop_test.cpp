// A stop while a move starts up, asked through the object interface of Kinetra.so by an outside
// host, on QSD controllers that answer late (150 ms): the group run (RunAll) and the single-axis
// move (MoveAxis) block their caller while they send the axes their settings and start them; a
// StopAll from another thread in that time is answered, and once it has returned no start of that
// move reaches a controller, wherever the stop fell.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/manipulator_kinetra/kinetra_host.h"

namespace kinetra_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLate = std::chrono::milliseconds(150);

// Q and D on the QSD line, D following Q at half its travel.
std::string Branch() {
  return "[Manipulator]\nAxesCount=2\n"
         "[Axis0]\nName=Q\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=1\nCalibrated=1\n" + CommonKeys() +
         "CountAxisDependence=1\nAxisDependence0=D\n"
         "[Axis1]\nName=D\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=2\nCalibrated=1\n"
         "FactorDependency=0.5\n" +
         CommonKeys();
}

class MoveStartUp : public KinetraHost {
 protected:
  void LoadBranch() {
    ASSERT_NE(Create(), nullptr);
    ASSERT_EQ(Load(File("branch.zcf", Branch())), 1);
    ASSERT_TRUE(AllReady(2));
  }
  // Starts a move of Q 10 mm away from where it stands (between its switches, at -5 and 100 mm)
  // on a thread of its own, as the host's caller that blocks in it; the frames recorded from here on.
  std::future<int32_t> StartMove(const std::function<int32_t(AbstractManipulator*)>& move) {
    const double here = Position(0);
    object_->SetAxisTarget(here < 20 ? here + 10 : here - 10, 0);
    qsd_->RecordFrames(false);
    qsd_->RecordFrames(true);
    base_ = qsd_->FramesReceived();
    return std::async(std::launch::async, [this, move] { return move(object_); });
  }
  std::vector<Clock::time_point> Starts() {
    std::vector<Clock::time_point> at;
    for (const auto& f : qsd_->RecordedFrames())
      if (f.command == 'G') at.push_back(f.at);
    return at;
  }
  ::testing::AssertionResult AtRest() {
    if (WaitFor([&] { return !qsd_->State(1).moving && !qsd_->State(2).moving && Status(0).code == 0; }, 60))
      return ::testing::AssertionSuccess();
    const AxisStatusRecord q = Status(0);
    return ::testing::AssertionFailure() << "Q moving " << qsd_->State(1).moving << ", D moving "
                                         << qsd_->State(2).moving << ", Q's status " << q.code << " " << q.text;
  }

  // Whether the move had sent a velocity or a target of its own before t: it had surely been asked
  // by then. A stop before that may have come before the move's caller reached the library at
  // all, and then the move rightly starts after it.
  bool MoveUnderWay(Clock::time_point t) {
    for (const auto& f : qsd_->RecordedFrames())
      if (f.at < t && (f.command == 'V' || f.command == 'Z')) return true;
    return false;
  }

  // The recorded frames, each as its controller's address, its command and when it came (in ms
  // from t): for a failure's message.
  std::string Frames(Clock::time_point t) {
    std::string text;
    for (const auto& f : qsd_->RecordedFrames())
      text += std::to_string(f.address) + static_cast<char>(f.command ? f.command : '0') + "@" +
              std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(f.at - t).count()) + " ";
    return text;
  }

  struct Sweep {
    int checked = 0;    // stops that came while the move was under way
    int inStartUp = 0;  // of those, the ones before any start went out
  };
  // Stops at each of the twelve frames before the move's first start (measured first, with
  // nothing stopping it), on the frame or half a reply later: in its wait for the controllers,
  // while it sends their settings, and between its starts.
  Sweep StopAcrossTheStartUp(const char* what, const std::function<int32_t(AbstractManipulator*)>& move) {
    Sweep sweep;
    qsd_->SetReplyDelay(kLate);
    // Measured on the second move: the first after a load sends the follower more settings.
    uint64_t firstStart = 0;
    for (int run = 0; run < 2; ++run) {
      std::future<int32_t> measured = StartMove(move);
      EXPECT_TRUE(WaitFor([&] { return !Starts().empty(); }, 60)) << what << ": the move never started";
      firstStart = 0;
      for (const auto& f : qsd_->RecordedFrames()) {
        ++firstStart;
        if (f.command == 'G') break;
      }
      EXPECT_EQ(measured.get(), 1);
      EXPECT_TRUE(AtRest());
    }
    if (firstStart <= 12u) {
      ADD_FAILURE() << what << ": the first start came " << firstStart << " frames after the request";
      return sweep;
    }
    for (uint64_t k = firstStart - 12; k < firstStart; ++k) {
      SCOPED_TRACE(std::string(what) + ": stop after frame " + std::to_string(k) + ", the first start at " +
                   std::to_string(firstStart));
      std::future<int32_t> asked = StartMove(move);
      EXPECT_TRUE(qsd_->WaitForFrames(base_ + k, std::chrono::seconds(60)));
      if (k % 2 == 1) std::this_thread::sleep_for(kLate / 2);
      const Clock::time_point stopAsked = Clock::now();
      object_->StopAll();
      const Clock::time_point returned = Clock::now();
      const bool beforeAnyStart = Starts().empty();
      const double q = qsd_->State(1).travelled, d = qsd_->State(2).travelled;
      if (asked.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the move never returned";
        std::_Exit(3);  // its thread still uses the manipulator
      }
      asked.get();
      if (!MoveUnderWay(stopAsked)) {
        EXPECT_TRUE(AtRest());
        continue;
      }
      ++sweep.checked;
      if (beforeAnyStart) ++sweep.inStartUp;
      const std::vector<Clock::time_point> starts = Starts();
      const auto late = std::count_if(starts.begin(), starts.end(), [&](Clock::time_point t) { return t > returned; });
      EXPECT_EQ(late, 0) << "a start reached a controller after StopAll returned; the frames: " << Frames(stopAsked);
      EXPECT_TRUE(AtRest());
      if (late == 0) {
        EXPECT_EQ(qsd_->State(1).travelled, q) << "Q moved after the stop had returned";
        EXPECT_EQ(qsd_->State(2).travelled, d) << "D moved after the stop had returned";
      }
    }
    std::printf("%s: stops at 12 moments before the first start, %d of them with the move under way, %d of those "
                "before any start went out\n",
                what, sweep.checked, sweep.inStartUp);
    std::fflush(stdout);
    return sweep;
  }

  uint64_t base_ = 0;
};

TEST_F(MoveStartUp, NoStartReachesAControllerAfterAStopHasReturned) {
  LoadBranch();
  for (const auto& [what, move] : std::vector<std::pair<const char*, std::function<int32_t(AbstractManipulator*)>>>{
           {"RunAll", [](AbstractManipulator* m) { return m->RunAll(1); }},
           {"MoveAxis", [](AbstractManipulator* m) { return m->MoveAxis("Q"); }}}) {
    const Sweep sweep = StopAcrossTheStartUp(what, move);
    EXPECT_GE(sweep.checked, 6) << what;    // half the sweep at least fell while the move was under way
    EXPECT_GE(sweep.inStartUp, 4) << what;  // and reached its start-up, not only its starts
  }
}

}  // namespace
}  // namespace kinetra_test
