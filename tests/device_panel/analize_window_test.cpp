/*
 * Feeds values to the analysis window under a fake clock that starts at 5000, so a sampling period
 * ends only when a test advances the time. Values within one period replace each other, and a
 * later period adds a sample until the channel's capacity is reached.
 */
#include <gtest/gtest.h>

#include "panels/tzmanalizewindow.h"
#include "platform/clock.h"

namespace {

struct AnalizeWindowTest : ::testing::Test {
  platform::FakeClock clock{5000};
  platform::ScopedClock scope{clock};
  TZMAnalizeWindow window;
  void SetUp() override { window.SetWindowLength(1000); }
};

TEST_F(AnalizeWindowTest, LatestValueWinsWithinAPeriod) {
  window.SetChannels(1, 5);
  window.AddValue(0, 1.0);
  clock.Advance(100);
  window.AddValue(0, 2.0);
  clock.Advance(100);
  window.AddValue(0, 3.0);
  EXPECT_EQ(window.SampleCount(0), 1);
  double v = 0;
  ASSERT_TRUE(window.GetMax(0, &v));
  EXPECT_EQ(v, 3.0);
}

TEST_F(AnalizeWindowTest, PeriodsFollowTheScheduleAfterAPause) {
  window.SetChannels(1, 20);
  window.AddValue(0, 1.0);
  clock.Advance(1500);
  window.AddValue(0, 2.0);  // new period; start moves by 1000 only
  EXPECT_EQ(window.SampleCount(0), 2);
  clock.Advance(400);  // 1900 after the first: still within the second period (start + 1000)
  window.AddValue(0, 2.5);
  EXPECT_EQ(window.SampleCount(0), 2);
  // The clock now stands at 16900 and the period start at 6000. Each add moves the start by 1000,
  // up to 16000, so ten adds at one instant give ten new samples.
  clock.Advance(10000);
  for (int i = 0; i < 10; ++i) window.AddValue(0, 3.0);
  EXPECT_EQ(window.SampleCount(0), 12);
}

TEST_F(AnalizeWindowTest, CapacityDropsTheOldestAndFills) {
  window.SetChannels(2, 3);
  for (double v : {10.0, 1.0, 2.0}) {
    EXPECT_FALSE(window.IsFull());
    window.AddValue(0, v);
    clock.Advance(1001);
  }
  EXPECT_TRUE(window.IsFull());
  // The fourth value pushes out 10.0 and leaves 1, 2 and 3.
  window.AddValue(0, 3.0);
  EXPECT_TRUE(window.IsFull());
  double min = 0, max = 0;
  ASSERT_TRUE(window.GetMin(0, &min));
  ASSERT_TRUE(window.GetMax(0, &max));
  EXPECT_EQ(min, 1.0);
  EXPECT_EQ(max, 3.0);
}

TEST_F(AnalizeWindowTest, ToleranceKeepsTheFirstAndBadChannelsAnswerFalse) {
  window.SetWindowLength(0);
  window.SetChannels(1, 3);
  window.AddValue(0, 1.0);
  // The sum is a distinct double just above 1.0, close enough to count as equal.
  window.AddValue(0, 1.0 + 4e-16);
  double max = 0;
  ASSERT_TRUE(window.GetMax(0, &max));
  EXPECT_EQ(max, 1.0);
  double untouched = 42.0;
  EXPECT_FALSE(window.GetMin(5, &untouched));
  EXPECT_EQ(untouched, 42.0);
  EXPECT_FALSE(window.GetMin(0, nullptr));
  TZMAnalizeWindow empty;
  EXPECT_FALSE(empty.IsFull());
}

}  // namespace
