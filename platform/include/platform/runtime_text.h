#pragma once
// Number and time texts with the Windows run-time's rules, independent of the C locale.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/api.h"

namespace platform {

// Raised by the converting functions on unreadable text (the run-time's EConvertError).
class PLATFORM_API ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The process-wide decimal separator used by FormatFloat, FloatToStr and StrToFloat ('.' by default).
PLATFORM_API char DecimalSeparator();
PLATFORM_API void SetDecimalSeparator(char separator);
// The thousands separator used by FormatFloat's ',' ("," by default).
PLATFORM_API char ThousandSeparator();
PLATFORM_API void SetThousandSeparator(char separator);

PLATFORM_API std::string FormatFloat(const std::string& format, double value);
PLATFORM_API std::string FloatToStr(double value);
PLATFORM_API int32_t StrToInt(const std::string& text);  // throws ConvertError
PLATFORM_API int32_t StrToIntDef(const std::string& text, int32_t fallback);
PLATFORM_API std::optional<int32_t> TryStrToInt(const std::string& text);
PLATFORM_API double StrToFloat(const std::string& text);  // throws ConvertError
// tooLarge, when given, is set for a number too large for a double (no value is given then).
PLATFORM_API std::optional<double> TryStrToFloat(const std::string& text, bool* tooLarge = nullptr);
// Upper-case digits, at least `digits` of them; a negative value shows its two's complement in
// the width of its type (IntToHex(-1, 0) is "FFFFFFFF" for an int32_t).
PLATFORM_API std::string IntToHex(int64_t value, int digits);
PLATFORM_API std::string IntToHex(int32_t value, int digits);
PLATFORM_API std::string IntToHex(uint32_t value, int digits);
PLATFORM_API std::string IntToHex(uint64_t value, int digits);
// TDateTime: days since 1899-12-30, fraction of the day as time. Texts are "hh:nn:ss" and
// "yyyy-mm-dd hh:nn:ss" (the time left out at midnight), rounded to the millisecond first.
PLATFORM_API std::string TimeToStr(double dateTime);
PLATFORM_API std::string DateTimeToStr(double dateTime);
PLATFORM_API double Now();  // local time

}  // namespace platform
