// A stop while a calibration starts up, asked through the object interface of Kinetra.so by an
// outside host, on a QSD controller that answers late (150 ms, then 20 ms): once StopAll has
// returned, the run sends its axis no start, the axis stays where the stop left it, and the run
// ends with its failure message, wherever the stop fell between the request and the run's first
// move.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/manipulator_kinetra/kinetra_host.h"

namespace kinetra_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLate = std::chrono::milliseconds(150);
constexpr const char* kUnexpected =
    "An unexpected problem during the auto calibration due to error of driver, reach wrong limit switch or "
    "dependency axis reach one of limit switches. The process has been stopped";

std::string OneAxis() {
  return "[Manipulator]\nAxesCount=1\n[Axis0]\nName=Q\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=1\n" +
         CommonKeys() + "VisualAutoCalibration=1\n";
}

class CalibrationStartUp : public KinetraHost {
 protected:
  // A new object loads the machine and calibrates its axis the moment the load returns, the
  // controller back where it started and the frames recorded from the load on (none come before
  // it). The frame count before the load.
  uint64_t LoadAndCalibrate() {
    if (object_ != nullptr) Bounded("deleting the manipulator", 60, [this] { delete object_; });
    object_ = nullptr;
    qsd_->With(1, [](qsdsim::QsdController& c) {
      c.State().position = 0;
      c.State().encoderBase = 0;
      c.State().encoderZero = 0;
    });
    dialogs_.Clear();
    qsd_->RecordFrames(false);
    qsd_->RecordFrames(true);
    const std::string path = File("startup.zcf", OneAxis());
    EXPECT_NE(Create(), nullptr);
    const uint64_t base = qsd_->FramesReceived();
    EXPECT_EQ(Load(path), 1);
    EXPECT_EQ(object_->CalibrateAxis(0), 1);
    return base;
  }
  // The frames to the axis's controller with this command.
  std::vector<Clock::time_point> Sent(uint8_t command) {
    std::vector<Clock::time_point> at;
    for (const auto& f : qsd_->RecordedFrames())
      if (f.address == 1 && f.command == command) at.push_back(f.at);
    return at;
  }
  double Travelled() { return qsd_->State(1).travelled; }

  // Stops at each frame of the last sixteen before the run's first start (measured first, with
  // nothing stopping the run), on the frame or half a reply later, so they fall in the run's wait
  // for the settings and in every step of its start-up. The stops made, and where they fell (read
  // from the frames the line carried): in the wait, before the run's own read of the switch
  // distance; in the start-up, after that read and before any start of the run.
  struct Sweep {
    int points = 0;
    int inWait = 0;
    int inStartUp = 0;
  };
  Sweep StopAcrossTheStartUp(std::chrono::milliseconds late) {
    Sweep sweep;
    qsd_->SetReplyDelay(late);
    LoadAndCalibrate();
    EXPECT_TRUE(WaitFor([&] { return !Sent('G').empty(); }, 120)) << "the run never started its axis";
    uint64_t firstStart = 0;
    for (const auto& f : qsd_->RecordedFrames()) {
      ++firstStart;
      if (f.address == 1 && f.command == 'G') break;
    }
    const size_t bLoad = Sent('b').size() - 1;  // the load reads the switch distance once, then the run
    EXPECT_EQ(object_->StopAll(), 1);
    EXPECT_TRUE(WaitFor([&] { return Shown(kUnexpected); }, 120));
    if (firstStart <= 16u) {
      ADD_FAILURE() << "the first start came " << firstStart << " frames after the load";
      return sweep;
    }
    for (uint64_t k = firstStart - 16; k < firstStart; ++k) {
      SCOPED_TRACE("replies " + std::to_string(late.count()) + " ms late, stop after frame " + std::to_string(k) +
                   " of the load, the first start at " + std::to_string(firstStart));
      const uint64_t from = LoadAndCalibrate();
      EXPECT_TRUE(qsd_->WaitForFrames(from + k, std::chrono::seconds(120)));
      if (k % 2 == 1) std::this_thread::sleep_for(late / 2);
      const Clock::time_point asked = Clock::now();
      EXPECT_EQ(object_->StopAll(), 1);
      const Clock::time_point returned = Clock::now();
      const double travelled = Travelled();
      ++sweep.points;
      const auto startsAfter = [&] {
        const std::vector<Clock::time_point> starts = Sent('G');
        return std::count_if(starts.begin(), starts.end(), [&](Clock::time_point t) { return t > returned; });
      };
      // The run ends with its message; a start it still sent would move the axis instead.
      const bool told = WaitFor([&] { return Shown(kUnexpected) || startsAfter() > 0; }, 60);
      if (startsAfter() > 0) {
        ADD_FAILURE() << "a start reached the controller after StopAll returned";
        object_->StopAll();
        continue;
      }
      EXPECT_TRUE(told) << "no failure message";
      EXPECT_EQ(dialogs_.Shown().size(), 1u);
      EXPECT_FALSE(Status(0).calibrated);
      EXPECT_FALSE(qsd_->State(1).moving);
      EXPECT_EQ(Travelled(), travelled) << "the axis moved after the stop had returned";
      const std::vector<Clock::time_point> reads = Sent('b'), starts = Sent('G');
      const bool read = reads.size() > bLoad && reads[bLoad] < asked;
      const bool started = std::any_of(starts.begin(), starts.end(), [&](Clock::time_point t) { return t < asked; });
      if (!read) ++sweep.inWait;
      if (read && !started) ++sweep.inStartUp;
    }
    std::printf("replies %lld ms late: stops at %d moments from the load's settings to the first start, %d of them "
                "in the wait for the settings, %d in the run's start-up\n",
                static_cast<long long>(late.count()), sweep.points, sweep.inWait, sweep.inStartUp);
    std::fflush(stdout);
    return sweep;
  }
};

TEST_F(CalibrationStartUp, NoStartReachesTheControllerAfterAStopHasReturned) {
  const Sweep slow = StopAcrossTheStartUp(kLate);
  EXPECT_GE(slow.inStartUp, 4);  // the sweep reached the start-up, not only the wait before it
  EXPECT_GE(slow.inWait, 1);     // and the wait for the settings too
  // Replies a little late: the start-up is short, the stops land wherever the machine lets them,
  // some of them in the start-up all the same.
  const Sweep quick = StopAcrossTheStartUp(std::chrono::milliseconds(20));
  EXPECT_GE(quick.inStartUp, 1);
}

// A calibration whose controller falls silent while the run searches for the switch ends with its
// failure message and its own stop, which stays owed to the controller: when the controller answers
// again, that stop is the first thing it hears, and the axis drives no further. (The run's stop went
// straight to the driver: unanswered, it was forgotten and the controller drove on.)
TEST_F(KinetraHost, ACalibrationThatLostItsControllerStopsItWhenItAnswersAgain) {
  std::string keys = CommonKeys();
  const std::string slow = "ProtocolTimeOut=5000";
  keys.replace(keys.find(slow), slow.size(), "ProtocolTimeOut=1000");  // the silence is noticed sooner
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("silent.zcf", "[Manipulator]\nAxesCount=1\n[Axis0]\nName=Q\nMotorDriverType=0\nAxisPortNo=7\n"
                                    "MotorDeviceAddress=1\n" + keys + "VisualAutoCalibration=1\n")),
            1);
  ASSERT_TRUE(AllReady(1));
  qsd_->With(1, [](qsdsim::QsdController& c) { c.State().held = true; });  // the search drives on until stopped
  ASSERT_EQ(object_->CalibrateAxis(0), 1);
  ASSERT_TRUE(WaitFor([&] { return qsd_->State(1).moving; }, 120)) << "the run never started its axis";
  qsd_->SetSilent(1, true);
  ASSERT_TRUE(WaitFor([&] { return Shown(kUnexpected); }, 120)) << "the run did not end";
  ASSERT_TRUE(qsd_->State(1).moving);
  const size_t heard = qsd_->State(1).heard.size();
  qsd_->SetSilent(1, false);
  EXPECT_TRUE(WaitFor([&] { return !qsd_->State(1).moving; })) << "the controller drove on";
  const std::vector<uint8_t> after = qsd_->State(1).heard;
  ASSERT_GT(after.size(), heard);
  EXPECT_EQ(after[heard], 'H') << "it heard " << after[heard] << " first";
}

// A stop that came just before the object's end (as a host's end stops every axis first) fails
// the calibration run it broke off, whether or not the run had looked at its axis before the end
// aborted it: the run ends with its failure message, not as if only the abort had ended it.
TEST_F(KinetraHost, ACalibrationStoppedRightBeforeTheEndReportsTheStop) {
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("end.zcf", OneAxis())), 1);
  ASSERT_TRUE(AllReady(1));
  qsd_->With(1, [](qsdsim::QsdController& c) { c.State().held = true; });  // the search drives on until stopped
  dialogs_.Clear();
  ASSERT_EQ(object_->CalibrateAxis(0), 1);
  ASSERT_TRUE(WaitFor([&] { return qsd_->State(1).moving; }, 120)) << "the run never started its axis";
  EXPECT_EQ(object_->StopAll(), 1);
  Bounded("deleting the manipulator", 60, [this] { delete object_; });
  object_ = nullptr;
  EXPECT_TRUE(Shown(kUnexpected));
  EXPECT_FALSE(qsd_->State(1).moving);
}

}  // namespace
}  // namespace kinetra_test
