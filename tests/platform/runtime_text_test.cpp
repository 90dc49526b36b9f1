// The run-time text functions against Free Pascal's SysUtils, which follows the same rules.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/runtime_text.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::string Bits(double v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
  return buf;
}

struct Case {
  std::string request;  // what the reference program reads
  std::string ours;     // our answer in the same form
};

std::string OrErr(auto f) {
  try {
    return f();
  } catch (const ConvertError&) {
    return "ERR";
  }
}

// The shortest text that reads back as v: the decimal value the rounding rules work on.
std::string Shortest(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

Case Fmt(const std::string& format, double v) {
  return {"fmt\t" + format + "\t" + Shortest(v), FormatFloat(format, v)};
}
Case Str(double v) { return {"str\t" + Bits(v), FloatToStr(v)}; }
Case Int(const std::string& t) {
  return {"int\t" + t, OrErr([&] { return std::to_string(StrToInt(t)); })};
}
Case Flt(const std::string& t) {
  return {"flt\t" + t, OrErr([&] { return Bits(StrToFloat(t)); })};
}
Case Hex(int64_t v, int d) { return {"hex\t" + std::to_string(v) + "\t" + std::to_string(d), IntToHex(v, d)}; }
Case Time(double v) { return {"time\t" + Bits(v), TimeToStr(v)}; }
Case DateTime(double v) { return {"datetime\t" + Bits(v), DateTimeToStr(v)}; }
Case Separators(char dec, char thousand) {
  SetDecimalSeparator(dec);
  SetThousandSeparator(thousand);
  return {std::string("sep\t") + dec + "\t" + thousand, "ok"};
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class RuntimeText : public ::testing::Test {
 protected:
  void TearDown() override {
    SetDecimalSeparator('.');
    SetThousandSeparator(',');
  }
};

TEST_F(RuntimeText, MatchesFreePascalSysUtils) {
  if (std::system("command -v fpc >/dev/null 2>&1") != 0) GTEST_SKIP() << "fpc is not installed";
  const fs::path dir = fs::temp_directory_path() / ("orvex_rtl_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(ORVEX_SOURCE_DIR) / "tests/platform/runtime_text_reference.pas", dir / "reference.pas",
                fs::copy_options::overwrite_existing);
  const std::string build = Shell("cd '" + dir.string() + "' && fpc -v0 reference.pas 2>&1 && echo BUILT");
  ASSERT_NE(build.find("BUILT"), std::string::npos) << build;

  const double inf = std::numeric_limits<double>::infinity();
  (void)inf;
  std::vector<Case> cases = {
      // Rounding ties work on the decimal value, half away from zero.
      Fmt("0.00", 2.675), Fmt("0.00", 0.125), Fmt("0", 2.5), Fmt("0", -2.5), Fmt("0", 0.5), Fmt("0", -0.5),
      Fmt("0.000", 1.0005), Fmt("0.000", 2.0005), Fmt("0.00", -0.001), Fmt("0.0", -0.0), Fmt("0.00", 0),
      Fmt("0.00", 1e-20), Fmt("0.000", 123.4567), Fmt("0.0", 99.96), Fmt("0.00", 12345.678),
      // Optional digits, grouping, literals and sections.
      Fmt("#.##", 0.5), Fmt("#", 0), Fmt("0.##", 1), Fmt("0.", 1), Fmt("0.0#", 1.25), Fmt("0.0#", 1.2),
      Fmt("#0.0#", 0.05), Fmt(".00", 0.5), Fmt("#.00", 0.5), Fmt("0#.0", 3), Fmt("##0.0", 1234.5),
      Fmt("#,##0", 1234567), Fmt("#,##0.00", -1234.5), Fmt("0,000", 12), Fmt("#,#", 0), Fmt("0.0,", 1234),
      Fmt("00-00", 1234), Fmt("x0x0x", 123), Fmt("0.0x0", 1.25), Fmt("0.0'x'0", 1.25), Fmt("\"x\"0", -5),
      Fmt("'a;b'0", 3), Fmt("0 %", 5), Fmt("-0.0", 5), Fmt("0.0-", 5),
      Fmt("0.0;(0.0);zero", 0.001), Fmt("0.0;(0.0);zero", -5), Fmt("0.0;(0.0);zero", 0), Fmt("0.0;(0.0)", 0),
      Fmt("0.00;-0.00", -1.5), Fmt("0;-0;zero", -0.4), Fmt("0.00E+0;0", -5), Fmt("", 1.5), Fmt("", 1e20),
      Fmt("0.00", 1e16), Fmt("0.00", 1e17), Fmt("0", 123456789012345678.0), Fmt("0.00", 123456789012345.6),
      // Exponent patterns.
      Fmt("0.00E+00", 12345.678), Fmt("00.00E+00", 12345.678), Fmt("#.##E+00", 12345.678),
      Fmt("0.00E-00", 0.000123), Fmt("0.00E+00", 0.000123), Fmt("0.00E+0", 1e100), Fmt("0.00E+00", 0),
      Fmt("0.00e+00", 5), Fmt("0.00E", 5), Fmt("0.00E+00", -1.5e-7), Fmt("0.00E+00", 9.999e9),
      Fmt("0E+00", 123), Fmt("0.00E+000", 1.5e200), Fmt("0.00E+0000", 1.5e-5),
      // FloatToStr: 15 digits, exponent from 1E15 up and below 0.00001.
      Str(1e20), Str(1.5e-7), Str(1e-5), Str(1e-6), Str(1e15), Str(1e14), Str(-0.0), Str(0.1), Str(0.1 + 0.2),
      Str(1.0 / 3), Str(-123.456), Str(1e-300), Str(5e-324), Str(1.7976931348623157e308),
      Str(999999999999999.5), Str(99999999999999.95), Str(0.000099999999999999999), Str(123456789012345678.0),
      Str(2.5), Str(-1e100), Str(7.294779845144805e+47), Str(6.888961590732985e-223), Str(-736742.8226193405),
      // StrToInt: blanks, signs, hexadecimal, the 32-bit range.
      Int("12"), Int(" 12"), Int("12 "), Int("\t12"), Int("-12"), Int("+12"), Int("$1F"), Int("-$1F"), Int("$ff"),
      Int("0x1F"), Int("0X1F"), Int("x1F"), Int("X1F"), Int("0x"), Int("$"), Int("2147483647"),
      Int("-2147483648"), Int("$FFFFFFFF"), Int("0xFFFFFFFF"), Int("$7FFFFFFF"), Int(""), Int("  "),
      Int("1 2"), Int("012"), Int("- 1"), Int("+-1"), Int("1e3"), Int("1.0"), Int("#12"), Int("0x-1"), Int("$-1"),
      Int("00000000000000000000000000000042"),
      // StrToFloat with the '.' separator.
      Flt("1.5"), Flt(" 1.5"), Flt("1.5 "), Flt("1,5"), Flt("1e3"), Flt("1E+3"), Flt("1.e3"), Flt(".5"), Flt("5."),
      Flt("-.5"), Flt("+1.5"), Flt("0x10"), Flt("$10"), Flt(""), Flt("  "), Flt("1.5.2"), Flt("1e"), Flt("1,000"),
      Flt("--1"), Flt("2.675"), Flt("0.1"), Flt("1e-400"), Flt("-0"), Flt("123456789012345678901234567890"),
      Flt("2.2250738585072014e-308"),
      Hex(255, 0), Hex(255, 4), Hex(-1, 0), Hex(-1, 20), Hex(0, 0), Hex(0x123456789, 0), Hex(10, -1),
      // Times are rounded to the millisecond, then truncated to the second.
      Time(45356.37989), DateTime(45356.37989), Time(0), DateTime(0), DateTime(45356.0), Time(-1.25),
      DateTime(-1.25), Time(45356.999999999), DateTime(45356.999999999), DateTime(2958465.5), DateTime(-693593),
      // A ',' decimal separator and '.' grouping.
      Separators(',', '.'), Fmt("0.00", 2.5), Fmt("#,##0.00", 1234.5), Fmt("0.00E+00", 12345.678), Str(2.5),
      Str(1.5e-7), Flt("2,5"), Flt("2.5"), Flt("1,5e3"), Separators('.', ','),
  };

  std::string input;
  for (const Case& c : cases) input += c.request + "\n";
  std::ofstream(dir / "requests.txt") << input;
  std::istringstream answers(Shell("'" + (dir / "reference").string() + "' < '" + (dir / "requests.txt").string() + "'"));
  std::string reference;
  for (const Case& c : cases) {
    ASSERT_TRUE(std::getline(answers, reference)) << "no answer for " << c.request;
    EXPECT_EQ(c.ours, reference) << "request: " << c.request;
  }
  fs::remove_all(dir);
}

// Where the Windows run-time and Free Pascal part ways, we keep the Windows rules.
TEST_F(RuntimeText, KeepsWindowsRulesWhereFreePascalDiffers) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FloatToStr(std::nan("")), "NAN");
  EXPECT_EQ(FloatToStr(inf), "INF");
  EXPECT_EQ(FloatToStr(-inf), "-INF");
  EXPECT_EQ(FormatFloat("0.00", std::nan("")), "NAN");
  EXPECT_EQ(FormatFloat("0.00E+00", -inf), "-INF");
  // Optional digits of a value that rounds to zero are left out, as for zero itself.
  EXPECT_EQ(FormatFloat("0.0#", 0.0001), "0.0");
  EXPECT_EQ(FormatFloat("0.0#", 0), "0.0");
  EXPECT_EQ(FormatFloat("#.###", 0.0001), "");
  // An empty negative section uses the positive one.
  EXPECT_EQ(FormatFloat("0.0;;zero", -5), "-5.0");
  // Out of the 32-bit range is an error, not a wrapped value.
  for (const char* t : {"2147483648", "-2147483649", "$100000000", "99999999999"})
    EXPECT_FALSE(TryStrToInt(t).has_value()) << t;
  // Octal and binary prefixes are not the Windows run-time's.
  EXPECT_FALSE(TryStrToInt("&17").has_value());
  EXPECT_FALSE(TryStrToInt("%101").has_value());
  EXPECT_EQ(StrToIntDef("oops", -7), -7);
  // No infinities, NaNs, half-written exponents or overflowing values.
  for (const char* t : {"inf", "nan", "Inf", "NaN", "1e+", "1.7976931348623157e309", "1e99999999999"})
    EXPECT_FALSE(TryStrToFloat(t).has_value()) << t;
  EXPECT_EQ(StrToFloat("4.9e-324"), 4.9e-324);
  EXPECT_FALSE(TryStrToFloat(".").has_value());
  EXPECT_FALSE(TryStrToFloat("e5").has_value());
  EXPECT_THROW(StrToFloat("x"), ConvertError);
  // Negative 32-bit values show their 32-bit two's complement.
  EXPECT_EQ(IntToHex(int32_t{-1}, 0), "FFFFFFFF");
  EXPECT_EQ(IntToHex(uint32_t{0xABCu}, 6), "000ABC");
}

TEST_F(RuntimeText, IgnoresTheCLocale) {
  // Qt sets LC_NUMERIC from the environment; a ',' locale must change nothing.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "C.UTF-8")) GTEST_SKIP();
  EXPECT_EQ(FormatFloat("0.00", 2.675), "2.68");
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(StrToFloat("1.5"), 1.5);
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
