// Mask texts and the packing of a status word under a mask.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cstdint>
#include <random>
#include <string>

#include "statusdecoder/mask_bits.h"

namespace {

struct ParseCase {
  const char* text;
  uint64_t mask;
};

TEST(MaskText, ParseReadsHexAfter0xAndBinaryOtherwise) {
  const ParseCase cases[] = {
      {"0x3", 0x3},
      {"11", 0x3},
      {"0X3", 0x0},  // no lower-case "0x": binary, and neither '0','X' nor '3' is a '1'
      {"13", 0x2},   // binary rule: only the '1' counts, at place 1
      {"0xFFFFFFFFFFFFFFFF", ~uint64_t{0}},
      {"0xffffffffffffffff", ~uint64_t{0}},
      {"", 0x0},
      {"0x", 0x0},
      {"0x1FF", 0x1FF},
      {"0x10000000000000001", 0x1},  // 17 digits wrap modulo 2^64
      {"1010", 0xA},
      {"1000000000000000000000000000000000000000000000000000000000000000", uint64_t{1} << 63},
      {"10000000000000000000000000000000000000000000000000000000000000001", 0x1},  // place 64 adds nothing
      {"ab0x1", ('x' - '0') * 16 + 1},  // the first two characters go, "0x1" is read digit by digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maskbits::ParseMaskText(c.text), c.mask) << '"' << c.text << '"';
  }
}

TEST(MaskText, HexDigitValueTakesTheCharacterAsSignedByte) {
  EXPECT_EQ(maskbits::HexDigitValue('0'), 0);
  EXPECT_EQ(maskbits::HexDigitValue('9'), 9);
  EXPECT_EQ(maskbits::HexDigitValue('A'), 10);
  EXPECT_EQ(maskbits::HexDigitValue('f'), 15);
  EXPECT_EQ(maskbits::HexDigitValue('G'), 'G' - '0');
  EXPECT_EQ(maskbits::HexDigitValue(' '), -16);
  EXPECT_EQ(maskbits::HexDigitValue(static_cast<char>(0xC2)), -62 - 48);
  // A negative digit wraps the 64-bit sum instead of being rejected.
  EXPECT_EQ(maskbits::ParseMaskText("0x "), static_cast<uint64_t>(-16));
}

TEST(MaskText, BinaryAndHexTextsKeepOnlyTheMaskLength) {
  EXPECT_EQ(maskbits::MaskToBinaryText(0x5, 4), "0101");
  EXPECT_EQ(maskbits::MaskToBinaryText(0x5, 0), "");
  EXPECT_EQ(maskbits::MaskToBinaryText(~uint64_t{0}, 66), "00" + std::string(64, '1'));
  EXPECT_EQ(maskbits::MaskToHexText(~uint64_t{0}, 64), "0xFFFFFFFFFFFFFFFF");
  EXPECT_EQ(maskbits::MaskToHexText(0x5, 64), "0x5");
  EXPECT_EQ(maskbits::MaskToHexText(0x0, 64), "0x0");
  EXPECT_EQ(maskbits::MaskToHexText(0x1F, 4), "0xF");
  EXPECT_EQ(maskbits::MaskToHexText(0x1FF, 8), "0xFF");
  EXPECT_EQ(maskbits::MaskToHexText(0x1F, 0), "0x0");
  EXPECT_EQ(maskbits::MaskToHexText(0xABC, 1000), "0xABC");
}

TEST(MaskText, HexTextReadsBackToTheMaskedValue) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const uint64_t mask = rng();
    const uint32_t length = static_cast<uint32_t>(rng() % 70);
    EXPECT_EQ(maskbits::ParseMaskText(maskbits::MaskToHexText(mask, length)),
              mask & maskbits::LowBits(length));
    EXPECT_EQ(maskbits::ParseMaskText(maskbits::MaskToBinaryText(mask, length)),
              mask & maskbits::LowBits(length));
  }
}

// The child word described with texts: both numbers as binary text over the mask length,
// the word's characters kept where the mask's text holds '1', read back as binary.
uint64_t PackByTexts(uint64_t word, uint64_t mask, uint32_t length) {
  const std::string w = maskbits::MaskToBinaryText(word, length);
  const std::string m = maskbits::MaskToBinaryText(mask, length);
  std::string kept;
  for (size_t i = 0; i < w.size(); ++i) {
    if (m[i] == '1') kept += w[i];
  }
  return maskbits::ParseMaskText(kept);
}

__attribute__((target("bmi2"))) uint64_t PackByPext(uint64_t word, uint64_t mask, uint32_t length) {
  return _pext_u64(word, mask & maskbits::LowBits(length));
}

uint64_t PackByLoop(uint64_t word, uint64_t mask, uint32_t length) {
  uint64_t packed = 0;
  int out = 0;
  for (uint32_t bit = 0; bit < 64 && bit < length; ++bit) {
    if ((mask >> bit) & 1) packed |= ((word >> bit) & 1) << out++;
  }
  return packed;
}

TEST(MaskBits, PackingMatchesAnIndependentReference) {
  __builtin_cpu_init();
  const bool bmi2 = __builtin_cpu_supports("bmi2");
  auto reference = bmi2 ? PackByPext : PackByLoop;
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 200000; ++i) {
    const uint64_t word = rng();
    // Sparse, dense and uniform masks.
    uint64_t mask = rng();
    if (i % 3 == 1) mask &= rng() & rng();
    if (i % 3 == 2) mask |= rng() | rng();
    const uint32_t length = (i % 4 == 0) ? 64 : static_cast<uint32_t>(rng() % 80);
    ASSERT_EQ(maskbits::PackBits(word, mask, length), reference(word, mask, length))
        << std::hex << word << " " << mask << std::dec << " " << length << (bmi2 ? " pext" : " loop");
  }
  for (int i = 0; i < 2000; ++i) {
    const uint64_t word = rng(), mask = rng();
    const uint32_t length = static_cast<uint32_t>(rng() % 70);
    ASSERT_EQ(maskbits::PackBits(word, mask, length), PackByTexts(word, mask, length));
  }
}

TEST(MaskBits, WorkedExamples) {
  EXPECT_EQ(maskbits::PackBits(0xD6, 0xF0, 8), 0xDu);
  EXPECT_EQ(maskbits::PackBits(0xD, 0x8, 4), 0x1u);
  EXPECT_EQ(maskbits::PackBits(0x1, 0x1, 64), 0x1u);
  // Bits above the mask length take no part in the child word.
  EXPECT_EQ(maskbits::PackBits(0x1FF, 0x1FF, 8), 0xFFu);
  EXPECT_EQ(maskbits::PackBits(~uint64_t{0}, ~uint64_t{0}, 0), 0u);
}

}  // namespace
