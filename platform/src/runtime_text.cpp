// Number and time texts with the Windows run-time's rules. Digits come from std::to_chars and
// std::from_chars only, so the C locale (which Qt sets from the environment) never applies.
#include "platform/runtime_text.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// Atomic so that one thread may change a separator while another formats; the functions that use
// one load it once per text, so a single result never mixes two separators.
std::atomic<char> g_decimalSeparator{'.'};
std::atomic<char> g_thousandSeparator{','};

// A non-negative decimal number 0.d1d2d3... x 10^exp; no digits means zero.
struct Decimal {
  // Holds no leading or trailing zeros once ToDecimal or RoundToDigits is done, so an empty string
  // is the single form of zero.
  std::string digits;
  // Place of the decimal point counted from the first digit: 123.45 is "12345" with exp 3, and
  // 0.00123 is "123" with exp -2.
  int exp = 0;
  bool IsZero() const { return digits.empty(); }
};

// Zeros at the end add nothing to a fraction 0.d1d2..., so exp stays as it is unless no digit is
// left.
void StripTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exp = 0;
}

// Digits of a double: the shortest text that reads back as the same double (significant = 0),
// or the value rounded to that many significant digits.
Decimal ToDecimal(double magnitude, int significant = 0) {
  Decimal d;
  if (magnitude == 0) return d;
  char buf[64];
  // The precision argument counts digits after the point, and scientific form has one digit before
  // it, hence significant - 1.
  auto res = significant > 0
                 ? std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, significant - 1)
                 : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string_view s(buf, res.ptr - buf);  // d.ddde[+-]xx
  size_t e = s.find('e');
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') d.digits += s[i];
  int sciExp = 0;
  std::string_view ex = s.substr(e + 1);
  // std::from_chars takes a minus sign but not a plus sign.
  if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), sciExp);
  // Scientific form has one digit before the point and Decimal has none, so the exponent goes up
  // by one: 2.5e3 becomes "25" with exp 4.
  d.exp = sciExp + 1;
  StripTrailingZeros(d);
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the decimal digits.
void RoundToDigits(Decimal& d, int keep) {
  if (d.IsZero() || keep >= static_cast<int>(d.digits.size())) return;
  // The value lies below a tenth of the last place kept, so it cannot round up: 0.0004 to two
  // places gives keep -1 and becomes zero. With keep 0 the first digit still decides, so 0.006
  // becomes 0.01.
  if (keep < 0) {
    d = Decimal{};
    return;
  }
  bool up = d.digits[keep] >= '5';
  d.digits.resize(keep);
  if (up) {
    // The carry runs left through the nines. If it passes the first digit, a new leading 1 moves
    // the point: 9.996 kept to 3 digits turns "999" into "1000" and exp 1 into 2, which is 10.
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i >= 0) {
      ++d.digits[i];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exp;
    }
  }
  StripTrailingZeros(d);
}

std::string NonFinite(double value) {
  // Tested first because NaN compares false with zero and would otherwise come out as "INF".
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// ffGeneral with 15 digits: the exponent form when the value needs more than 15 integer
// digits or is below 0.00001.
std::string GeneralText(double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  // 17 digits, then 15 rounded half away from zero: the run-time's two steps.
  Decimal d = ToDecimal(std::fabs(value), 17);
  RoundToDigits(d, 15);
  // Minus zero ends here too, so it shows no sign.
  if (d.IsZero()) return "0";
  std::string out = value < 0 ? "-" : "";
  const char sep = g_decimalSeparator.load(std::memory_order_relaxed);
  const int sciExp = d.exp - 1;
  // 123456789012345 has sciExp 14 and stays plain, while 1e15 gives "1E15". At the small end
  // 0.00001 has sciExp -5 and stays plain, while 0.000001 gives "1E-6".
  if (sciExp >= 15 || sciExp < -5) {
    out += d.digits[0];
    if (d.digits.size() > 1) {
      out += sep;
      out.append(d.digits, 1);
    }
    out += 'E';
    out += std::to_string(sciExp);
    return out;
  }
  if (d.exp <= 0) {
    out += '0';
    out += sep;
    // Puts back the zeros between the point and the first digit: 0.00001 is "1" with exp -4, so
    // four zeros go in.
    out.append(-d.exp, '0');
    out += d.digits;
    return out;
  }
  const int len = static_cast<int>(d.digits.size());
  // A whole number gets back the zeros that were stripped: 1200 is "12" with exp 4, so two are
  // added.
  if (len <= d.exp) {
    out += d.digits;
    out.append(d.exp - len, '0');
  } else {
    out.append(d.digits, 0, d.exp);
    out += sep;
    out.append(d.digits, d.exp);
  }
  return out;
}

// --- FormatFloat -------------------------------------------------------------------------

std::vector<std::string> SplitSections(const std::string& format) {
  // Starts with one section, so index 0 exists even for an empty format.
  std::vector<std::string> sections(1);
  char quote = 0;
  for (char c : format) {
    // Quotes stay in the section text because Analyse and FormatSection look for them again; here
    // they only keep a quoted semicolon from splitting the format.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  return sections;
}

// Counted over a whole section before anything is printed, because the first integer placeholder
// must know how many follow it.
struct Layout {
  int intPlaces = 0;      // '0' and '#' before the decimal point
  // Every place after the first '0' is forced, even a '#': "#,##0" gives 1 and "0##" gives 3.
  int minIntDigits = 0;   // placeholders from the first integer '0' on
  int fracPlaces = 0;     // placeholders after the decimal point
  // A '#' in front of a later '0' is forced as well: "0.0#0#" has fracPlaces 4 and minFracDigits
  // 3.
  int minFracDigits = 0;  // up to and including the last '0' after the point
  bool thousands = false;
  bool scientific = false;
  bool any = false;       // any digit placeholder at all
};

// Needs i to be inside s. An E without a sign after it is ordinary text and is copied as it
// stands.
bool IsExponentAt(const std::string& s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

Layout Analyse(const std::string& section) {
  Layout l;
  bool afterPoint = false;
  bool zeroSeen = false;
  for (size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    if (c == '\'' || c == '"') {
      size_t end = section.find(c, i + 1);
      // Jumps to the closing quote, so placeholders inside quotes are not counted; an unclosed
      // quote runs to the end of the section.
      i = end == std::string::npos ? section.size() : end;
    } else if (c == '0' || c == '#') {
      l.any = true;
      if (afterPoint) {
        ++l.fracPlaces;
        if (c == '0') l.minFracDigits = l.fracPlaces;
      } else {
        ++l.intPlaces;
        if (c == '0') zeroSeen = true;
        if (zeroSeen) ++l.minIntDigits;
      }
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == ',') {
      l.thousands = true;
    } else if (IsExponentAt(section, i)) {
      l.scientific = true;
      // Zeros after the exponent sign give its width and must not be counted as fraction places.
      break;
    }
  }
  return l;
}

// Works in two passes: the value is first rounded and split into intDigits and fracDigits to suit
// the layout, then the pattern is walked again and each placeholder takes its digit. The magnitude
// must be non-negative and finite; the sign comes in through minus.
std::string FormatSection(const std::string& section, const Layout& l, double magnitude, bool minus) {
  // Patterns round the decimal value, so 2.675 (stored as 2.67499999...) shows as 2.68.
  Decimal d = ToDecimal(magnitude);
  std::string intDigits, fracDigits;
  int exponent = 0;
  if (l.scientific) {
    const int n = std::max(1, l.intPlaces);
    // Rounds before the exponent is worked out, so a carry is included. "0.00E+00" keeps 3 digits:
    // 1234.5 becomes "123" with exp 4 and shows as 1.23E+03, while 9996 carries to "1" with exp 5
    // and shows as 1.00E+04.
    RoundToDigits(d, n + l.fracPlaces);
    if (d.IsZero()) {
      intDigits.assign(l.minIntDigits, '0');
    } else {
      exponent = d.exp - n;
      intDigits = d.digits.substr(0, n);
      intDigits.append(n - intDigits.size(), '0');
      if (static_cast<int>(d.digits.size()) > n) fracDigits = d.digits.substr(n);
    }
  } else {
    // Digits before the point plus the fraction places: 2.675 has exp 1, so two places keep 3
    // digits and give "268". For small values the count can be zero or negative, which
    // RoundToDigits handles.
    RoundToDigits(d, d.exp + l.fracPlaces);
    if (!d.IsZero() && d.exp > 0) {
      intDigits = d.digits.substr(0, d.exp);
      intDigits.append(d.exp - intDigits.size(), '0');
    }
    if (!d.IsZero()) {
      for (int i = 0; i < l.fracPlaces; ++i) {
        int idx = d.exp + i;
        // Places outside the stored digits are zeros: 0.05 is "5" with exp -1, so the first place
        // looks at index -1 and gives '0', and the second gives '5'.
        fracDigits += (idx >= 0 && idx < static_cast<int>(d.digits.size())) ? d.digits[idx] : '0';
      }
    }
  }
  if (static_cast<int>(intDigits.size()) < l.minIntDigits)
    intDigits.insert(0, l.minIntDigits - intDigits.size(), '0');
  // Pads to the full number of places first, then drops zeros down to the forced ones: 1.5 under
  // "0.0##" goes to "500" and back to "5".
  fracDigits.resize(l.fracPlaces, '0');
  while (static_cast<int>(fracDigits.size()) > l.minFracDigits && fracDigits.back() == '0') fracDigits.pop_back();

  const char sep = g_decimalSeparator.load(std::memory_order_relaxed);
  const char thousandSep = g_thousandSeparator.load(std::memory_order_relaxed);
  const int len = static_cast<int>(intDigits.size());
  std::string out = minus ? "-" : "";
  auto emitIntDigit = [&](int index) {
    out += intDigits[index];
    // Groups are counted from the right: in 1234567 the separator follows index 0 (6 digits left)
    // and index 3 (3 left), giving 1,234,567.
    int fromRight = len - 1 - index;
    if (l.thousands && fromRight > 0 && fromRight % 3 == 0) out += thousandSep;
  };
  int intPlace = 0, fracPlace = 0;
  bool afterPoint = false;
  for (size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    if (c == '\'' || c == '"') {
      size_t end = section.find(c, i + 1);
      if (end == std::string::npos) end = section.size();
      out.append(section, i + 1, end - i - 1);
      i = end;
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        if (fracPlace < static_cast<int>(fracDigits.size())) out += fracDigits[fracPlace];
        ++fracPlace;
      } else {
        // The first placeholder takes every digit the pattern has no room for.
        int index = len - (l.intPlaces - intPlace);
        if (intPlace == 0)
          for (int k = 0; k < index; ++k) emitIntDigit(k);
        // A negative index is a place the number does not reach, so it prints nothing. Under
        // "#,##0" the value 5 gives indexes -3 to 0 and prints only at the last, while 1234567
        // starts at index 3 after the loop has written 0 to 2.
        if (index >= 0) emitIntDigit(index);
        ++intPlace;
      }
    } else if (c == '.') {
      if (!afterPoint) {
        // A pattern such as ".00" has no integer placeholder to carry the digits, so they are
        // written ahead of the point: 12.5 gives "12.50".
        if (l.intPlaces == 0)
          for (int k = 0; k < len; ++k) emitIntDigit(k);
        // With every optional place dropped the point goes too: 3 under "0.##" is "3".
        if (!fracDigits.empty()) out += sep;
        afterPoint = true;
      }
    } else if (c == ',') {
      // grouping only, placed by the digits
    } else if (IsExponentAt(section, i)) {
      out += c;
      const bool plus = section[i + 1] == '+';
      i += 2;
      int width = 0;
      while (i < section.size() && section[i] == '0') {
        ++width;
        ++i;
      }
      // The loop stopped one past the last zero, and the outer loop will step forward again.
      --i;
      // "E+" shows either sign, "E-" only a minus.
      if (exponent < 0) out += '-';
      else if (plus) out += '+';
      std::string e = std::to_string(std::abs(exponent));
      // The zeros in the pattern set a minimum width, at most 4; a longer exponent is not cut.
      if (static_cast<int>(e.size()) < std::min(width, 4)) e.insert(0, std::min(width, 4) - e.size(), '0');
      out += e;
      afterPoint = true;  // placeholders past the exponent are not digits of the mantissa
      fracPlace = l.fracPlaces;
    } else {
      out += c;
    }
  }
  return out;
}

// --- Parsing -------------------------------------------------------------------------------

std::optional<int32_t> ParseInt(const std::string& text) {
  // Accepts leading blanks, one sign and a "$", "x" or "0x" prefix. The rest must be digits to the
  // very end, so a trailing blank gives nullopt.
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix without digits is not a number, nor is an empty text.
  if (i >= n) return std::nullopt;
  if (hex) {
    // Up to 32 bits; "$FFFFFFFF" is -1 as the run-time has it.
    uint32_t v = 0;
    for (; i < n; ++i) {
      char c = text[i];
      uint32_t digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return std::nullopt;
      // Tested before the shift, which would push a used top digit out of the 32 bits; leading
      // zeros are free, whatever their number.
      if (v > 0x0FFFFFFFu) return std::nullopt;
      v = (v << 4) | digit;
    }
    // Unsigned negation wraps, so "-$1" becomes $FFFFFFFF and is returned as -1.
    if (negative) v = 0u - v;
    return static_cast<int32_t>(v);
  }
  int64_t v = 0;
  for (; i < n; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // One more than the int32_t maximum is let through, because the sign is applied later and
    // -2147483648 is valid. Stopping here also keeps v from overflowing on long input.
    if (v > 2147483648LL) return std::nullopt;
  }
  if (negative) v = -v;
  // Turns down 2147483648 without a minus sign.
  if (v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(v);
}

// The whole text between outer blanks must be one number. Only the current decimal separator is
// recognised, and grouping characters are refused.
std::optional<double> ParseFloat(const std::string& text, bool* tooLarge = nullptr) {
  const char sep = g_decimalSeparator.load(std::memory_order_relaxed);
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  // Rebuilt in the one form from_chars reads: [-]digits[.digits][e[-]digits].
  std::string canon;
  size_t i = b;
  if (i < e && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') canon += '-';
    ++i;
  }
  size_t mantissaDigits = 0;
  while (i < e && text[i] >= '0' && text[i] <= '9') canon += text[i++], ++mantissaDigits;
  if (i < e && text[i] == sep) {
    canon += '.';
    ++i;
    while (i < e && text[i] >= '0' && text[i] <= '9') canon += text[i++], ++mantissaDigits;
  }
  // Digits on either side of the point are enough: ".5" and "5." pass, a lone point does not.
  if (mantissaDigits == 0) return std::nullopt;
  if (i < e && (text[i] == 'e' || text[i] == 'E')) {
    canon += 'e';
    ++i;
    if (i < e && (text[i] == '+' || text[i] == '-')) {
      if (text[i] == '-') canon += '-';
      ++i;
    }
    size_t expDigits = 0;
    while (i < e && text[i] >= '0' && text[i] <= '9') canon += text[i++], ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != e) return std::nullopt;
  double value = 0;
  auto res = std::from_chars(canon.data(), canon.data() + canon.size(), value);
  if (res.ptr != canon.data() + canon.size()) return std::nullopt;
  if (res.ec == std::errc::result_out_of_range) {
    // Too small to hold is zero, too large is an error: the order of magnitude tells which.
    size_t expPos = canon.find('e');
    int64_t order = 0;
    if (expPos != std::string::npos) {
      int exp10 = 0;
      auto er = std::from_chars(canon.data() + expPos + 1, canon.data() + canon.size(), exp10);
      // An exponent too long even for an int is replaced by a large number of the same sign.
      order = er.ec == std::errc() ? exp10 : (canon[expPos + 1] == '-' ? -1000000 : 1000000);
    }
    std::string_view mantissa(canon.data(), expPos == std::string::npos ? canon.size() : expPos);
    size_t point = mantissa.find('.');
    if (point == std::string_view::npos) point = mantissa.size();
    size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return canon[0] == '-' ? -0.0 : 0.0;
    // Adds the place of the first nonzero digit to the exponent: "123e400" gives 3 + 400 = 403,
    // too large, and "0.001e-400" gives -3 - 400 = -403, which becomes zero.
    order += first < point ? static_cast<int64_t>(point - first) : -static_cast<int64_t>(first - point);
    if (order > 0) {
      // Only ever set to true and not cleared on other paths, so the caller has to start it as
      // false.
      if (tooLarge != nullptr) *tooLarge = true;
      return std::nullopt;
    }
    return canon[0] == '-' ? -0.0 : 0.0;
  }
  if (res.ec != std::errc()) return std::nullopt;
  return value;
}

std::string Hex(uint64_t v, int digits) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string s(buf, res.ptr);
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  // digits is a minimum: 255 with 4 gives "00FF", and a longer value is kept whole.
  if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
  return s;
}

// --- Date and time -------------------------------------------------------------------------

constexpr int64_t kMsPerDay = 86400000;

struct Stamp {
  int64_t days;  // days since 1899-12-30
  int64_t ms;    // milliseconds of the day
};

// Rounded to the millisecond as the run-time does, so 23:59:59.9999 rolls to the next day.
Stamp ToStamp(double dateTime) {
  double d = dateTime * kMsPerDay;
  // Half is added away from zero, so that cutting the fraction off rounds negative values like
  // positive ones.
  d = d < 0 ? d - 0.5 : d + 0.5;
  int64_t total = static_cast<int64_t>(std::trunc(d));
  // The time part counts forward even before day zero, so it is taken from the magnitude: -1.25
  // gives day -1 and 21600000 ms, which is 06:00.
  return {total / kMsPerDay, (total < 0 ? -total : total) % kMsPerDay};
}

std::string TwoDigits(int64_t v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

// Expects the milliseconds of one day, so hours stay within 0 to 23; a part of a second is cut
// off.
std::string TimeText(int64_t ms) {
  int64_t s = ms / 1000;
  return TwoDigits(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60);
}

std::string DateText(int64_t daysSince1899) {
  // Civil date from a day count (proleptic Gregorian), counted from 0000-03-01.
  int64_t z = daysSince1899 - 25569 + 719468;
  // Rounds down for negative z as well, which keeps the day within the 400-year era between 0 and
  // 146096. Day 0 gives z 693899, era 4 and doe 109511.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365: 109511 gives year 299 of the era, and 304 is
  // left as the day of the year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years start in March, so the leap day falls at the end and month lengths follow one formula:
  // day 304 gives mp 9, which is December 30.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March year before, so they get one more: era 4 and year 299
  // give 1899 for December.
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  std::string y = std::to_string(year);
  if (y.size() < 4) y.insert(0, 4 - y.size(), '0');
  return y + "-" + TwoDigits(month) + "-" + TwoDigits(day);
}

}  // namespace

char DecimalSeparator() { return g_decimalSeparator.load(); }
void SetDecimalSeparator(char separator) { g_decimalSeparator.store(separator); }
char ThousandSeparator() { return g_thousandSeparator.load(); }
void SetThousandSeparator(char separator) { g_thousandSeparator.store(separator); }

std::string FloatToStr(double value) { return GeneralText(value); }

std::string FormatFloat(const std::string& format, double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  std::vector<std::string> sections = SplitSections(format);
  size_t chosen = 0;
  bool minus = false;
  if (value < 0) {
    // A negative section of its own prints the magnitude without an added minus, since the pattern
    // supplies its own marking; without one the first section is used and gets the minus.
    if (sections.size() > 1 && !sections[1].empty()) chosen = 1;
    else minus = true;
  } else if (value == 0) {
    if (sections.size() > 2 && !sections[2].empty()) chosen = 2;
  }
  const std::string& section = sections[chosen];
  if (section.empty()) return GeneralText(value);
  Layout layout = Analyse(section);
  if (!layout.any) return (minus ? "-" : "") + section;  // a section of literal text only
  // Values too large for a fixed pattern fall back to the general form.
  if (!layout.scientific && std::fabs(value) >= 1e17) return GeneralText(value);
  return FormatSection(section, layout, std::fabs(value), minus);
}

std::optional<int32_t> TryStrToInt(const std::string& text) { return ParseInt(text); }

int32_t StrToInt(const std::string& text) {
  if (auto v = ParseInt(text)) return *v;
  throw ConvertError("'" + text + "' is not a valid integer value");
}

int32_t StrToIntDef(const std::string& text, int32_t fallback) { return ParseInt(text).value_or(fallback); }

std::optional<double> TryStrToFloat(const std::string& text, bool* tooLarge) { return ParseFloat(text, tooLarge); }

// Text that is malformed and a value too large for a double throw the same error; TryStrToFloat
// can tell them apart.
double StrToFloat(const std::string& text) {
  if (auto v = ParseFloat(text)) return *v;
  throw ConvertError("'" + text + "' is not a valid floating point value");
}

std::string IntToHex(int64_t value, int digits) { return Hex(static_cast<uint64_t>(value), digits); }
// Goes through uint32_t so that -1 gives eight F digits; widening it with its sign would give
// sixteen.
std::string IntToHex(int32_t value, int digits) { return Hex(static_cast<uint32_t>(value), digits); }
std::string IntToHex(uint32_t value, int digits) { return Hex(value, digits); }
std::string IntToHex(uint64_t value, int digits) { return Hex(value, digits); }

std::string TimeToStr(double dateTime) {
  if (!std::isfinite(dateTime)) return "";
  return TimeText(ToStamp(dateTime).ms);
}

std::string DateTimeToStr(double dateTime) {
  if (!std::isfinite(dateTime)) return "";
  Stamp s = ToStamp(dateTime);
  std::string out = DateText(s.days);
  // Exactly midnight shows the date alone.
  if (s.ms != 0) out += " " + TimeText(s.ms);
  return out;
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  time_t t = ts.tv_sec;
  localtime_r(&t, &local);
  // Days from 1899-12-30 to the local civil date.
  int64_t y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
  // The reverse of the steps in DateText: January and February count as months 10 and 11 of the
  // year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t daysSinceEpoch = era * 146097 + doe - 719468;
  // The broken-down time holds whole seconds only, so the fraction comes from the same clock
  // reading.
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec / 1e9;
  // The time of day is the fraction of the day: noon is 43200 / 86400 = 0.5.
  return static_cast<double>(daysSinceEpoch + 25569) + seconds / 86400.0;
}

}  // namespace platform
