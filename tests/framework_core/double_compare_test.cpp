/*
 * Checks the tolerant comparisons of doubles against one table, running equality, less and greater
 * on each row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/double_compare.h"

namespace {

struct Case {
  double a, b, epsilon;
  // Decides only what less and greater return for values within the tolerance: with true both hold
  // at once, with false neither does. Equality does not take it.
  bool orEqual;
  bool equal, less, greater;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The tolerance is strict: 0.0 and 1e-15 differ by exactly epsilon, so they are unequal and less
// holds. A NaN operand, epsilon or difference makes all three results false, even with orEqual
// set.
const Case kCases[] = {
    // a      b      eps    orEqual equal  less   greater
    {1.0, 1.0, 1e-15, true, true, true, true},
    {1.0, 1.0, 1e-15, false, true, false, false},
    {0.0, 1e-15, 1e-15, false, false, true, false},  // difference equal to epsilon: unequal
    {1.0, 2.0, 1e-15, false, false, true, false},
    {2.0, 1.0, 1e-15, false, false, false, true},
    {1.0, 1.0 + 1e-16, 1e-15, true, true, true, true},  // within tolerance: orEqual decides
    {-0.0, 0.0, 1e-15, true, true, true, true},
    {kNaN, 1.0, 1e-15, true, false, false, false},
    {1.0, kNaN, 1e-15, true, false, false, false},
    {kNaN, kNaN, 1e-15, true, false, false, false},
    {1.0, 1.0, kNaN, true, false, false, false},
    {kInf, 1.0, 1e-15, true, false, false, true},
    {kInf, kInf, 1e-15, true, false, false, false},  // inf - inf is NaN
};

}  // namespace

TEST(DoubleCompare, Table) {
  for (const Case& c : kCases) {
    // Names the row in a failure message, since the rows share the same three checks.
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " eps " << c.epsilon << " orEqual " << c.orEqual);
    EXPECT_EQ(IsEqualDouble(c.a, c.b, c.epsilon), c.equal);
    EXPECT_EQ(IsLessDouble(c.a, c.b, c.epsilon, c.orEqual), c.less);
    EXPECT_EQ(IsGreaterDouble(c.a, c.b, c.epsilon, c.orEqual), c.greater);
  }
}
