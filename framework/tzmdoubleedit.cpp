#include "framework/tzmdoubleedit.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/runtime_text.h"

// The power of ten of the first significant digit of an unsigned decimal number text.
static int64_t DecimalMagnitude(const std::string& number) {
  const size_t e = number.find_first_of("eE");
  const std::string mantissa = number.substr(0, e);
  int64_t exponent = 0;
  if (e != std::string::npos) {
    const char* first = number.data() + e + 1;
    if (*first == '+') ++first;
    if (std::from_chars(first, number.data() + number.size(), exponent).ec == std::errc::result_out_of_range)
      exponent = *first == '-' ? INT32_MIN : INT32_MAX;
  }
  const size_t point = mantissa.find('.');
  const size_t intDigits = point == std::string::npos ? mantissa.size() : point;
  const size_t firstSignificant = mantissa.find_first_of("123456789");
  if (firstSignificant == std::string::npos) return -1;
  const int64_t position = firstSignificant < intDigits ? static_cast<int64_t>(intDigits - firstSignificant - 1)
                                                        : -static_cast<int64_t>(firstSignificant - intDigits);
  return position + exponent;
}

TZMDoubleEdit::TZMDoubleEdit(QWidget* parent) : TZMCustomEdit(parent) { SetMask("0.0"); }

void TZMDoubleEdit::SetValue(double v) {
  value_ = v;
  SetValueStr(platform::FloatToStr(v));
}

double TZMDoubleEdit::TryCastToDouble(const AnsiString& input, bool* ok) const {
  AnsiString text = input;
  if (platform::DecimalSeparator() == ',') {
    if (auto comma = text.find(','); comma != AnsiString::npos) text[comma] = '.';
  }
  if (ok) *ok = true;
  // The longest leading decimal number, as strtod reads one, without the C locale.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++expDigits;
    if (expDigits > 0) end = j;
  }
  std::string number = text.substr(start, end - start);
  bool negative = false;
  if (number[0] == '+' || number[0] == '-') {
    negative = number[0] == '-';
    number.erase(0, 1);
  }
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large reads as infinity (then clamped), too small as 0, as strtod does.
    value = DecimalMagnitude(number) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  (void)ptr;
  return negative ? -value : value;
}

// The whole text as a number by the run-time's rules. Where "," is the decimal separator a "." reads
// as one too, as the conversion of an entry reads both. tooLarge: a number too large for a double.
static std::optional<double> ReadWhole(const AnsiString& text, bool* tooLarge = nullptr) {
  if (std::optional<double> v = platform::TryStrToFloat(text, tooLarge)) return v;
  const size_t point = text.find('.');
  if (platform::DecimalSeparator() != ',' || point == AnsiString::npos) return std::nullopt;
  AnsiString local = text;
  local[point] = ',';
  return platform::TryStrToFloat(local, tooLarge);
}

bool TZMDoubleEdit::CorrectValue(const AnsiString& text) {
  bool ok = false;
  // A checked entry has been read by the run-time's rules already: the same rules give its value.
  const std::optional<double> checked = OnRefuse ? ReadWhole(text) : std::nullopt;
  const double v = checked ? *checked : TryCastToDouble(text, &ok);
  if (checked) ok = true;
  if (ok) value_ = HeldWithin(v, minimum_, maximum_);
  return ok;
}

bool TZMDoubleEdit::IsAcceptable(const AnsiString& text) const {
  bool tooLarge = false;  // a number too large for a double is a number all the same: it is clamped
  return ReadWhole(text, &tooLarge).has_value() || tooLarge;
}

AnsiString TZMDoubleEdit::MaskConvertion(const AnsiString&) {
  AnsiString s = platform::FormatFloat(GetMask(), value_);
  // A value too small for the mask is shown in exponent form rather than as the bare mask.
  if (value_ != 0.0 && s == GetMask()) s = platform::FormatFloat("0.00E+00", value_);
  return s;
}
