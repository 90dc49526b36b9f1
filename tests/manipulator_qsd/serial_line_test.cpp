// The serial line under the QSD transport: port names, exclusive use, line settings, and what a
// vanished device looks like, over real pseudo-terminals.
#include "drivers/manipulator/core/serial_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "drivers/manipulator/core/com_port_path.h"
#include "drivers/manipulator/core/frame_status.h"
#include "sim/qsd/qsd_simulator.h"
#include "tests/manipulator_qsd/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Zelmar::SerialLine;

struct ComDirGuard {
  explicit ComDirGuard(const std::string& dir) { ::setenv("ORVEX_COM_DIR", dir.c_str(), 1); }
  // Unsets the variable instead of restoring an earlier value, so later tests in this process run
  // without it.
  ~ComDirGuard() { ::unsetenv("ORVEX_COM_DIR"); }
};

TEST(ComPortPath, NamesMapToDevicePaths) {
  TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  ASSERT_EQ(::symlink("/dev/null", (dir.Path() + "/COM3").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent/tty", (dir.Path() + "/COM7").c_str()), 0);
  // Declared after dir and therefore destroyed first: the variable is gone before the folder it
  // names is removed.
  ComDirGuard guard(dir.Path());
  struct Case {
    const char* name;
    std::string path;
  };
  // A link in the folder wins. Without one, COMn falls back to the serial device numbered one
  // lower, so COM4 is /dev/ttyS3. A path passes through unchanged, and a name without a whole
  // positive number after COM gives an empty path.
  const Case cases[] = {
      {"COM3", dir.Path() + "/COM3"},
      {"COM7", dir.Path() + "/COM7"},  // a dangling link still names the port
      {"COM4", "/dev/ttyS3"},
      {"COM1", "/dev/ttyS0"},
      {"/tmp/some/tty", "/tmp/some/tty"},
      {"None", ""},
      {"COM0", ""},
      {"COM-2", ""},
      {"COM", ""},
      {"COM3x", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Zelmar::ComPortPath(c.name), c.path) << c.name;
  EXPECT_EQ(Zelmar::ComPortNumber("COM12"), 12);
  EXPECT_EQ(Zelmar::ComPortNumber("COM"), -1);
  // Trailing characters spoil the whole number; the result is not 1.
  EXPECT_EQ(Zelmar::ComPortNumber("COM1a"), -1);
}

// Each test gets its own running simulator and opens its pseudo-terminal by path, without COM
// names. A line that vanishes in one test therefore does not affect the next.
class SerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.AddController(1);
    sim_.Start();
  }
  qsdsim::QsdSimulator sim_{{}};
};

TEST_F(SerialLineTest, SecondOpenOfTheSameLineIsRefused) {
  SerialLine a, b;
  ASSERT_EQ(a.Open(sim_.SlavePath()), 0);
  EXPECT_EQ(b.Open(sim_.SlavePath()), EBUSY);
  a.Close();
  // The refused Open left b usable, and closing a released the exclusive hold, so the same object
  // can now open the line.
  EXPECT_EQ(b.Open(sim_.SlavePath()), 0);
}

TEST_F(SerialLineTest, MissingDeviceAndNonTerminalAreRefused) {
  SerialLine line;
  EXPECT_EQ(line.Open("/nonexistent/ttyQSD"), ENOENT);
  TempDir dir;
  const std::string file = dir.Path() + "/plain";
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  // The plain file exists and can be opened, so the refusal comes from its not being a terminal.
  // IsOpen then shows that a refused Open leaves nothing open.
  EXPECT_EQ(line.Open(file), ENOTTY);
  EXPECT_FALSE(line.IsOpen());
}

TEST_F(SerialLineTest, RawLineWithOddRatesAndMarkSpaceParity) {
  SerialLine line;
  ASSERT_EQ(line.Open(sim_.SlavePath()), 0);
  Zelmar::LineSettings s;  // 56000 baud has no termios constant
  ASSERT_EQ(line.Configure(s), 0);
  termios tio{};
  ASSERT_EQ(::tcgetattr(line.Handle(), &tio), 0);
  // With ICANON set, reads would wait for a line end that binary frames do not have; with ECHO
  // set, received bytes would be sent back to the device.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & CBAUD, static_cast<tcflag_t>(010000)) << "expected BOTHER, the custom-rate marker";

  s.baudRate = 9600;
  s.parity = Zelmar::LineSettings::MarkParity;
  s.stopBits = Zelmar::LineSettings::TwoStopBits;
  ASSERT_EQ(line.Configure(s), 0);
  ASSERT_EQ(::tcgetattr(line.Handle(), &tio), 0);
  // Moving from a custom rate to a standard one must also replace the custom-rate marker set by
  // the first Configure.
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
  // A pseudo-terminal forces PARENB off and CS8 on; the mark/space bits stay as set.
  EXPECT_EQ(tio.c_cflag & (CMSPAR | PARODD), static_cast<tcflag_t>(CMSPAR | PARODD));
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  s.parity = Zelmar::LineSettings::SpaceParity;
  ASSERT_EQ(line.Configure(s), 0);
  ASSERT_EQ(::tcgetattr(line.Handle(), &tio), 0);
  // Mark parity is CMSPAR with PARODD, space parity is CMSPAR alone, so Configure has to clear the
  // PARODD left from the step before.
  EXPECT_EQ(tio.c_cflag & (CMSPAR | PARODD), static_cast<tcflag_t>(CMSPAR));
}

TEST_F(SerialLineTest, SilenceTimesOutAndAVanishedDeviceIsReportedGone) {
  SerialLine line;
  ASSERT_EQ(line.Open(sim_.SlavePath()), 0);
  ASSERT_EQ(line.Configure({}), 0);
  uint8_t reply[12];
  int32_t error = 0;
  const auto start = SerialLine::Clock::now();
  // No request was sent, so the simulator has nothing to answer. Read takes an absolute deadline,
  // not a duration, and the next check shows that it does not give up early.
  EXPECT_EQ(line.Read(reply, sizeof reply, start + 30ms, error), Zelmar::FrameTimeOut);
  EXPECT_GE(SerialLine::Clock::now() - start, 30ms);

  sim_.Vanish();
  const uint8_t frame[4] = {0xAA, 0, 0, 0};
  // The deadline is a full second away, so the result reflects the lost device and not a time-out.
  const uint32_t w = line.Write(frame, sizeof frame, SerialLine::Clock::now() + 1s, error);
  EXPECT_EQ(w, Zelmar::FrameWriteError | Zelmar::FrameDeviceGone);
  EXPECT_TRUE(SerialLine::IsGoneError(error)) << error;
  // The line is neither closed nor reopened after the failed write; a read on the same handle must
  // report the loss as well.
  const uint32_t r = line.Read(reply, sizeof reply, SerialLine::Clock::now() + 1s, error);
  EXPECT_EQ(r, Zelmar::FrameReadError | Zelmar::FrameDeviceGone);
}

}  // namespace
