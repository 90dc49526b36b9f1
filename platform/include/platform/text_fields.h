#pragma once
// Fixed-size 8-bit text fields of exported records and controller frames.
#include <cstddef>
#include <cstring>
#include <string_view>

namespace platform {

// The longest prefix of text that fits in limit bytes without ending inside a UTF-8 sequence.
inline std::string_view Utf8Prefix(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Copies text into a field of fieldSize bytes, always terminated, never cutting a character.
inline void CopyToField(char* field, size_t fieldSize, std::string_view text) {
  if (field == nullptr || fieldSize == 0) return;
  const std::string_view fitted = Utf8Prefix(text, fieldSize - 1);
  std::memcpy(field, fitted.data(), fitted.size());
  std::memset(field + fitted.size(), 0, fieldSize - fitted.size());
}

}  // namespace platform
