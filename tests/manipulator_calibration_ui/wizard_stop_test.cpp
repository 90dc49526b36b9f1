// The dock wizard's moves and a stop from another door (a host's group stop, from a thread of its
// own) while one of them starts up, on a QSD controller that answers late: once the stop has
// returned the wizard sends its axis no start, the axis stays where the stop left it, and the
// wizard ends with its aborted text, for the move that follows the base calibration by itself and
// for the one the user's Next starts.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "calibration_rig.h"
#include "drivers/manipulator/core/axis/stops_and_starts.h"
#include "wizard_support.h"

namespace calib_test {
namespace {

using Clock = std::chrono::steady_clock;
using dock_wizard::StepText;
constexpr auto kLate = std::chrono::milliseconds(150);

// The frames to controller 1 with this command, when they came in.
std::vector<Clock::time_point> Sent(qsdsim::QsdSimulator& qsd, uint8_t command) {
  std::vector<Clock::time_point> at;
  for (const auto& f : qsd.RecordedFrames())
    if (f.address == 1 && f.command == command) at.push_back(f.at);
  return at;
}

// A host's group stop from a thread of its own, timed by the frames the line carries: once the
// controller has been sent the anchor command `anchorCount` times (the move's first setting),
// `after` more frames and `offset`. From `lateAtStart` starts on, the controller answers late.
class Stopper {
 public:
  Stopper(Manipulator* m, qsdsim::QsdSimulator& qsd, size_t lateAtStart, size_t anchorCount, uint64_t after,
          std::chrono::milliseconds offset)
      : thread_([=, this, &qsd] {
          const auto until = Clock::now() + std::chrono::seconds(120);
          while (Sent(qsd, 'G').size() < lateAtStart && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          qsd.SetReplyDelay(kLate);
          while (Sent(qsd, 'V').size() < anchorCount && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          // The controller's reply to the frame the stop falls on waits until the stop has its
          // number, however late this thread gets there on a busy machine (a stop that waits for a
          // start on its way gets its number only after that start's reply: the hold ends then).
          const uint64_t at = qsd.FramesReceived() + after;
          qsd.HoldRepliesFrom(at);
          qsd.WaitForFrames(at, std::chrono::seconds(60));
          std::this_thread::sleep_for(offset);
          asked_ = Clock::now();
          const StopNumber before = StopSequence::Latest();
          std::thread stop([m] { m->StopAll(false); });
          const auto numbered = Clock::now() + std::chrono::seconds(1);
          while (StopSequence::Latest() == before && Clock::now() < numbered)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          qsd.ReleaseReplies();
          stop.join();
          returned_ = Clock::now();
          travelled_ = qsd.State(1).travelled;
          done_ = true;
        }) {}
  ~Stopper() { thread_.join(); }
  bool Done() const { return done_; }
  Clock::time_point Asked() const { return asked_; }
  Clock::time_point Returned() const { return returned_; }
  double Travelled() const { return travelled_; }

 private:
  std::atomic<bool> done_{false};
  Clock::time_point asked_;
  Clock::time_point returned_;
  double travelled_ = 0;
  std::thread thread_;
};

TEST(DockWizardStop, NoStartOfTheWizardReachesTheControllerAfterAStopHasReturned) {
  Rig rig;
  rig.StartQsd(1);
  std::string section = QsdAxis(0, "Q", 1, std::string(kDockKeys) + "PositionGet_Receive=2\nPositionPut_Receive=4\n");
  section.replace(section.find("ProtocolTimeOut=250"), 19, "ProtocolTimeOut=5000");  // late, never resent
  Manipulator* m = rig.Load(1, section);
  Axis* q = m->GetAxis(0);
  auto window = OpenCalibration(m);
  TAxisCalibrationForm* row = Row(dynamic_cast<TManipulatorCalibrationForm*>(window->Form()), 0);

  // The wizard from its start, the kind "Get sample" chosen.
  const auto start = [&]() -> TDockCalibration* {
    rig.qsd->SetReplyDelay(std::chrono::milliseconds(0));
    rig.dialogs.Clear();
    row->btnAuto->click();
    TDockCalibration* wizard = WizardOf(q);
    if (wizard == nullptr) return nullptr;
    wizard->rbReceiveSample->click();
    return WaitFor([&] { return !wizard->btnNext->isHidden(); }) ? wizard : nullptr;
  };
  int points = 0, late = 0, kept = 0, reached = 0;
  // Where the stop falls: 0 in the move after the base calibration, 1 in the move of Next.
  for (int move : {0, 1}) {
    for (uint64_t after = 0; after < 6; ++after) {
      SCOPED_TRACE((move == 0 ? "the move after the base calibration, " : "the move of Next, ") +
                   std::to_string(after) + " frames after its first setting");
      TDockCalibration* wizard = start();
      ASSERT_NE(wizard, nullptr);
      if (move == 1) {
        wizard->btnNext->click();
        ASSERT_TRUE(WaitFor([&] { return wizard->GetStep() == 2 && Memo(wizard) == StepText(6); },
                            std::chrono::seconds(90)))
            << "step " << wizard->GetStep() << ": " << Memo(wizard) << " at " << q->GetPosition(true) << " state "
            << q->GetState() << ", calibrated " << q->IsCalibrated()
            << (rig.dialogs.Shown().empty() ? "" : ", told " + rig.dialogs.Shown()[0].text);
      }
      rig.qsd->RecordFrames(false);
      rig.qsd->RecordFrames(true);
      // The base calibration starts its axis three times (search, approach, the distance) and sets
      // its speed four times (the move to the distance twice); the wizard's move sets it next.
      const std::chrono::milliseconds offset = after % 2 == 1 ? kLate / 2 : std::chrono::milliseconds(0);
      {
        Stopper stopper(m, *rig.qsd, move == 0 ? 3 : 0, move == 0 ? 5 : 1, after, offset);
        wizard->btnNext->click();
        const auto startsAfterStop = [&] {
          const std::vector<Clock::time_point> starts = Sent(*rig.qsd, 'G');
          return std::count_if(starts.begin(), starts.end(), [&](Clock::time_point t) { return t > stopper.Returned(); });
        };
        // The wizard ends with its aborted text; a start it still sent would move the axis instead.
        ASSERT_TRUE(WaitFor([&] { return stopper.Done() && (!wizard->Visible() || startsAfterStop() > 0); },
                            std::chrono::seconds(120)))
            << "step " << wizard->GetStep() << ": " << Memo(wizard);
        ++points;
        if (startsAfterStop() > 0) {
          ++late;
          ADD_FAILURE() << "a start reached the controller after the stop returned";
          m->StopAll(false);
          wizard->btnExit->click();
        } else {
          // The stop was asked before the move's start went out (in its start-up), and it kept that
          // start back, or followed it as a stop asked while a start is on its way does.
          const std::vector<Clock::time_point> starts = Sent(*rig.qsd, 'G');
          const size_t movesStart = move == 0 ? 3 : 0;
          reached += starts.size() <= movesStart || starts[movesStart] > stopper.Asked() ? 1 : 0;
          kept += starts.size() <= movesStart ? 1 : 0;
          EXPECT_EQ(Memo(wizard), StepText(11));
          ASSERT_FALSE(rig.dialogs.Shown().empty());
          EXPECT_EQ(rig.dialogs.Shown().back().text, StepText(11));
          EXPECT_TRUE(WaitFor([&] { return !rig.qsd->State(1).moving; }));
          EXPECT_EQ(rig.qsd->State(1).travelled, stopper.Travelled()) << "the axis moved after the stop";
        }
      }
      // The axis rests as its poll sees it before the next start (a calibration refuses a moving branch).
      ASSERT_TRUE(WaitFor([&] { return !q->IsCalibrationInProgress() && q->IsBranchIdle(); }, std::chrono::seconds(60)));
    }
  }
  std::printf("stops at %d moments of the wizard's move start-ups, %d of them asked before the move's start, %d "
              "of those kept it back: %d wizard runs sent a start after the stop returned\n", points, reached, kept, late);
  EXPECT_GE(reached, 4);  // the stops reached the start-ups, not only the moves under way
}

}  // namespace
}  // namespace calib_test
