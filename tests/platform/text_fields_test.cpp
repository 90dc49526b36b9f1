/*
 * Checks that CopyToField cuts UTF-8 text at a character boundary, keeps room for a terminating
 * zero and fills the rest of the field with zeros.
 */
#include "platform/text_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextFields, CutsOnlyBetweenCharacters) {
  struct Case {
    std::string text;
    size_t fieldSize;
    std::string expected;
  } cases[] = {
      {"abc", 8, "abc"},
      {"abcdef", 4, "abc"},
      {"25 \xC2\xB0" "C", 5, "25 "},         // the degree sign would be split: left out whole
      {"25 \xC2\xB0" "C", 6, "25 \xC2\xB0"},  // fits exactly
      {"\xE2\x82\xAC\xE2\x82\xAC", 6, "\xE2\x82\xAC"},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char field[16];
    // Filling with x first makes any byte that CopyToField leaves unwritten fail the zero check
    // below.
    std::memset(field, 'x', sizeof field);
    platform::CopyToField(field, c.fieldSize, c.text);
    EXPECT_EQ(std::string(field), c.expected);
    for (size_t i = c.expected.size(); i < c.fieldSize; ++i) EXPECT_EQ(field[i], '\0');
  }
}

}  // namespace
