// The scheduler item against a fake clock: no test waits for the real minute.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include "framework/tzmscheduleritem.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"

using namespace platform;

namespace {

class SchedulerFixture : public ::testing::Test {
 protected:
  SchedulerFixture() : scoped_(clock_) {
    // 2026-06-15 12:00:00
    TZMSchedulerItem::SetWallClockForTesting(QDate(1899, 12, 30).daysTo(QDate(2026, 6, 15)) + 0.5);
    item_.SetButtonExecuteOnClick([this](QObject*) { ++executed_; });
  }
  ~SchedulerFixture() override { TZMSchedulerItem::ClearWallClockForTesting(); }

  // Schedules at now + offset seconds with the given file and ticks the box.
  void Schedule(double offsetSeconds, const std::string& file) {
    const double at = TZMSchedulerItem::CurrentDateTime() + offsetSeconds / 86400.0;
    item_.SetDate(at);
    item_.SetTime(at);
    item_.SetFileName(file);
    item_.SetActive(true);
  }
  void Tick(uint64_t seconds) {
    clock_.Advance(seconds * 1000);
    item_.Timer1Timer(item_.Timer1);
  }
  std::string Status() const { return item_.StaticText1->text().toStdString(); }
  bool InputsEnabled() const { return item_.EditFileName->isEnabled() && item_.DateTimePicker1->isEnabled(); }

  FakeClock clock_;
  ScopedClock scoped_;
  TZMSchedulerItem item_;
  int executed_ = 0;
};

}  // namespace

TEST_F(SchedulerFixture, WaitsThenExecutesOnce) {
  Schedule(60, "/home/lab/run.lua");
  EXPECT_EQ(Status(), "Waiting");
  EXPECT_TRUE(item_.isActive());
  EXPECT_FALSE(InputsEnabled());
  EXPECT_TRUE(item_.Timer1->isActive());
  EXPECT_EQ(item_.ProgressBar1->maximum(), 0);  // marquee
  Tick(30);
  EXPECT_EQ(Status(), "Waiting");
  EXPECT_EQ(executed_, 0);
  Tick(31);
  EXPECT_EQ(Status(), "Executed");
  EXPECT_FALSE(item_.isActive());
  EXPECT_TRUE(InputsEnabled());
  EXPECT_EQ(executed_, 1);
  EXPECT_TRUE(item_.Timer1->isActive());  // stops itself at the next tick
  Tick(1);
  EXPECT_FALSE(item_.Timer1->isActive());
  EXPECT_EQ(executed_, 1);
  EXPECT_EQ(Status(), "Executed");
}

TEST_F(SchedulerFixture, RefusedMoments) {
  const struct {
    double offset;
    const char* file;
    const char* status;
  } cases[] = {
      {-86400, "run.lua", "Date is from the past"},
      {-60, "run.lua", "Time is from the past"},
      {0, "run.lua", "Time is from the past"},
      {60, "run.txt", "Wrong or missing LUA file"},
      {60, "", "Wrong or missing LUA file"},
  };
  for (const auto& c : cases) {
    Schedule(c.offset, c.file);
    // Refused and cleared without running the checks again (which would say "Off").
    EXPECT_EQ(Status(), c.status) << c.offset << " " << c.file;
    EXPECT_FALSE(item_.isActive());
    EXPECT_FALSE(item_.Timer1->isActive());
    EXPECT_TRUE(InputsEnabled());
  }
}

// The box and the timer judge the chosen moment alike, to the second: one still ahead waits (a
// later day whatever its time), one reached runs from the timer and is refused by the box, and a
// passed day ends both.
TEST_F(SchedulerFixture, TheBoxAndTheTimerJudgeTheMomentAlike) {
  const struct {
    double offset;     // seconds from now to the chosen moment
    uint64_t elapsed;  // seconds from scheduling to the judgement
    const char* timer;
    const char* box;
  } cases[] = {
      {60, 59, "Waiting", "Waiting"},
      {60, 60, "Executed", "Time is from the past"},
      {86400 - 60, 0, "Waiting", "Waiting"},
      {60, 86400, "Time is past", "Date is from the past"},
  };
  for (const auto& c : cases) {
    executed_ = 0;
    Schedule(c.offset, "run.lua");
    ASSERT_EQ(Status(), "Waiting");
    Tick(c.elapsed);
    EXPECT_EQ(Status(), c.timer) << c.offset << " " << c.elapsed;
    EXPECT_EQ(executed_, std::string(c.timer) == "Executed" ? 1 : 0) << c.offset << " " << c.elapsed;
    // The same moment checked by the box at the same instant.
    item_.SetActive(false);
    item_.SetActive(true);
    EXPECT_EQ(Status(), c.box) << c.offset << " " << c.elapsed;
    item_.SetActive(false);
  }
}

TEST_F(SchedulerFixture, ClearingWhileWaitingTurnsItOff) {
  Schedule(3600, "RUN.LUA");
  ASSERT_EQ(Status(), "Waiting");
  item_.SetActive(false);
  EXPECT_EQ(Status(), "Off");
  EXPECT_TRUE(InputsEnabled());
  EXPECT_FALSE(item_.Timer1->isActive());
  EXPECT_EQ(item_.ProgressBar1->maximum(), 100);
}

TEST_F(SchedulerFixture, DayPassedWhileWaitingIsMissed) {
  Schedule(60, "run.lua");
  Tick(2 * 86400);
  EXPECT_EQ(Status(), "Time is past");
  EXPECT_FALSE(item_.isActive());
  EXPECT_EQ(executed_, 0);
}

TEST_F(SchedulerFixture, FileNameShowsLastPartAndKeepsThePath) {
  EXPECT_FALSE(item_.isChanged());
  item_.SetFileName("C:\\scripts\\bake\\run.lua");
  EXPECT_EQ(item_.EditFileName->text().toStdString(), "run.lua");
  EXPECT_EQ(item_.GetFileName(), "C:\\scripts\\bake\\run.lua");
  EXPECT_TRUE(item_.isChanged());

  ScriptedDialogs script;
  script.QueueText("/srv/lab/job.lua");
  item_.ButtonSelectClick(item_.ButtonSelect);
  EXPECT_EQ(item_.GetFileName(), "/srv/lab/job.lua");
  EXPECT_EQ(item_.EditFileName->text().toStdString(), "job.lua");
  script.QueueText("");  // cancelled
  item_.ButtonSelectClick(item_.ButtonSelect);
  EXPECT_EQ(item_.GetFileName(), "/srv/lab/job.lua");
  ASSERT_EQ(script.Shown().size(), 2u);
  EXPECT_EQ(script.Shown()[0].kind, "OpenFile");
  EXPECT_EQ(script.Shown()[0].text, "LUA files (*.lua)|*.LUA");
}
