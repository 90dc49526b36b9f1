// The framed protocol through the Vorlet plug-in (loaded with dlopen) against the controller
// peer on a real pseudo-terminal.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "device/protocol_errors.h"
#include "device/tzmcommdata.h"
#include "device/tzmserialprotocol2.h"
#include "frame_peer.h"
#include "platform/serial_port.h"
#include "tests/support/wait_for.h"

namespace {

using Kind = sim::PeerAction::Kind;

TZMObject* FindByName(TZMObject* owner, const std::string& name) {
  auto* list = owner->GetContainedObjectList();
  for (int i = 0; i < list->Count(); ++i)
    if (list->Get(i)->GetName() == name) return list->Get(i);
  return nullptr;
}

class SerialProtocolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string path = ORVEX_RUN_DIR "/dll/objects/Vorlet.so";
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }

  void SetUp() override {
    ASSERT_NE(library_, nullptr);
    auto create = reinterpret_cast<TZMObject* (*)()>(dlsym(library_, "CreateObject"));
    ASSERT_NE(create, nullptr);
    provider_ = create();
    ASSERT_NE(provider_, nullptr);
    std::string error;
    ASSERT_TRUE(peer_.StartPty(&error)) << error;
    comDir_ = std::filesystem::temp_directory_path() / ("orvex-proto-" + std::to_string(getpid()));
    ASSERT_TRUE(peer_.LinkAs(comDir_.string(), "COM5"));
    setenv("ORVEX_COM_DIR", comDir_.c_str(), 1);

    protocol_.SetDeviceAddress(200);
    protocol_.SetDeviceGroup(177);
    protocol_.SetDeviceLogicGroup(200);
    protocol_.SetDriverAddress(1);
    record_.GetCommSettings()->SetName("COM5");
    record_.GetCommSettings()->SetBaudRate(57600);
    record_.SetWriteTimeout(400);
    record_.SetReadTimeout(300);
    record_.SetPortPause(0);
    TZMObject* fd = FindByName(provider_, "FD");
    ASSERT_NE(fd, nullptr);
    protocol_.GetFDSignal()->ConnectToObject(fd);
  }

  void TearDown() override {
    delete provider_;
    unsetenv("ORVEX_COM_DIR");
    std::error_code ec;
    std::filesystem::remove_all(comDir_, ec);
  }

  uint32_t Send(uint8_t command, std::vector<uint8_t> bytes, int32_t replyLength) {
    TZMDataString data;
    for (uint8_t b : bytes) data.AddByte(b);
    record_.SetReplyLength(replyLength);
    record_.SetRequestReply(replyLength != 0);
    return protocol_.SendCommand(&record_, command, &data);
  }

  static void* library_;
  TZMObject* provider_ = nullptr;
  sim::FramePeer peer_;
  std::filesystem::path comDir_;
  TZMSerialProtocol2 protocol_;
  TZMCommData record_;
};
void* SerialProtocolTest::library_ = nullptr;

TEST_F(SerialProtocolTest, WorkedExampleOnTheWireAndTheReplyTakenApart) {
  ASSERT_EQ(Send(0x10, {0x01, 0x02}, 10), 0u);
  auto requests = peer_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], (sim::Bytes{0xAA, 0x02, 0xC8, 0xB1, 0xC8, 0x01, 0x10, 0x01, 0x02, 0x57}));
  uint8_t command = 0;
  TZMDataString data;
  ASSERT_EQ(protocol_.ReadReply(&record_, &command, &data), 0u);
  EXPECT_EQ(command, 0x10);
  ASSERT_EQ(data.GetLength(), 2);
  EXPECT_EQ(data.GetItem(0), 1);
  EXPECT_EQ(data.GetItem(1), 2);
}

struct ErrorCase {
  const char* name;
  Kind kind;
  uint32_t retries;
  std::vector<uint8_t> data;
  int32_t replyLength;
  uint32_t expected;
  size_t attempts;
};

TEST_F(SerialProtocolTest, ErrorCodesAndAttempts) {
  const ErrorCase cases[] = {
      {"answer", Kind::Answer, 3, {1, 2}, 10, 0, 1},
      {"bad checksum, three tries", Kind::BadChecksum, 3, {1, 2}, 10, 0x10000010, 3},
      {"cut short", Kind::ShortReply, 1, {1, 2}, 10, 0x10000010, 1},
      {"silent, tried once", Kind::Silent, 3, {1, 2}, 10, 0x10000050, 1},
      {"silent, retry count 40 tries twice", Kind::Silent, 40, {1, 2}, 10, 0x10000050, 2},
      {"echoes 0x11 with byte 10", Kind::EchoOther, 1, {1, 2, 3, 4}, 12, 0x10110400, 1},
      {"echoes 0x11, shorter than 11 bytes", Kind::EchoOther, 1, {1, 2}, 10, 0x1011FF00, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.ClearRequests();
    sim::PeerAction action;
    action.kind = c.kind;
    action.echoCommand = 0x11;
    peer_.SetDefaultAction(action);
    protocol_.SetProtocolRetryNo(c.retries);
    EXPECT_EQ(Send(0x10, c.data, c.replyLength), c.expected);
    EXPECT_EQ(peer_.RequestCount(), c.attempts);
  }
}

// Vorlet waits for a silent device exactly as long as the record's read time-out says: at the
// documented 50 and 250 ms the one try fails as "no reply", never before the time-out has passed
// (later only on a loaded machine).
TEST_F(SerialProtocolTest, ASilentDeviceFailsOnlyAfterTheReadTimeOut) {
  sim::PeerAction silent;
  silent.kind = Kind::Silent;
  peer_.SetDefaultAction(silent);
  protocol_.SetProtocolRetryNo(3);  // one try (see ErrorCodesAndAttempts)
  for (const uint32_t timeOut : {50u, 250u}) {
    SCOPED_TRACE(timeOut);
    peer_.ClearRequests();
    record_.SetReadTimeout(timeOut);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(0x10, {1, 2}, 10), proto_error::kNoReply);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(timeOut));
    EXPECT_LT(elapsed, std::chrono::milliseconds(timeOut) + std::chrono::seconds(30));
    EXPECT_TRUE(peer_.WaitForRequests(1, std::chrono::seconds(10)));
    EXPECT_EQ(peer_.RequestCount(), 1u);
  }
}

TEST_F(SerialProtocolTest, NoProviderDisabledAbortedAndNoPort) {
  TZMSerialProtocol2 lonely;
  TZMDataString data;
  record_.SetRequestReply(false);
  record_.SetReplyLength(0);
  // Nothing was sent, so a command without a reply must not pass for a success.
  EXPECT_EQ(lonely.SendCommand(&record_, 0x10, &data), proto_error::kNoConnection);

  protocol_.SetDeviceEnabled(false);
  EXPECT_EQ(Send(0x10, {}, 8), proto_error::kDeviceDisabled);
  protocol_.SetDeviceEnabled(true);
  EXPECT_EQ(peer_.RequestCount(), 0u);

  record_.SetAborted(true);
  EXPECT_EQ(Send(0x10, {}, 8), 0u);
  EXPECT_EQ(peer_.RequestCount(), 0u);
  record_.SetAborted(false);

  record_.GetCommSettings()->SetName("None");
  EXPECT_EQ(Send(0x10, {}, 8), proto_error::kNoConnection);
  EXPECT_EQ(protocol_.SendCommand(nullptr, 0x10, &data), proto_error::kMissingArgument);
}

TEST_F(SerialProtocolTest, PortLossFailsThenRecoversWithoutRestart) {
  ASSERT_EQ(Send(0x20, {7}, 9), 0u);
  peer_.ClosePty();
  EXPECT_EQ(Send(0x20, {7}, 9), proto_error::kNoConnection);  // vanished mid-run
  EXPECT_EQ(Send(0x20, {7}, 9), proto_error::kNoConnection);  // still gone: cannot reopen
  ASSERT_TRUE(peer_.ReopenPty());
  EXPECT_EQ(Send(0x20, {7}, 9), 0u);
  EXPECT_EQ(peer_.RequestCount(), 2u);
}

// A port is held only while a record uses it: the one a record leaves for another port is let go
// at once (its device can be opened again, under another name too) unless another record still
// uses it, and a port with no exchange for a while is let go as well.
TEST_F(SerialProtocolTest, APortNoRecordUsesIsLetGo) {
  auto free = [](const std::string& device) {
    platform::SerialPort probe;
    return probe.Open(device) == 0;  // our programs' exclusive lock
  };
  sim::FramePeer other;
  std::string error;
  ASSERT_TRUE(other.StartPty(&error)) << error;
  ASSERT_TRUE(other.LinkAs(comDir_.string(), "COM7"));
  std::filesystem::create_symlink(peer_.SlavePath(), comDir_ / "COM6");  // COM5's device, another name
  TZMCommData second;
  second.GetCommSettings()->SetName("COM7");
  second.SetWriteTimeout(400);
  second.SetReadTimeout(300);
  TZMDataString data;
  data.AddByte(7);
  auto sendOn = [&](TZMCommData& record, const char* port) {
    record.GetCommSettings()->SetName(port);
    record.SetReplyLength(9);
    record.SetRequestReply(true);
    return protocol_.SendCommand(&record, 0x20, &data);
  };

  ASSERT_EQ(sendOn(record_, "COM5"), 0u);
  EXPECT_FALSE(free(peer_.SlavePath()));
  EXPECT_EQ(sendOn(record_, "COM6"), 0u) << "the device the record left, under another name";
  EXPECT_EQ(sendOn(record_, "COM5"), 0u);

  // A port another record still uses stays open when one leaves it.
  ASSERT_EQ(sendOn(second, "COM7"), 0u);
  ASSERT_EQ(sendOn(record_, "COM7"), 0u);
  ASSERT_EQ(sendOn(record_, "COM5"), 0u);
  EXPECT_FALSE(free(other.SlavePath()));
  EXPECT_EQ(sendOn(second, "COM7"), 0u);

  // No exchange for a while: both ports are let go, and taken again by the next exchange.
  const auto quiet = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitFor([&] { return free(peer_.SlavePath()) && free(other.SlavePath()); }, 60));
  const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - quiet).count();
  std::printf("idle ports let go after %.1f s\n", after);
  EXPECT_GE(after, 4.0);
  EXPECT_EQ(sendOn(record_, "COM5"), 0u);
  EXPECT_FALSE(free(peer_.SlavePath()));
}

}  // namespace
