// The platform's serial line over real pseudo-terminals: the port-name table, exclusive use,
// rates termios lacks, mark and space parity, time-outs, and a device that vanishes and comes back.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "frame_peer.h"
#include "platform/com_port_path.h"

namespace {

using namespace std::chrono_literals;
using platform::SerialIo;
using platform::SerialPort;
using platform::SerialSettings;

// A directory of its own for one test, removed with all it holds when the object goes out of
// scope. An empty Path() means that it could not be created.
class TempDir {
 public:
  TempDir() {
    // mkdtemp() writes the unique name over the X characters in place, so it needs this writable
    // string and not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvex-serial-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    // The overload with an error code reports a failed removal instead of throwing, which a
    // destructor must not do.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Points the port-name lookup at a directory for one scope. The environment belongs to the whole
// process and the destructor unsets the variable instead of restoring an earlier value, so two
// guards must not be nested.
struct ComDirGuard {
  explicit ComDirGuard(const std::string& dir) { ::setenv("ORVEX_COM_DIR", dir.c_str(), 1); }
  ~ComDirGuard() { ::unsetenv("ORVEX_COM_DIR"); }
};

// It is compared with the whole of c_cflag & CBAUD, so a match also means that no constant rate is
// left in those bits.
constexpr tcflag_t kBother = 010000;  // the termios2 marker of a rate without a constant

// A link in the directory wins over the built-in numbering: COM3 gives the link's path and not
// /dev/ttyS2. A port without a link falls back to the serial device numbered one lower, and a path
// passes through unchanged.
TEST(ComPortPath, NamesMapToDevicePaths) {
  TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  ASSERT_EQ(::symlink("/dev/null", (dir.Path() + "/COM3").c_str()), 0);
  // The target does not exist on purpose: the lookup has to ask whether the link itself is there,
  // since a check that follows it would miss COM7.
  ASSERT_EQ(::symlink("/nonexistent/tty", (dir.Path() + "/COM7").c_str()), 0);
  // The directory is given with a slash at its end, while the expected paths have just one slash
  // before the port name.
  ComDirGuard guard(dir.Path() + "/");
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"COM3", dir.Path() + "/COM3"},
      {"com3", dir.Path() + "/COM3"},  // port names ignore letter case
      {"COM7", dir.Path() + "/COM7"},  // a dangling link still names the port
      {"COM4", "/dev/ttyS3"},
      {"COM1", "/dev/ttyS0"},
      {"/tmp/some/tty", "/tmp/some/tty"},
      {"None", ""},
      {"COM0", ""},
      {"COM-2", ""},
      {"COM", ""},
      {"COM3x", ""},
      {"COMx", ""},
      {"CON3", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ComPortPath(c.name), c.path) << c.name;
  EXPECT_EQ(platform::ComPortNumber("COM12"), 12);
  EXPECT_EQ(platform::ComPortNumber("COM"), -1);
  EXPECT_EQ(platform::ComPortNumber("COM1a"), -1);
  // The sign is read as part of the number, so this gives -2 and not the -1 of a text without a
  // valid number. ComPortPath gives an empty path for both.
  EXPECT_EQ(platform::ComPortNumber("COM-2"), -2);
}

// Gives each test a fresh pseudo-terminal: the test opens the slave path as its serial port, and
// the peer answers from the other end.
class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // terminal.
    ASSERT_TRUE(peer_.StartPty(&error)) << error;
  }
  // A request the peer answers with an equally long frame.
  static sim::Bytes Request() {
    const uint8_t address[4] = {200, 177, 200, 1};
    return sim::BuildControllerFrame(address, 0x10, {1, 2});
  }
  // One complete exchange on a port that is already open. The assertions return from this helper
  // only, so the calling test runs on after a failure here.
  void RoundTrip(SerialPort& port) {
    const sim::Bytes request = Request();
    // Time limits are absolute moments on the port's clock, not durations, so each call works out
    // its own from now().
    const SerialIo w = port.Write(request.data(), request.size(), SerialPort::Clock::now() + 2s);
    ASSERT_EQ(w.result, SerialIo::Done) << w.osError;
    EXPECT_EQ(w.count, request.size());
    // Read waits for the full count it is given, so the buffer has exactly the length of the
    // expected echo.
    sim::Bytes reply(request.size());
    const SerialIo r = port.Read(reply.data(), reply.size(), SerialPort::Clock::now() + 5s);
    ASSERT_EQ(r.result, SerialIo::Done) << r.osError;
    EXPECT_EQ(reply, request);  // the peer echoes data and addresses
  }
  sim::FramePeer peer_;
};

// Open returns 0 or an errno value. A second holder gets EBUSY until the first one closes, and a
// refused port must stay closed.
TEST_F(SerialPortTest, OneHolderAtATimeAndOnlyTerminals) {
  SerialPort a, b;
  ASSERT_EQ(a.Open(peer_.SlavePath()), 0);
  EXPECT_EQ(b.Open(peer_.SlavePath()), EBUSY);
  EXPECT_FALSE(b.IsOpen());
  a.Close();
  EXPECT_EQ(b.Open(peer_.SlavePath()), 0);
  EXPECT_EQ(b.Path(), peer_.SlavePath());

  EXPECT_EQ(a.Open("/nonexistent/ttyQSD"), ENOENT);
  TempDir dir;
  const std::string file = dir.Path() + "/plain";
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  // A plain file exists and can be opened, so the refusal has to come from the check for a
  // terminal, and the port must not keep the file open.
  EXPECT_EQ(a.Open(file), ENOTTY);
  EXPECT_FALSE(a.IsOpen());
}

// Settings are checked by reading the line back with tcgetattr, not by trusting Configure's
// result. Each read is a snapshot, so it is repeated after every change.
TEST_F(SerialPortTest, RawLineWithOddRatesAndMarkSpaceParity) {
  SerialPort port;
  ASSERT_EQ(port.Open(peer_.SlavePath()), 0);
  SerialSettings s;
  termios tio{};
  for (uint32_t rate : {56000u, 28800u, 7200u}) {  // no termios constant for any of them
    s.baudRate = rate;
    ASSERT_EQ(port.Configure(s), 0) << rate;
    ASSERT_EQ(::tcgetattr(port.Handle(), &tio), 0);
    EXPECT_EQ(tio.c_cflag & CBAUD, kBother) << rate;
  }
  // These checks use the snapshot left by the last turn of the loop, at 7200 baud with the other
  // settings at their defaults: raw input and output, eight data bits, no parity, one stop bit and
  // no flow control.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);

  s.baudRate = 9600;
  s.parity = SerialSettings::MarkParity;
  s.stopBits = SerialSettings::TwoStopBits;
  s.xonOutput = true;
  ASSERT_EQ(port.Configure(s), 0);
  ASSERT_EQ(::tcgetattr(port.Handle(), &tio), 0);
  // A rate that has a constant goes back to it, even right after rates that had none.
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
  // A pseudo-terminal forces PARENB off and CS8 on; the mark/space bits stay as set.
  EXPECT_EQ(tio.c_cflag & (CMSPAR | PARODD), static_cast<tcflag_t>(CMSPAR | PARODD));
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  // xonOutput alone sets IXON. IXOFF, the other direction, has to stay clear.
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON));
  s.parity = SerialSettings::SpaceParity;
  s.stopBits = SerialSettings::One5StopBits;  // Linux has none: two it is
  ASSERT_EQ(port.Configure(s), 0);
  ASSERT_EQ(::tcgetattr(port.Handle(), &tio), 0);
  // CMSPAR with PARODD is mark parity and CMSPAR alone is space parity, so PARODD from the
  // previous settings must have been cleared.
  EXPECT_EQ(tio.c_cflag & (CMSPAR | PARODD), static_cast<tcflag_t>(CMSPAR));
  EXPECT_TRUE(tio.c_cflag & CSTOPB);

  SerialPort closed;
  EXPECT_EQ(closed.Configure(s), EBADF);
}

// Read holds out for the full count until its time limit, while ReadSome is content with whatever
// has come. Both must use up the whole wait on a silent line.
TEST_F(SerialPortTest, SilenceAndShortRepliesTimeOut) {
  SerialPort port;
  ASSERT_EQ(port.Open(peer_.SlavePath()), 0);
  ASSERT_EQ(port.Configure({}), 0);
  uint8_t reply[12];
  auto start = SerialPort::Clock::now();
  SerialIo r = port.Read(reply, sizeof reply, start + 30ms);
  EXPECT_EQ(r.result, SerialIo::TimedOut);
  EXPECT_EQ(r.count, 0u);
  EXPECT_GE(SerialPort::Clock::now() - start, 30ms);
  start = SerialPort::Clock::now();
  EXPECT_EQ(port.ReadSome(reply, sizeof reply, start + 30ms).result, SerialIo::TimedOut);
  EXPECT_GE(SerialPort::Clock::now() - start, 30ms);

  // Fewer bytes than asked: Read waits them out and says how many came; ReadSome takes them.
  peer_.SendUnsolicited({0x55, 0x66, 0x77});
  // Three bytes were sent but they may arrive in pieces, so between one and three are accepted
  // here. If one came, the Read below fetches the other two behind it.
  r = port.ReadSome(reply, sizeof reply, SerialPort::Clock::now() + 5s);
  ASSERT_EQ(r.result, SerialIo::Done);
  ASSERT_GE(r.count, 1u);
  EXPECT_EQ(reply[0], 0x55);
  size_t got = r.count;
  if (got < 3) {
    r = port.Read(reply + got, 3 - got, SerialPort::Clock::now() + 5s);
    ASSERT_EQ(r.result, SerialIo::Done);
    got += r.count;
  }
  EXPECT_EQ(got, 3u);
  peer_.SendUnsolicited({0x01, 0x02});
  r = port.Read(reply, sizeof reply, SerialPort::Clock::now() + 300ms);
  EXPECT_EQ(r.result, SerialIo::TimedOut);
  // The two bytes are counted although the read of twelve timed out, so a caller can tell a short
  // reply from silence.
  EXPECT_EQ(r.count, 2u);

  // Stale input is dropped, and a whole exchange still works afterwards.
  peer_.SendUnsolicited({0x99});
  EXPECT_TRUE(port.Purge(SerialPort::Clock::now() + 1s));
  EXPECT_TRUE(port.DiscardInput());
  RoundTrip(port);
}

// A request queued for its reply: stale input waiting before it is dropped, the reply alone is
// read, and a line held by flow control times the request out without losing the line.
TEST_F(SerialPortTest, QueuedRequestsAndHeldLine) {
  SerialPort port;
  ASSERT_EQ(port.Open(peer_.SlavePath()), 0);
  SerialSettings settings;
  // Output flow control is switched on for the second half of the test, where the held line has to
  // stop this end from sending.
  settings.xonOutput = true;
  ASSERT_EQ(port.Configure(settings), 0);
  const sim::Bytes request = Request();
  sim::Bytes reply(request.size());

  peer_.SendUnsolicited({0x99, 0x98});
  const auto giveUp = SerialPort::Clock::now() + 5s;
  int waiting = 0;
  // The stale bytes take time to arrive. Discarding before both are in would leave them to be read
  // as the start of the reply; the loop therefore waits for a count of two, for five seconds at
  // most.
  while ((::ioctl(port.Handle(), FIONREAD, &waiting) != 0 || waiting < 2) && SerialPort::Clock::now() < giveUp)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(waiting, 2);
  EXPECT_TRUE(port.DiscardInput());
  SerialIo io = port.Queue(request.data(), request.size(), SerialPort::Clock::now() + 2s);
  ASSERT_EQ(io.result, SerialIo::Done);
  EXPECT_EQ(io.count, request.size());
  ASSERT_EQ(port.Read(reply.data(), reply.size(), SerialPort::Clock::now() + 5s).result, SerialIo::Done);
  EXPECT_EQ(reply, request);
  port.MarkSent();
  EXPECT_TRUE(port.Purge(SerialPort::Clock::now() + 1s));
  // The limit is already reached when Drain is called, so it can report Done only because nothing
  // is left to send.
  EXPECT_EQ(port.Drain(SerialPort::Clock::now()).result, SerialIo::Done);

  ASSERT_TRUE(peer_.HoldOutput(true, 5s));
  io = port.Queue(request.data(), request.size(), SerialPort::Clock::now() + 30ms);
  EXPECT_EQ(io.result, SerialIo::TimedOut);
  // Nothing was taken while the line was held, so the count is zero and not a part of the frame.
  EXPECT_EQ(io.count, 0u);
  EXPECT_EQ(port.Write(request.data(), request.size(), SerialPort::Clock::now() + 30ms).result,
            SerialIo::TimedOut);
  ASSERT_TRUE(peer_.HoldOutput(false, 5s));
  RoundTrip(port);
  EXPECT_TRUE(port.IsOpen());
}

// The port is known by its link name throughout. After the device has gone, calls must report Gone
// and not a time-out, and the same name must open again once the peer has a new terminal.
TEST_F(SerialPortTest, VanishedDeviceIsReportedGoneAndComesBackUnderItsName) {
  TempDir dir;
  ASSERT_TRUE(peer_.LinkAs(dir.Path(), "COM3"));
  ComDirGuard guard(dir.Path());
  const std::string path = platform::ComPortPath("COM3");
  ASSERT_EQ(path, dir.Path() + "/COM3");
  SerialPort port;
  ASSERT_EQ(port.Open(path), 0);
  ASSERT_EQ(port.Configure({}), 0);
  RoundTrip(port);

  peer_.ClosePty();
  // The peer lets go of its side on its own thread: wait until the hang-up shows.
  const auto giveUp = SerialPort::Clock::now() + 10s;
  while (port.DiscardInput() && SerialPort::Clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  // The loop above also ends when its ten seconds run out, so this tells a real hang-up from a
  // wait that gave up.
  EXPECT_FALSE(port.DiscardInput());
  const sim::Bytes request = Request();
  SerialIo w = port.Write(request.data(), request.size(), SerialPort::Clock::now() + 1s);
  EXPECT_EQ(w.result, SerialIo::Gone);
  EXPECT_TRUE(SerialPort::IsGoneError(w.osError)) << w.osError;
  uint8_t reply[12];
  SerialIo r = port.Read(reply, sizeof reply, SerialPort::Clock::now() + 1s);
  EXPECT_EQ(r.result, SerialIo::Gone);
  EXPECT_TRUE(SerialPort::IsGoneError(r.osError)) << r.osError;
  port.Close();

  // While the adapter is away its line cannot be opened.
  EXPECT_NE(port.Open(path), 0);
  EXPECT_FALSE(port.IsOpen());

  std::string error;
  ASSERT_TRUE(peer_.ReopenPty(&error)) << error;
  // The name is looked up afresh, and the line is configured again because the new terminal knows
  // nothing of the earlier settings.
  ASSERT_EQ(port.Open(platform::ComPortPath("COM3")), 0);
  ASSERT_EQ(port.Configure({}), 0);
  RoundTrip(port);

  // A port that was never opened answers Gone at once, even with a limit that has already been
  // reached, and not TimedOut.
  SerialPort never;
  EXPECT_EQ(never.Write(request.data(), request.size(), SerialPort::Clock::now()).result, SerialIo::Gone);
  EXPECT_EQ(never.Read(reply, sizeof reply, SerialPort::Clock::now()).result, SerialIo::Gone);
}

}  // namespace
