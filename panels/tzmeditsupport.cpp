/*
 * Reads numbers from edited text, limits them and removes selected characters, without any state
 * of its own: text, caret and anchor belong to the caller and are changed in place.
 */
#include "panels/tzmeditsupport.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "framework/double_compare.h"

namespace TZMEditSupport {

double ParseNumber(const AnsiString& text, double previous) {
  const char* first = text.data();
  const char* last = first + text.size();
  while (first != last && (*first == ' ' || *first == '\t')) ++first;
  // from_chars accepts a minus but no plus, so a plus is skipped here: "+5" reads as 5.
  if (first != last && *first == '+') ++first;
  // A number starts with a digit or a point, after an optional minus (no "inf", no "nan").
  const char* digits = first != last && *first == '-' ? first + 1 : first;
  if (digits == last || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return 0.0;
  double value = 0.0;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error == std::errc::invalid_argument) return 0.0;
  if (error == std::errc::result_out_of_range) return previous;
  (void)end;
  return value;
}

double Clamp(double value, double minimum, double maximum) {
  if (IsEqualDouble(maximum, minimum, 1e-15)) return value;
  if (IsGreaterDouble(value, maximum, 1e-15, false)) return maximum;
  if (IsLessDouble(value, minimum, 1e-15, false)) return minimum;
  return value;
}

int Bound(int position, int length) { return std::clamp(position, 0, std::max(length, 0)); }

bool DeleteSelection(AnsiString& text, int& caret, int& anchor) {
  if (anchor == caret) return false;
  const int length = static_cast<int>(text.size());
  const int from = Bound(std::max(anchor, caret), length);
  const int to = Bound(std::min(anchor, caret), length);
  // Positions count from the end, erase counts from the start. In "12345" with anchor 1 and caret
  // 3, from is 3 and to is 1, so two characters go from index 2, leaving "125" and the caret at 1.
  text.erase(static_cast<size_t>(length - from), static_cast<size_t>(from - to));
  caret = to;
  anchor = to;
  return true;
}

}  // namespace TZMEditSupport
