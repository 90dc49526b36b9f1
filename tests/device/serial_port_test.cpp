// The frame provider's serial line against the controller peer on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "device/protocol_errors.h"
#include "frame_peer.h"
#include "serial_port.h"

namespace {

// Drives the serial port class directly, without a protocol object, against a peer on a
// pseudo-terminal. The helpers supply line settings, a complete request frame, the limits of one
// exchange and a scripted peer action. A queued action serves one exchange, after which the peer
// echoes requests again. A port has to be opened before Transact, which returns an error code and
// fills the reply, while LastReason has the text. Tests that open a port by COM name first point
// ORVEX_COM_DIR at a folder holding a link to the device.
DCB DefaultDcb() {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = 57600;
  dcb.ByteSize = 8;
  return dcb;
}

sim::Bytes Request(uint8_t command, sim::Bytes data) {
  // These four bytes stand at offsets 2 to 5 of the frame, between the data count and the command.
  const uint8_t address[4] = {200, 177, 200, 1};
  return sim::BuildControllerFrame(address, command, data);
}

// The reply length counts the whole frame: 8 for a command without data, 10 with two data bytes.
vorlet::TransactionLimits Limits(int32_t replyLength, uint32_t readTimeoutMs = 600) {
  vorlet::TransactionLimits limits;
  limits.writeTimeoutMs = 400;
  limits.readTimeoutMs = readTimeoutMs;
  limits.replyLength = replyLength;
  limits.requestReply = true;
  return limits;
}

sim::PeerAction Act(sim::PeerAction::Kind kind) {
  sim::PeerAction action;
  action.kind = kind;
  return action;
}

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(peer.StartPty(&error)) << error;
  }
  sim::FramePeer peer;
};

TEST_F(SerialPortTest, AnswersAndMisbehaviour) {
  vorlet::SerialPort port;
  ASSERT_EQ(port.Open(peer.SlavePath(), DefaultDcb()), 0u) << port.LastReason();
  auto request = Request(0x10, {1, 2});
  std::vector<uint8_t> reply;

  ASSERT_EQ(port.Transact(request.data(), request.size(), &reply, Limits(10)), 0u);
  EXPECT_EQ(reply, request);  // the peer echoes the data and the addresses

  peer.QueueAction(Act(sim::PeerAction::Kind::Silent));
  EXPECT_EQ(port.Transact(request.data(), request.size(), &reply, Limits(10, 100)), proto_error::kNoReply);
  // The vector still held the good reply of the exchange before, so Transact must empty it even
  // when nothing arrives.
  EXPECT_TRUE(reply.empty());

  peer.QueueAction(Act(sim::PeerAction::Kind::ShortReply));
  EXPECT_EQ(port.Transact(request.data(), request.size(), &reply, Limits(10, 150)), proto_error::kChecksum);
  // The peer left off 3 of the 10 bytes. What did arrive is handed over even though the exchange
  // failed.
  EXPECT_EQ(reply.size(), 7u);

  // Without a reply length the reply ends at the first quiet gap.
  auto chunked = Act(sim::PeerAction::Kind::Answer);
  // The answer comes in pieces and still has to be returned as one reply.
  chunked.chunks = {2};
  peer.QueueAction(chunked);
  EXPECT_EQ(port.Transact(request.data(), request.size(), &reply, Limits(0)), 0u);
  EXPECT_EQ(reply, request);

  // Bytes waiting before the exchange are not part of the reply.
  peer.SendUnsolicited({0x55, 0x66});
  // Both bytes must be in the input queue before the exchange starts. If they came later, they
  // could land in the middle of the reply.
  ASSERT_TRUE(peer.WaitForInputAtSlave(2, std::chrono::seconds(10)));
  ASSERT_EQ(port.Transact(request.data(), request.size(), &reply, Limits(10)), 0u);
  EXPECT_EQ(reply, request);
}

TEST_F(SerialPortTest, LineHeldByFlowControlTimesTheWriteOut) {
  vorlet::SerialPort port;
  DCB dcb = DefaultDcb();
  // With fOutX the line obeys XON/XOFF, which lets the peer stop the output.
  dcb.Flags |= DCB_fOutX;
  ASSERT_EQ(port.Open(peer.SlavePath(), dcb), 0u) << port.LastReason();
  auto request = Request(0x10, {1, 2});
  std::vector<uint8_t> reply;
  ASSERT_EQ(port.Transact(request.data(), request.size(), &reply, Limits(10)), 0u);

  ASSERT_TRUE(peer.HoldOutput(true, std::chrono::seconds(5)));
  // The read limit is 100 times the write limit of 50 ms set below, so the two waits cannot be
  // confused.
  vorlet::TransactionLimits limits = Limits(10, 5000);
  limits.writeTimeoutMs = 50;
  EXPECT_EQ(port.Transact(request.data(), request.size(), &reply, limits), proto_error::kWriteTimeout);
  EXPECT_NE(port.LastReason().find("timed out"), std::string::npos) << port.LastReason();
  EXPECT_TRUE(reply.empty());
  // A write time-out leaves the port open, unlike a lost device, so the next exchange needs no new
  // Open.
  EXPECT_TRUE(port.IsOpen());

  ASSERT_TRUE(peer.HoldOutput(false, std::chrono::seconds(5)));
  ASSERT_EQ(port.Transact(request.data(), request.size(), &reply, Limits(10)), 0u);
  EXPECT_EQ(reply, request);
}

TEST_F(SerialPortTest, RatesTermiosLacksAndMarkParity) {
  vorlet::SerialPort port;
  DCB dcb = DefaultDcb();
  // termios has no speed constant for 28800, nor for the 7200 used below, and POSIX has no mark or
  // space parity, so these settings need a path of their own.
  dcb.BaudRate = 28800;
  dcb.Parity = MARKPARITY;
  dcb.StopBits = TWOSTOPBITS;
  ASSERT_EQ(port.Open(peer.SlavePath(), dcb), 0u) << port.LastReason();
  dcb.BaudRate = 7200;
  dcb.Parity = SPACEPARITY;
  // Configure changes the settings of the open port without closing it.
  EXPECT_EQ(port.Configure(dcb), 0u) << port.LastReason();
}

TEST_F(SerialPortTest, ExclusiveAndNamedPorts) {
  vorlet::SerialPort first, second;
  ASSERT_EQ(first.Open(peer.SlavePath(), DefaultDcb()), 0u);
  // The first port holds the device exclusively. Close gives it up at once, and the second can
  // then open it.
  EXPECT_EQ(second.Open(peer.SlavePath(), DefaultDcb()), proto_error::kNoConnection);
  first.Close();
  EXPECT_EQ(second.Open(peer.SlavePath(), DefaultDcb()), 0u);
  second.Close();

  for (const char* none : {"None", "COM0", "COM-2", "COMx", ""}) {
    // Both ports are closed by now, so it is the name that is refused and not a busy device.
    EXPECT_EQ(first.Open(none, DefaultDcb()), proto_error::kNoConnection) << none;
  }
  auto dir = std::filesystem::temp_directory_path() / ("orvex-com-" + std::to_string(getpid()));
  ASSERT_TRUE(peer.LinkAs(dir.string(), "COM7"));
  setenv("ORVEX_COM_DIR", dir.c_str(), 1);
  EXPECT_EQ(first.Open("COM7", DefaultDcb()), 0u) << first.LastReason();
  // The path is that of the link in the folder, not that of the device it points to.
  EXPECT_EQ(first.Path(), (dir / "COM7").string());
  // The variable applies to the whole process and would send later tests to a folder that is gone.
  unsetenv("ORVEX_COM_DIR");
  std::filesystem::remove_all(dir);
}

TEST_F(SerialPortTest, VanishedDeviceClosesThePortAndComesBack) {
  auto dir = std::filesystem::temp_directory_path() / ("orvex-com-loss-" + std::to_string(getpid()));
  ASSERT_TRUE(peer.LinkAs(dir.string(), "COM3"));
  setenv("ORVEX_COM_DIR", dir.c_str(), 1);
  vorlet::SerialPort port;
  ASSERT_EQ(port.Open("COM3", DefaultDcb()), 0u) << port.LastReason();
  auto request = Request(0x20, {});
  std::vector<uint8_t> reply;
  ASSERT_EQ(port.Transact(request.data(), request.size(), &reply, Limits(8)), 0u);

  peer.ClosePty();
  EXPECT_EQ(port.Transact(request.data(), request.size(), &reply, Limits(8)), proto_error::kNoConnection);
  // Transact closes the port itself when the device has vanished. The caller has to open it again,
  // which fails as long as the device is away.
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Open("COM3", DefaultDcb()), proto_error::kNoConnection);

  ASSERT_TRUE(peer.ReopenPty());
  // The same port object is used again, through the same COM name, so no state of the lost
  // connection may remain in it.
  ASSERT_EQ(port.Open("COM3", DefaultDcb()), 0u) << port.LastReason();
  EXPECT_EQ(port.Transact(request.data(), request.size(), &reply, Limits(8)), 0u);
  EXPECT_EQ(reply, request);
  unsetenv("ORVEX_COM_DIR");
  std::filesystem::remove_all(dir);
}

}  // namespace
