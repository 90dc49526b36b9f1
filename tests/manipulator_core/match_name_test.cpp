/*
 * Pins down a name comparison in which '#', on either side, stands for a run of characters that
 * may be empty. One parameterised test runs each row of the table in both argument orders, while
 * separate tests cover null pointers and unterminated fields, where the length argument is the
 * sole bound.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/manipulator/core/kernel/match_name.h"

namespace {

struct MatchCase {
  const char* a;
  const char* b;
  int n;
  bool expected;
};

class MatchNameTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchNameTable, MatchesEitherWay) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(Zelmar::MatchName(c.a, c.b, c.n), c.expected) << c.a << " / " << c.b;
  EXPECT_EQ(Zelmar::MatchName(c.b, c.a, c.n), c.expected) << c.b << " / " << c.a;
}

// A#B must refuse AxBxB: the run ends at the first B and xB is left over, whereas a matcher that
// tried later B's would accept it. The length is no prefix length either, as COM3 and COM4 differ
// although their first 3 characters agree.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchNameTable,
    ::testing::Values(MatchCase{"COM#", "COM3", 64, true}, MatchCase{"COM", "COM3", 64, false},
                      MatchCase{"COM3", "COM3", 64, true}, MatchCase{"com3", "COM3", 64, false},
                      MatchCase{"A#B", "AxB", 64, true}, MatchCase{"A#B", "AxBxB", 64, false},
                      MatchCase{"A##B", "AxyzB", 64, true}, MatchCase{"#", "anything", 64, true},
                      MatchCase{"#3", "COM3", 64, true}, MatchCase{"COM#", "COM", 64, true},
                      MatchCase{"COM3", "COM3", 0, false}, MatchCase{"", "", 64, true},
                      MatchCase{"COM3", "COM4", 3, false}));

TEST(MatchName, NullTextsNeverMatch) {
  EXPECT_FALSE(Zelmar::MatchName(nullptr, "A", 64));
  EXPECT_FALSE(Zelmar::MatchName("A", nullptr, 64));
}

TEST(MatchName, TextsEqualOver64CharactersWithoutTerminatorDoNotMatch) {
  // Exactly 64 bytes each, no terminator: a read past the field shows under the address sanitizer.
  std::vector<char> a(64, 'x');
  std::vector<char> b(64, 'x');
  EXPECT_FALSE(Zelmar::MatchName(a.data(), b.data(), 64));
}

TEST(MatchName, RunsNeverReadPastTheNameField) {
  std::vector<char> name(64, 'x');
  EXPECT_TRUE(Zelmar::MatchName("#", name.data(), 64));
  // The search for y finds nothing in 64 x's and has to give up at the end of the field.
  EXPECT_FALSE(Zelmar::MatchName("#y", name.data(), 64));
}

}  // namespace
