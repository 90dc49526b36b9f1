/*
 * Checks the recorder that writes measured values to a semicolon-separated text file. Each test
 * calls Start with a path and column names, writes lines, calls Stop and compares the raw bytes
 * read back. The time at the start of a line varies, so comparisons begin at its first semicolon.
 * One test writes from a second thread while the recording is stopped and started again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "device_panel_test_support.h"
#include "panels/tzmpanelrecorder.h"
#include "platform/runtime_text.h"

namespace {

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("device_panel_rec_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "run.csv").string();
  }
  void TearDown() override {
    // The decimal separator is set outside the fixture and outlives a test, so it is put back here
    // even when an assertion has failed.
    platform::SetDecimalSeparator('.');
    std::filesystem::remove_all(dir_);
  }
  std::string Read() {
    // Binary mode keeps the "\r\n" endings as written; getline then removes only the "\n", which
    // is why the expected lines end in "\r".
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
  std::string path_;
  TZMPanelRecorder recorder;
};

TEST_F(RecorderTest, HeaderAndLinesReadBack) {
  ASSERT_TRUE(recorder.Start(path_, {"A", "B"}));
  ValueList values({21.5, -0.125});
  recorder.WriteLine(&values.list);
  recorder.WriteLine(nullptr);  // time alone
  recorder.Stop();
  std::istringstream lines(Read());
  std::string header, first, second, rest;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, rest));
  EXPECT_EQ(header, "Time;A;B;\r");
  // hh:mm:ss then the values, each followed by ";".
  ASSERT_GT(first.size(), 9u);
  EXPECT_EQ(first.substr(first.find(';')), ";21.5;-0.125;\r");
  EXPECT_EQ(second.back(), '\r');
  EXPECT_EQ(std::count(second.begin(), second.end(), ';'), 1);
  EXPECT_FALSE(recorder.IsRecording());
  recorder.WriteLine(&values.list);
  // The search starts at the second data line: the 2 makes up for the two "\n" that getline
  // removed from the header and the first line.
  EXPECT_EQ(Read().find("21.5", first.size() + header.size() + 2), std::string::npos) << "no line after stop";
}

TEST_F(RecorderTest, SecondRecordingOverwritesAndEmptyHeader) {
  ASSERT_TRUE(recorder.Start(path_, {"A"}));
  ValueList values({1.0});
  // These lines make the first file longer than the second, so the exact comparison below would
  // show any remainder of it.
  for (int i = 0; i < 5; ++i) recorder.WriteLine(&values.list);
  recorder.Stop();
  ASSERT_TRUE(recorder.Start(path_, {}));
  recorder.Stop();
  EXPECT_EQ(Read(), "Time;\r\n");
}

TEST_F(RecorderTest, DecimalSeparatorFollowsTheSystem) {
  platform::SetDecimalSeparator(',');
  ValueList values({21.5});
  const AnsiString line = TZMPanelRecorder::FormatLine(0.5, &values.list);
  // The column separator stays a semicolon, so a decimal comma does not split a value.
  EXPECT_EQ(line.substr(line.find(';')), ";21,5;\r\n");
}

TEST_F(RecorderTest, UncreatableFileLeavesRecordingOff) {
  // The directory "missing" does not exist; Start reports this by returning false and does not
  // create it.
  EXPECT_FALSE(recorder.Start((dir_ / "missing" / "x.csv").string(), {"A"}));
  EXPECT_FALSE(recorder.IsRecording());
}

TEST_F(RecorderTest, DeviceThreadLinesMeetAStopSafely) {
  ASSERT_TRUE(recorder.Start(path_, {"A"}));
  std::atomic<bool> stop{false};
  std::thread device([&] {
    ValueList values({3.25});
    while (!stop) recorder.WriteLine(&values.list);
  });
  for (int i = 0; i < 50; ++i) {
    recorder.Stop();
    ASSERT_TRUE(recorder.Start(path_, {"A"}));
  }
  // The writer is joined before the last Stop, so no line can arrive while the file is read. Each
  // Start overwrites the file, so only the last recording is checked, for whole lines under a
  // single header.
  stop = true;
  device.join();
  recorder.Stop();
  std::istringstream lines(Read());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "Time;A;\r");
  while (std::getline(lines, line)) EXPECT_EQ(line.substr(line.find(';')), ";3.25;\r");
}

}  // namespace
