// The recorder's services: bit-exact value conversions, decimal separators, and the
// description and data files read back by an independent reader (Python's struct and configparser).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "device/tzmabstractacq20.h"
#include "platform/dialog_service.h"
#include "platform/runtime_text.h"

namespace {

namespace fs = std::filesystem;

// Checks the recorder's static helpers: doubles carried as 64-bit patterns, repair of decimal
// separators, text to number, and the writing of a recording as a .zci description and a .zcd data
// file. The fixture builds two channels and rows of bit patterns, and a Python script reads the
// files back without using any recorder code. The decimal separator is shared state that a test
// changes and then sets back to '.'. ScriptedDialogs collects the message shown when a file cannot
// be created.
TEST(Recorder, ConversionsKeepEveryBit) {
  EXPECT_EQ(TZMAbstractAcq20::ConvertDoubleTo__INT64(1.0), 0x3FF0000000000000ull);
  EXPECT_EQ(TZMAbstractAcq20::Convert__INT64ToDouble(0x3FF0000000000000ull), 1.0);
  // Negative zero, a quiet NaN with payload 0x123 and a signalling NaN. Comparing doubles would
  // not do here, as -0.0 equals 0.0 and a NaN does not equal itself, so the bits are compared.
  for (uint64_t bits : {0x8000000000000000ull, 0x7FF8000000000123ull, 0xFFF0000000000001ull}) {
    EXPECT_EQ(TZMAbstractAcq20::ConvertDoubleTo__INT64(TZMAbstractAcq20::Convert__INT64ToDouble(bits)), bits);
  }
}

TEST(Recorder, DecimalSeparators) {
  struct Case {
    char separator;
    const char* in;
    const char* out;
  } cases[] = {
      {',', "1.5", "1,5"}, {',', "1,5", "1,5"}, {',', "1.5,2", "1.5,2"},
      {'.', "1,5", "1.5"}, {'.', "1,5,2", "1.5,2"},
  };
  for (const auto& c : cases) {
    platform::SetDecimalSeparator(c.separator);
    std::string text = c.in;
    // Text that already holds the wanted separator stays as it is ("1.5,2" with ','). Otherwise
    // only the first wrong one is replaced: with '.', "1,5,2" becomes "1.5,2".
    TZMAbstractAcq20::CheckDecimalSeparator(&text);
    EXPECT_EQ(text, c.out) << c.in;
  }
  platform::SetDecimalSeparator(',');
  double value = 7;
  // The text has a point while the separator is ',', so it has to be converted before it can be
  // parsed.
  EXPECT_TRUE(TZMAbstractAcq20::ConvertAnsiStringToDouble("2.5", &value));
  EXPECT_EQ(value, 2.5);
  EXPECT_FALSE(TZMAbstractAcq20::ConvertAnsiStringToDouble("abc", &value));
  EXPECT_EQ(value, 0.0);
  value = 7;
  EXPECT_FALSE(TZMAbstractAcq20::ConvertAnsiStringToDouble("", &value));
  // Empty text leaves the value alone, while unreadable text sets it to 0. Starting from 7 tells
  // the two apart; a caller has to look at the result, not at the value.
  EXPECT_EQ(value, 7.0);
  platform::SetDecimalSeparator('.');
}

class RecorderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs that happen at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("orvex-rec-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    for (int i = 0; i < 2; ++i) {
      auto* channel = new TZMAcquisitor20ChannelsInfo();
      channel->SetName("Zone " + std::to_string(i + 1));
      channel->SetUnits("°C");
      // Channel 0 gets 0x0000FF and channel 1 gets 0x00FF00, which the script expects as decimal
      // 65280.
      channel->SetColor(0x0000FF << (8 * i));
      channels_.PushBack(channel);
    }
  }
  void TearDown() override {
    // The lists hold plain pointers, so the objects made in SetUp and AddRow are deleted here.
    for (int i = 0; i < channels_.Count(); ++i) delete channels_.Get(i);
    for (int i = 0; i < rows_.Count(); ++i) delete rows_.Get(i);
    fs::remove_all(dir_);
  }
  void AddRow(std::initializer_list<double> values) {
    auto* row = new Zelmar::List<uint64_t>();
    for (double v : values) row->PushBack(TZMAbstractAcq20::ConvertDoubleTo__INT64(v));
    rows_.PushBack(row);
  }
  fs::path dir_;
  Zelmar::List<TZMAcquisitor20ChannelsInfo*> channels_;
  Zelmar::List<Zelmar::List<uint64_t>*> rows_;
};

TEST_F(RecorderFiles, WrittenFilesReadBackIndependently) {
  AddRow({20.5, -3.25});
  AddRow({21.0});  // short: the missing record is zero
  AddRow({22.75, 1e10});
  // The upper-case extension is replaced, not kept: the files end in .zci and .zcd.
  std::string base = (dir_ / "run.ZCI").string();
  ASSERT_TRUE(TZMAbstractAcq20::WriteDataImmediately(&rows_, &channels_, base));
  ASSERT_TRUE(fs::exists(dir_ / "run.zci"));
  ASSERT_TRUE(fs::exists(dir_ / "run.zcd"));
  // 3 rows of 2 channels at 8 bytes each. The short row is filled up and takes 16 bytes like the
  // others.
  EXPECT_EQ(fs::file_size(dir_ / "run.zcd"), 48u);

  std::string script = (dir_ / "check.py").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python is started.
  std::ofstream(script) << R"(import configparser, struct, sys
d = sys.argv[1]
ini = configparser.ConfigParser(interpolation=None)
ini.optionxform = str
ini.read(d + '/run.zci', encoding='utf-8')
info = ini['File Info']
assert info['ChannelsNo'] == '2', info['ChannelsNo']
assert info['LastMeasureIndex'] == '3'
assert info['AcquisitionFrequency'] == '1000'
assert ini['Channel1']['Name'] == 'Zone 2'
assert ini['Channel0']['Units'] == '\u00b0C'
assert ini['Channel1']['Color'] == str(0xFF00)
data = open(d + '/run.zcd', 'rb').read()
values = struct.unpack('<6d', data)
assert values == (20.5, -3.25, 21.0, 0.0, 22.75, 1e10), values
print('ok')
)";
  std::string command = "/usr/bin/python3 " + script + " " + dir_.string();
  // A failed assert makes Python exit with a non-zero status, which ends up here.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(RecorderFiles, RefusalsAndFailures) {
  platform::ScriptedDialogs dialogs;
  AddRow({1.0, 2.0});
  EXPECT_FALSE(TZMAbstractAcq20::WriteDataImmediately(&rows_, &channels_, "abcd"));
  EXPECT_FALSE(TZMAbstractAcq20::WriteDataImmediately(nullptr, &channels_, (dir_ / "x").string()));
  Zelmar::List<TZMAcquisitor20ChannelsInfo*> none;
  EXPECT_FALSE(TZMAbstractAcq20::WriteDataImmediately(&rows_, &none, (dir_ / "x").string()));
  // The refused arguments above return false without a message; only the failure to create a file
  // shows one.
  EXPECT_TRUE(dialogs.Shown().empty());

  // A folder that does not exist: nothing can be created.
  EXPECT_FALSE(TZMAbstractAcq20::WriteDataImmediately(&rows_, &channels_, (dir_ / "missing" / "x").string()));
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, "File create error.");
  EXPECT_EQ(dialogs.Shown()[0].caption, "Information");

  // A mixed-case extension gets both extensions appended.
  EXPECT_TRUE(TZMAbstractAcq20::WriteDataImmediately(&rows_, &channels_, (dir_ / "m.Zci").string()));
  EXPECT_TRUE(fs::exists(dir_ / "m.Zci.zci"));
  EXPECT_TRUE(fs::exists(dir_ / "m.Zci.zcd"));
}

}  // namespace
