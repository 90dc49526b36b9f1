#pragma once
// A value edit of a setup page that says why it refuses an entry: text that is no number is
// refused with one message naming the field, what was typed and the range in force; the edit keeps
// its value and nothing is stored. A number is taken and clamped to the edit's range, which the
// page sets (a page may narrow it by the other limit of a pair or by the axis).
#include <string>

class QLabel;
class TZMDoubleEdit;
class TZMIntegerEdit;

namespace checked_field {

// `Gear "abc" is not accepted: enter a number from 0 to 100000000 [mm]`.
std::string RefusalText(const std::string& field, const std::string& typed, double minimum, double maximum,
                        const std::string& unit, bool whole);

// The unit after the range is the text of unitLabel when given (the axis's unit as the page shows
// it), else unit.
void Bind(TZMDoubleEdit* edit, const std::string& field, const QLabel* unitLabel = nullptr,
          const std::string& unit = "");
void Bind(TZMIntegerEdit* edit, const std::string& field, const std::string& unit = "");

}  // namespace checked_field
