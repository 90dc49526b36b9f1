/*
 * Converts 64-bit masks to and from text and squeezes the masked bits of a status word together.
 * No function keeps state, so calls need no order. MaskToHexText and PackBits cut the mask with
 * LowBits first, so bits beyond the length never count.
 */
#include "statusdecoder/mask_bits.h"

namespace maskbits {

int HexDigitValue(char c) {
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return static_cast<int>(static_cast<int8_t>(c)) - '0';
}

uint64_t ParseMaskText(std::string_view text) {
  uint64_t mask = 0;
  if (text.find("0x") != std::string_view::npos) {
    // Horner's rule modulo 2^64 equals the sum of digit * 16^place with wrap-around;
    // a negative digit value wraps the same way.
    for (char c : text.substr(2)) {
      mask = mask * 16u + static_cast<uint64_t>(static_cast<int64_t>(HexDigitValue(c)));
    }
    return mask;
  }
  const size_t n = text.size();
  // Stops at 64 because shifting a 64-bit value by 64 or more is undefined; characters further
  // left are ignored.
  for (size_t place = 0; place < n && place < 64; ++place) {
    if (text[n - 1 - place] == '1') mask |= uint64_t{1} << place;
  }
  return mask;
}

std::string MaskToBinaryText(uint64_t mask, uint32_t length) {
  std::string text(length, '0');
  const uint32_t bits = length < 64 ? length : 64;
  for (uint32_t place = 0; place < bits; ++place) {
    if (mask & (uint64_t{1} << place)) text[length - 1 - place] = '1';
  }
  return text;
}

std::string MaskToHexText(uint64_t mask, uint32_t length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  uint64_t value = mask & LowBits(length);
  char digits[16];
  int n = 0;
  // Runs at least once, so a zero mask still gives "0x0".
  do {
    digits[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  std::string text = "0x";
  while (n > 0) text += digits[--n];
  return text;
}

uint64_t PackBits(uint64_t word, uint64_t mask, uint32_t length) {
  uint64_t selected = mask & LowBits(length);
  uint64_t packed = 0;
  uint64_t out = 1;
  while (selected != 0) {
    // Isolates the lowest bit still selected. Word 1010 under mask 1110 tests bits 1, 2 and 3 in
    // turn and packs to 101.
    const uint64_t bit = selected & (~selected + 1);
    if (word & bit) packed |= out;
    out <<= 1;
    selected &= selected - 1;
  }
  return packed;
}

}  // namespace maskbits
