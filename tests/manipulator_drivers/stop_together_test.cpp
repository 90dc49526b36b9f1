// A group stop beside a controller that does not answer (of the manipulator, or of one axis's
// branch): the call returns once every controller has had one try, the silent one's re-sends go on
// without the caller, a driver deleted meanwhile waits for the try under way and gets no more, and a
// stop that comes meanwhile joins the re-sends instead of queueing behind them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/axis/stop_together.h"
#include "platform/spare_threads.h"
#include "platform/threads.h"
#include "tests/manipulator_core/fake_motor_driver.h"
#include "tests/support/wait_for.h"

namespace {

using namespace std::chrono_literals;

// What reaches a controller's stop, kept apart from the driver so that it can be read once the
// driver is gone. Each try waits until the test lets it end.
struct StopLine {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bool> tries;  // plain or not, in the order the tries began
  int ended = 0;
  int allowed = 0;          // tries that may end
  bool answering = false;
  bool deleted = false;
  bool triedWhenDeleted = false;

  void Allow(int count) {
    std::lock_guard<std::mutex> lock(mutex);
    allowed += count;
    changed.notify_all();
  }
  void Answer(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    answering = on;
  }
  int Began() {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(tries.size());
  }
  int Ended() {
    std::lock_guard<std::mutex> lock(mutex);
    return ended;
  }
  bool Plain(size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return i < tries.size() && tries[i];
  }
};

// A controller whose stops the test answers or not, with the QSD driver's ten re-sends.
class SilentController : public FakeMotorDriver {
 public:
  explicit SilentController(std::shared_ptr<StopLine> line) : line_(std::move(line)) {}
  ~SilentController() override {
    std::lock_guard<std::mutex> lock(line_->mutex);
    line_->deleted = true;
  }
  // The whole stop as the driver sends it on its own: the try, then its re-sends while unanswered.
  int Stop(bool plain) override {
    int result = StopOnce(plain);
    for (int i = 0; i < StopResends() && result == kNoAnswer; ++i) result = StopOnce(plain);
    return result;
  }
  int StopOnce(bool plain) override {
    std::unique_lock<std::mutex> lock(line_->mutex);
    line_->triedWhenDeleted = line_->triedWhenDeleted || line_->deleted;
    line_->tries.push_back(plain);
    line_->changed.wait(lock, [this] { return line_->allowed > line_->ended; });
    ++line_->ended;
    return line_->answering ? kDone : kNoAnswer;
  }
  int StopResends() override { return 10; }

 private:
  std::shared_ptr<StopLine> line_;
};

class AnsweringController : public FakeMotorDriver {
 public:
  int Stop(bool) override {
    ++stops;
    thread = platform::CurrentThreadId();
    return kDone;
  }
  std::atomic<int> stops{0};
  std::atomic<uint32_t> thread{0};  // the last stop's
};

// The ids of this process's threads now.
std::set<uint32_t> ThreadsNow() {
  std::set<uint32_t> ids;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec))
    ids.insert(static_cast<uint32_t>(std::stoul(task.path().filename().string())));
  return ids;
}

class GroupStop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(answeringAxis_.SetMotorDriver(answering_, MotorDriver::kQSD), 0);
    ASSERT_EQ(silentAxis_.SetMotorDriver(new SilentController(line_), MotorDriver::kQSD), 0);
    // The cases set the axes' motion flags themselves: no poll re-states an axis meanwhile (a new
    // state clears the decelerating flag a case relies on).
    answeringAxis_.StopPolling();
    silentAxis_.StopPolling();
  }
  void TearDown() override {
    line_->Allow(100);  // whatever still tries ends
  }
  // The first try of a stop ends unanswered; the call returns while the first re-send is under way.
  void StopBesideTheSilentController() {
    line_->Allow(1);
    auto stop = std::async(std::launch::async, [this] { StopTogether::Stop({&answeringAxis_, &silentAxis_}, false); });
    ASSERT_EQ(stop.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(answering_->stops.load(), 1);
    ASSERT_TRUE(WaitFor([&] { return line_->Began() == 2; }));  // a re-send, the caller gone on
  }

  std::shared_ptr<StopLine> line_ = std::make_shared<StopLine>();
  AnsweringController* answering_ = new AnsweringController;
  LinearAxis answeringAxis_, silentAxis_;
};

TEST_F(GroupStop, TheCallReturnsAfterOneTryAndTheResendsEndOnceTheControllerAnswers) {
  StopBesideTheSilentController();
  line_->Allow(2);  // two more re-sends, unanswered
  ASSERT_TRUE(WaitFor([&] { return line_->Began() == 4; }));
  line_->Answer(true);
  line_->Allow(1);
  ASSERT_TRUE(WaitFor([&] { return line_->Ended() == 4; }));
  // The driver's deletion waits for what still holds it: after it, nothing more was tried.
  ASSERT_EQ(silentAxis_.SetMotorDriver(new FakeMotorDriver, MotorDriver::kQSD), 0);
  EXPECT_EQ(line_->Began(), 4);
  EXPECT_FALSE(line_->triedWhenDeleted);
}

TEST_F(GroupStop, ADriverDeletedMeanwhileWaitsForTheTryUnderWayAndGetsNoMore) {
  StopBesideTheSilentController();
  auto replaced = std::async(std::launch::async,
                             [this] { return silentAxis_.SetMotorDriver(new FakeMotorDriver, MotorDriver::kQSD); });
  EXPECT_EQ(replaced.wait_for(300ms), std::future_status::timeout);  // the re-send is still on the line
  {
    std::lock_guard<std::mutex> lock(line_->mutex);
    EXPECT_FALSE(line_->deleted);
  }
  line_->Allow(1);
  ASSERT_EQ(replaced.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(replaced.get(), 0);
  EXPECT_EQ(line_->Began(), 2);
  EXPECT_TRUE(line_->deleted);
  EXPECT_FALSE(line_->triedWhenDeleted);
}

// Stops asked while a try is under way take its answer and send nothing of their own; the driver's
// deletion waits for the one try, not one more per stop.
TEST_F(GroupStop, StopsQueuedBehindATryWhileTheDriverGoesSendNothing) {
  const uint64_t stopsBefore = Axis::LatestStop();
  auto first = std::async(std::launch::async, [this] { return StopTogether::Stop({&silentAxis_}, false); });
  ASSERT_TRUE(WaitFor([&] { return line_->Began() == 1; }));  // its try waits on the line
  std::vector<std::future<std::vector<int>>> queued;
  for (int i = 0; i < 3; ++i)
    queued.push_back(std::async(std::launch::async, [this] { return StopTogether::Stop({&silentAxis_}, false); }));
  // Each counts its stop once it holds the driver, right before its try.
  ASSERT_TRUE(WaitFor([&] { return silentAxis_.GetLastStop() >= stopsBefore + 4; }));
  auto replaced = std::async(std::launch::async,
                             [this] { return silentAxis_.SetMotorDriver(new FakeMotorDriver, MotorDriver::kQSD); });
  EXPECT_EQ(replaced.wait_for(300ms), std::future_status::timeout);  // the try under way is still on the line
  line_->Allow(1);
  ASSERT_EQ(replaced.wait_for(30s), std::future_status::ready) << "the deletion waited for the queued stops' tries";
  EXPECT_EQ(replaced.get(), 0);
  EXPECT_EQ(first.get(), std::vector<int>{MotorDriver::kNoAnswer});
  for (auto& stop : queued) EXPECT_EQ(stop.get(), std::vector<int>{MotorDriver::kNoAnswer});
  EXPECT_EQ(line_->Began(), 1);
  EXPECT_FALSE(line_->triedWhenDeleted);
}

// A stop whose tries all went unanswered stays owed to the controller; the next stop it answers
// pays it.
TEST_F(GroupStop, AStopNoTryReachedStaysOwedUntilTheControllerAnswersOne) {
  StopBesideTheSilentController();
  MotorDriver* driver = silentAxis_.GetMotorDriver();
  line_->Allow(10);  // the re-sends, every one unanswered
  ASSERT_TRUE(WaitFor([&] { return line_->Ended() == 11 && driver->IsStopOwed(nullptr); }));
  bool plain = false;
  EXPECT_TRUE(driver->IsStopOwed(&plain));
  EXPECT_TRUE(plain);
  line_->Answer(true);
  line_->Allow(1);
  EXPECT_EQ(StopTogether::Stop({&silentAxis_}, false), std::vector<int>{MotorDriver::kDone});
  // The call returns with the try's answer; its thread settles what was owed right after.
  EXPECT_TRUE(WaitFor([&] { return !driver->IsStopOwed(nullptr); }));
}

// A stop asked while another stop's try to the same controller is under way takes that try's
// answer instead of a try of its own (the request server's test of many stops counts the frames),
// but not when a start has gone to the controller since that try was asked: the start may have
// reached it after the try, so the new stop sends its own after it.
TEST_F(GroupStop, AStopAskedAfterAStartSendsItsOwnTryAfterTheOneUnderWay) {
  line_->Answer(true);
  auto first = std::async(std::launch::async, [this] { return StopTogether::Stop({&silentAxis_}, false); });
  ASSERT_TRUE(WaitFor([&] { return line_->Began() == 1; }));  // its try waits on the line
  const uint64_t firstStop = silentAxis_.GetLastStop();
  EXPECT_EQ(silentAxis_.Run(false, false, MoveAsk()), MotorDriver::kDone);  // a move asked after that stop
  auto second = std::async(std::launch::async, [this] { return StopTogether::Stop({&silentAxis_}, false); });
  ASSERT_TRUE(WaitFor([&] { return silentAxis_.GetLastStop() > firstStop; }));
  line_->Allow(1);
  EXPECT_EQ(first.get(), std::vector<int>{MotorDriver::kDone});
  ASSERT_TRUE(WaitFor([&] { return line_->Began() == 2; })) << "the stop after the start was not sent";
  line_->Allow(1);
  EXPECT_EQ(second.get(), std::vector<int>{MotorDriver::kDone});
}

// One axis's stop reaches its dependants together with its own controller: a silent master holds up
// neither its dependant's stop nor the caller, who learns that the master did not answer.
TEST_F(GroupStop, AnAxisStopsItsBranchTogether) {
  silentAxis_.ConnectObject(&answeringAxis_);
  line_->Allow(1);
  auto stop = std::async(std::launch::async, [this] { return silentAxis_.Stop(false); });
  ASSERT_EQ(stop.wait_for(30s), std::future_status::ready) << "the stop waited for the silent controller's re-sends";
  EXPECT_EQ(stop.get(), MotorDriver::kNoAnswer);
  EXPECT_EQ(answering_->stops.load(), 1);
  ASSERT_TRUE(WaitFor([&] { return line_->Began() == 2; }));  // a re-send, the caller gone on
}

// The controller leaves the last re-send unanswered too: the stop that joined it still goes out.
TEST_F(GroupStop, AStopThatJoinsTheLastResendIsSentAfterIt) {
  StopBesideTheSilentController();
  line_->Allow(9);
  ASSERT_TRUE(WaitFor([&] { return line_->Began() == 11; }));  // the tenth and last re-send under way
  auto second = std::async(std::launch::async, [this] { return StopTogether::Stop({&silentAxis_}, false); });
  ASSERT_EQ(second.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(second.get(), std::vector<int>{MotorDriver::kNoAnswer});
  EXPECT_EQ(line_->Began(), 11);  // joined: nothing of its own on the line meanwhile
  line_->Allow(1);
  EXPECT_TRUE(WaitFor([&] { return line_->Began() == 12; })) << "the stop that joined was never sent";
  EXPECT_TRUE(line_->Plain(11));
}

// A stop's work for each controller goes to a thread an earlier stop left waiting: a stop starts no
// thread (nor ends one), so it never waits while the system starts or ends threads. (Each stop made
// a thread per controller, and a stop asked while thread starts and ends were held up waited.)
TEST_F(GroupStop, AStopRunsOnAThreadAnEarlierStopLeftWaiting) {
  StopTogether::Stop({&answeringAxis_}, false);
  ASSERT_TRUE(WaitFor([] { return platform::SpareThreadsWaiting() >= 1; }));
  const std::set<uint32_t> before = ThreadsNow();
  StopTogether::Stop({&answeringAxis_}, false);
  EXPECT_EQ(answering_->stops.load(), 2);
  EXPECT_EQ(before.count(answering_->thread.load()), 1u) << "the stop started a thread of its own";
}

// Whether the controller answers the re-send under way or not, the plain stop that joined it goes
// out next.
class JoinedStop : public GroupStop, public ::testing::WithParamInterface<bool> {};

TEST_P(JoinedStop, AStopThatComesWhileResendsGoOnJoinsThemAndMakesThemPlain) {
  silentAxis_.SetContinuousMove(true);
  silentAxis_.SetFlagStopDcc(true);  // the first stop decelerates
  StopBesideTheSilentController();
  EXPECT_FALSE(line_->Plain(0));
  silentAxis_.SetDecelerating(true);  // a stop while it decelerates is a plain one
  // Answered while the re-send under way still waits: it sent nothing of its own.
  auto second = std::async(std::launch::async, [this] { StopTogether::Stop({&answeringAxis_, &silentAxis_}, false); });
  ASSERT_EQ(second.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(line_->Began(), 2);
  EXPECT_EQ(answering_->stops.load(), 2);
  line_->Answer(GetParam());
  line_->Allow(1);
  ASSERT_TRUE(WaitFor([&] { return line_->Began() == 3; }));
  EXPECT_FALSE(line_->Plain(1));
  EXPECT_TRUE(line_->Plain(2));
}

INSTANTIATE_TEST_SUITE_P(ResendUnderWay, JoinedStop, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Answered" : "Unanswered"; });

}  // namespace
