#pragma once
// A value edit of a setup page bound to its entry of the configuration bounds table: it takes the
// entry's bounds (a page may narrow them, by the other limit of a pair or by the axis), and an
// entry that is not a number, or lies outside the bounds in force, is refused with one message
// naming the field, what was typed and the range; the edit keeps its value and nothing is stored.
#include <string>

#include "drivers/manipulator/core/manipulator/config_rules.h"

class QLabel;
class TZMDoubleEdit;
class TZMIntegerEdit;

namespace checked_field {

// `Gear "-5" is not accepted: enter a number from 0 to 100000000 [mm]`.
std::string RefusalText(const std::string& field, const std::string& typed, double minimum, double maximum,
                        const std::string& unit, bool whole);

// The unit after the range is the text of unitLabel when given (the axis's unit as the page shows
// it), else the entry's own.
void Bind(TZMDoubleEdit* edit, const ConfigRules::Bounds& entry, const QLabel* unitLabel = nullptr);
void Bind(TZMIntegerEdit* edit, const ConfigRules::Bounds& entry, const QLabel* unitLabel = nullptr);

// The message of a refused text typed into a field that is no value edit (an editable list).
void ShowRefusal(const ConfigRules::Bounds& entry, const std::string& typed);

}  // namespace checked_field
