/*
 * Checks how a controller's status code becomes the text shown for an axis, and which codes belong
 * to the sets in DriverStatus. The text depends on the code, the axis state and an optional suffix
 * held by the axis's StatusDecoder, whose entries can be rewritten while it runs. The sets are
 * tested as plain functions of the code, with no axis.
 */
#include <gtest/gtest.h>

#include <set>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"

namespace {

struct TextCase {
  int code;
  int state;
  bool lsOff;
  const char* expected;
};

class AxisStatusText : public ::testing::TestWithParam<TextCase> {};

TEST_P(AxisStatusText, FollowsTheCodeTheStateAndTheSuffix) {
  const TextCase& c = GetParam();
  Axis axis;
  axis.SetState(c.state);
  axis.GetStatusDecoder()->SetLSOff(c.lsOff);
  EXPECT_EQ(axis.StatusText(c.code), c.expected);
}

// The state decides between texts of one code: code 1 gives "Stop Backlash" in states 3 and 4 but
// "Motion finished" in state 2. A code that is not in the table gets no suffix, even with lsOff
// set.
INSTANTIATE_TEST_SUITE_P(
    Cases, AxisStatusText,
    ::testing::Values(TextCase{12345, 1, false, "Uknown"}, TextCase{12345, 1, true, "Uknown"},
                      TextCase{0, 3, false, "Moving Backlash"}, TextCase{0, 1, false, "Moving..."},
                      TextCase{1, 4, false, "Stop Backlash"}, TextCase{1, 3, false, "Stop Backlash"},
                      TextCase{1, 2, false, "Motion finished"}, TextCase{72, 5, true, "Stop / OFF LS"},
                      TextCase{75, 5, false, "Stop"}, TextCase{0, 3, true, "Moving Backlash / OFF LS"},
                      TextCase{174, 6, false, "Mechanical problem !"},
                      TextCase{6, 6, false, "Error outside range"}));

TEST(AxisStatusText, TableHoldsTheNineteenCodesInOrder) {
  Axis axis;
  StatusDecoder* d = axis.GetStatusDecoder();
  // Ends the test on a wrong count, because Item(18) is dereferenced below and an index past the
  // end yields nullptr.
  ASSERT_EQ(d->Count(), 19);
  EXPECT_EQ(d->Item(0)->code, 0);
  EXPECT_EQ(d->Item(4)->code, 75);
  EXPECT_EQ(d->Item(18)->text, "Error outside range");
  EXPECT_EQ(d->Item(19), nullptr);
  EXPECT_EQ(d->Item(-1), nullptr);
}

TEST(AxisStatusText, ErrorTextCarriesTheControllerErrorNumber) {
  Axis axis;
  axis.UpdateErrorText(7);
  EXPECT_EQ(axis.StatusText(2), "Error - 7");
  // Zero means no error number, so the text goes back to the plain word instead of "Error - 0".
  axis.UpdateErrorText(0);
  EXPECT_EQ(axis.StatusText(2), "Error");
  axis.GetStatusDecoder()->SetText(999, "nothing");  // no such code: no change, no item
  EXPECT_EQ(axis.GetStatusDecoder()->Count(), 19);
}

TEST(AxisStatusText, SuffixShowsForSwitchedOffSwitchesWhenWanted) {
  Axis axis;
  axis.UpdateLSOffSuffix(false);
  EXPECT_EQ(axis.StatusText(1), "Motion finished / OFF LS");
  axis.UpdateLSOffSuffix(true);
  EXPECT_EQ(axis.StatusText(1), "Motion finished");
  // With the flag off, the same UpdateLSOffSuffix(false) that added the suffix above no longer
  // does.
  axis.SetFlagSufixLS(false);
  axis.UpdateLSOffSuffix(false);
  EXPECT_EQ(axis.StatusText(1), "Motion finished");
}

// The sets of controller codes the poll and the calibration runs go by, as numbers the controllers
// send: a dependant's fault, what ends a stepper calibration, and a controller out of service.
TEST(DriverStatusSets, EachSetHoldsItsCodesAndNoOther) {
  // The first two sets differ in three codes: 98 and 102 are only a dependant's fault, 175 only
  // ends a calibration.
  const std::set<int> dependantFault{2, 3, 4, 98, 102, 160, 161, 162, 163, 174};
  const std::set<int> endsCalibration{2, 3, 4, 160, 161, 162, 163, 174, 175};
  const std::set<int> outOfService{2, 3, 4};
  // The range runs well past the listed codes and below zero, so a code wrongly added to a set
  // fails as surely as a missing one.
  for (int code = -300; code <= 300; ++code) {
    EXPECT_EQ(DriverStatus::IsDependantFault(code), dependantFault.count(code) == 1) << code;
    EXPECT_EQ(DriverStatus::EndsCalibration(code), endsCalibration.count(code) == 1) << code;
    EXPECT_EQ(DriverStatus::IsOutOfService(code), outOfService.count(code) == 1) << code;
  }
}

}  // namespace
