// The framed protocol over the TCP transport against the controller peer on 127.0.0.1.
#include <gtest/gtest.h>

#include "device/protocol_errors.h"
#include "device/tzmframedata.h"
#include "device/tzmserialprotocol2tcp.h"
#include "frame_peer.h"

namespace {

using Kind = sim::PeerAction::Kind;

// Runs framed commands through the TCP protocol object against a peer listening on the loopback
// address. SetUp starts the peer first, because the port it reports is the one the protocol is
// given. No connection is opened there: the first command fails with kNoConnection but leaves a
// socket for the next one, so the tests that exchange frames start with a Send that is expected to
// fail. Next queues one misbehaviour for a coming request, and Send returns the error code of the
// command.
class TcpProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uint16_t port = 0;
    std::string error;
    ASSERT_TRUE(peer_.StartTcp(&port, &error)) << error;
    protocol_.GetTCPFrame()->SetHost("127.0.0.1");
    protocol_.GetTCPFrame()->SetPort(port);
    protocol_.SetDeviceAddress(200);
    protocol_.SetDeviceGroup(177);
    protocol_.SetDeviceLogicGroup(200);
    protocol_.SetDriverAddress(1);
    record_.SetReadTimeout(300);
  }
  uint32_t Send(uint8_t command, std::vector<uint8_t> bytes) {
    TZMDataString data;
    for (uint8_t b : bytes) data.AddByte(b);
    record_.SetRequestReply(true);
    // The frame adds 8 bytes to the data: 0xAA, the data count, four address bytes, the command
    // and the checksum. Two data bytes make a reply of 10.
    record_.SetReplyLength(static_cast<int32_t>(bytes.size() + 8));
    return protocol_.SendCommand(&record_, command, &data);
  }
  void Next(Kind kind, uint8_t echo = 0x11, size_t cut = 3) {
    sim::PeerAction action;
    action.kind = kind;
    action.echoCommand = echo;
    action.cutBytes = cut;
    peer_.QueueAction(action);
  }

  sim::FramePeer peer_;
  TZMSerialProtocol2TCP protocol_;
  TZMFrameData record_;
};

TEST_F(TcpProtocolTest, ConnectsOnFirstCommandThenTalks) {
  EXPECT_EQ(Send(0x10, {1, 2}), proto_error::kNoConnection);
  EXPECT_EQ(peer_.RequestCount(), 0u);
  ASSERT_EQ(Send(0x10, {1, 2}), 0u);
  // The last byte is the low byte of the sum of all bytes after 0xAA: 2+200+177+200+1+16+1+2 = 599
  // = 0x257, hence 0x57.
  EXPECT_EQ(peer_.Requests()[0], (sim::Bytes{0xAA, 0x02, 0xC8, 0xB1, 0xC8, 0x01, 0x10, 0x01, 0x02, 0x57}));
  EXPECT_EQ(record_.GetReceiveBuffer()->GetLength(), 10);
}

TEST_F(TcpProtocolTest, ReplyChecks) {
  Send(0x10, {});
  struct Case {
    const char* name;
    Kind kind;
    uint8_t echo;
    // Bytes missing from the reply. The answer to an empty command has 8, so a cut of 4 leaves 4.
    size_t cut;
    uint32_t expected;
  } cases[] = {
      {"wrong checksum refused", Kind::BadChecksum, 0, 0, proto_error::kChecksum},
      {"echoes 0x11", Kind::EchoOther, 0x11, 0, 0x111100},
      {"shorter than 7 bytes", Kind::ShortReply, 0, 4, 0xFFFF00},
      {"echoes 0x00: never success", Kind::EchoOther, 0x00, 0, proto_error::kDeviceErrorBase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Next(c.kind, c.echo, c.cut);
    EXPECT_EQ(Send(0x10, {}), c.expected);
  }
}

TEST_F(TcpProtocolTest, SilentDeviceThenReconnect) {
  Send(0x10, {});
  Next(Kind::Silent);
  peer_.ClearRequests();
  // The silent attempt closes the socket, the second reconnects and ends the command.
  EXPECT_EQ(Send(0x10, {}), proto_error::kNoConnection);
  // One request, not two: the attempt that reconnects ends without sending the frame.
  EXPECT_EQ(peer_.RequestCount(), 1u);
  EXPECT_EQ(Send(0x10, {}), 0u);
  EXPECT_EQ(peer_.TcpAccepts(), 2);
}

TEST_F(TcpProtocolTest, PeerCloseAndStaleInput) {
  Send(0x10, {});
  Next(Kind::Drop);
  EXPECT_EQ(Send(0x10, {}), proto_error::kNoConnection);
  EXPECT_EQ(Send(0x10, {}), proto_error::kNoConnection);  // reconnects
  // A connect can complete before the peer has accepted it, so wait until there is a client to
  // send to.
  ASSERT_TRUE(peer_.WaitForTcpClient(std::chrono::seconds(5)));
  peer_.SendUnsolicited({0xAA, 0x00, 1, 2, 3, 4, 0x10, 0x0A});
  // Gives the stray bytes time to arrive, so that they are already waiting when the next command
  // starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(Send(0x10, {9}), 0u);
  // Index 7 is the first data byte. The stray frame has 0x0A there, so 9 shows that the reply is
  // the real one.
  EXPECT_EQ(record_.GetReceiveBuffer()->GetItem(7), 9);
}

TEST_F(TcpProtocolTest, DisabledAndMissingRecord) {
  EXPECT_EQ(protocol_.SendToFrame(nullptr), proto_error::kNoFrameData);
  TZMDataString data;
  EXPECT_EQ(protocol_.SendCommand(nullptr, 0x10, &data), proto_error::kMissingArgument);
  EXPECT_EQ(protocol_.GetTCPFrame()->Transact(nullptr), proto_error::kNoSocket);
}

}  // namespace
