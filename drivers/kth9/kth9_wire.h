#pragma once
// How the heating controller's values travel in command data: tenths in big-endian words,
// times as hours and minutes, zone names in 5-byte ASCII fields.
#include <cstdint>
#include <string>

namespace kth9 {

constexpr int32_t kMaxMinutes = 5999;  // 99 h 59 min
constexpr size_t kNameField = 5;

// The value in tenths, truncated toward zero; false when it does not fit an unsigned word.
// A tolerance far below a tenth keeps binary representation error (25.999999999999996) from
// losing a whole tenth.
bool ToTenths(double value, uint16_t* word);
inline double FromTenths(uint16_t word) { return word * 0.1; }

inline uint8_t TimeHours(int32_t minutes) { return static_cast<uint8_t>(minutes / 60); }
inline uint8_t TimeMinutes(int32_t minutes) { return static_cast<uint8_t>(minutes % 60); }
inline int32_t TimeFrom(uint8_t hours, uint8_t minutes) { return hours * 60 + minutes; }

// A name as the controller holds it: ASCII, upper case, right-aligned in five bytes (longer
// names keep their first five characters). Each UTF-8 character outside printable ASCII becomes one '?'.
std::string NameField(const std::string& name);

}  // namespace kth9
