#pragma once
// The text forms of a 64-bit mask and the packing of a status word under a mask: pure
// functions, shared by the mask nodes and the decoder's matching.
#include <cstdint>
#include <string>
#include <string_view>

namespace maskbits {

// The low `length` bits set (all 64 for a length of 64 or more).
constexpr uint64_t LowBits(uint32_t length) {
  return length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
}

// 'A'-'F' and 'a'-'f' give 10-15; any other character its code (as a signed byte) minus '0'.
int HexDigitValue(char c);

// "0x" anywhere: the text after its first two characters read as hexadecimal, wrapping
// modulo 2^64; otherwise binary digits, last character bit 0, every non-'1' a 0.
uint64_t ParseMaskText(std::string_view text);

// Exactly `length` characters '0'/'1', most significant first; positions 64 and up are '0'.
std::string MaskToBinaryText(uint64_t mask, uint32_t length);

// "0x" and upper-case hexadecimal digits of the low `length` bits, without leading zeros.
std::string MaskToHexText(uint64_t mask, uint32_t length);

// The bits of `word` where `mask` has a 1 within the low `length` bits, packed toward bit 0
// in unchanged order: the word a matching node passes to its children.
uint64_t PackBits(uint64_t word, uint64_t mask, uint32_t length);

}  // namespace maskbits
