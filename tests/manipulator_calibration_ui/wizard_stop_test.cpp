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

// Holds the replies from the next frame the line carries on; that frame's number.
uint64_t HoldFromTheNextFrame(qsdsim::QsdSimulator& qsd) {
  const uint64_t next = qsd.FramesReceived() + 1;
  qsd.HoldRepliesFrom(next);
  return next;
}

// The frames to controller 1 with this command.
size_t Count(const std::vector<qsdsim::QsdSimulator::Received>& frames, uint8_t command) {
  return std::count_if(frames.begin(), frames.end(), [&](const auto& f) { return f.address == 1 && f.command == command; });
}

// Whether the last frame is `after` frames past the anchor (the anchorCount-th 'V' to controller 1).
bool IsFrameAfterAnchor(const std::vector<qsdsim::QsdSimulator::Received>& frames, size_t anchorCount, uint64_t after) {
  size_t anchors = 0;
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].address == 1 && frames[i].command == 'V' && ++anchors == anchorCount) return frames.size() - 1 >= i + after;
  return false;
}

// A host's group stop from a thread of its own, timed by the frames the line carries: once the
// controller has been sent the anchor command `anchorCount` times (the move's first setting),
// `after` more frames and `offset`. From `lateAtStart` starts on, the controller answers late.
class Stopper {
 public:
  // Made before the wizard's step begins: none of the axis's starts is on its way.
  Stopper(Manipulator* m, Axis* axis, qsdsim::QsdSimulator& qsd, size_t lateAtStart, size_t anchorCount,
          uint64_t after, std::chrono::milliseconds offset)
      : begunBefore_(axis->GetStartsBegun()),
        sentBefore_(Sent(qsd, 'G').size()),
        // From now on the line goes one exchange at a time: each reply waits until this thread
        // has seen its frame, so the moment the controller turns late and the frame the stop
        // falls on are counted exactly, however late this thread runs on a busy machine.
        first_(HoldFromTheNextFrame(qsd)),
        thread_([=, this, &qsd] {
          std::vector<qsdsim::QsdSimulator::Received> frames;
          bool late = lateAtStart == 0;
          if (late) qsd.SetReplyDelay(kLate);
          for (uint64_t next = first_;; next = qsd.FramesReceived() + 1) {
            qsd.HoldRepliesFrom(next);  // the reply before it goes
            if (!qsd.WaitForFrames(next, std::chrono::seconds(120))) break;
            frames = qsd.RecordedFrames();  // the held one last
            if (!late && Count(frames, 'G') >= lateAtStart) {
              late = true;
              qsd.SetReplyDelay(kLate);
            }
            if (late && IsFrameAfterAnchor(frames, anchorCount, after)) break;
          }
          // The controller's reply to the frame the stop falls on waits until the axis's stop has
          // its number, however late this thread or the stop's gets there: the stop lands in that
          // exchange. A stop waits for a start on its way before it takes its number, so while one
          // is (its reply held, or it waits for the line behind the held one) the hold ends at
          // once and the stop follows that start. The starts answered are those the line carried
          // before the held frame.
          const bool heldStart = !frames.empty() && frames.back().address == 1 && frames.back().command == 'G';
          const size_t answered = Count(frames, 'G') - sentBefore_ - (heldStart ? 1 : 0);
          const auto startOnItsWay = [&] { return axis->GetStartsBegun() - begunBefore_ > answered; };
          std::this_thread::sleep_for(offset);
          asked_ = Clock::now();
          const StopNumber before = axis->GetLastStop();
          std::thread stop([m] { m->StopAll(false); });
          const auto bound = Clock::now() + std::chrono::seconds(20);
          while (!(holdEnded_ = axis->GetLastStop() != before || startOnItsWay()) && Clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          qsd.ReleaseReplies();
          stop.join();
          returned_ = Clock::now();
          travelled_ = qsd.State(1).travelled;
          done_ = true;
        }) {}
  ~Stopper() { thread_.join(); }
  bool Done() const { return done_; }
  // The held reply went out once the stop had its number or waited for a start (not at a bound).
  bool HoldEnded() const { return holdEnded_; }
  Clock::time_point Asked() const { return asked_; }
  Clock::time_point Returned() const { return returned_; }
  double Travelled() const { return travelled_; }

 private:
  const unsigned begunBefore_;
  const size_t sentBefore_;
  const uint64_t first_;
  std::atomic<bool> done_{false};
  bool holdEnded_ = false;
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
        Stopper stopper(m, q, *rig.qsd, move == 0 ? 3 : 0, move == 0 ? 5 : 1, after, offset);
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
        EXPECT_TRUE(stopper.HoldEnded()) << "the stop took no number while the controller's reply was held";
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
