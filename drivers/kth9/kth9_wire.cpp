/*
 * Encodes temperatures and zone names into the fixed-size fields the controller's commands use.
 */
#include "drivers/kth9/kth9_wire.h"

#include <cmath>

namespace kth9 {

bool ToTenths(double value, uint16_t* word) {
  if (!std::isfinite(value) || value < 0.0) return false;
  // 25.999999999999996 becomes 260, while 25.97 still truncates to 259; the largest value that
  // fits is 6553.5.
  double tenths = std::trunc(value * 10.0 + 1e-6);
  if (tenths > 65535.0) return false;
  *word = static_cast<uint16_t>(tenths);
  return true;
}

std::string NameField(const std::string& name) {
  std::string ascii;
  for (size_t i = 0; i < name.size() && ascii.size() < kNameField; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      bool printable = c >= 0x20 && c < 0x7F;
      ascii.push_back(!printable ? '?' : c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c));
      continue;
    }
    ascii.push_back('?');
    // Skip the continuation bytes of this character, so it takes one place only.
    while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) ++i;
  }
  // Padding goes in front: "oven" becomes " OVEN" and "Zoné" becomes " ZON?".
  return std::string(kNameField - ascii.size(), ' ') + ascii;
}

}  // namespace kth9
