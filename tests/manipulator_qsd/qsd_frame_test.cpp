// The QSD frame and command results against an in-process peer that sees each transaction record
// as the frame object would: exact bytes, reply codes, re-sends and time-outs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "drivers/manipulator/core/transport/com_port_settings.h"
#include "drivers/manipulator/core/transport/frame_data.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stands where the frame object stands: records every request and answers as told.
class FakePeer : public Zelmar::Object {
 public:
  std::vector<Bytes> requests;
  std::function<void(Zelmar::FrameData&)> answer;

  // The sender must pass a Zelmar::Object pointer, because the void pointer carries no type and
  // the dynamic_cast works only from that base. A failed ASSERT leaves just this method, so the
  // test body runs on with an unanswered record.
  void Notify(void* data) override {
    auto* settings = dynamic_cast<Zelmar::COMPortSettings*>(static_cast<Zelmar::Object*>(data));
    ASSERT_NE(settings, nullptr);
    Zelmar::FrameData& f = settings->Frame();
    // Only the first sendLength bytes belong to the request, so the rest of the send buffer stays
    // out of the exact comparisons.
    requests.emplace_back(f.send.begin(), f.send.begin() + f.sendLength);
    // Status 0 means an exchange without line errors. An answer that wants a time-out or a device
    // error sets its flag afterwards.
    f.status = 0;
    if (answer) answer(f);
  }
};

// A well-formed reply with the given code and words.
std::function<void(Zelmar::FrameData&)> Reply(uint8_t code, std::vector<uint32_t> words,
                                              bool goodSum = true) {
  // Captures by copy, since the returned function is called long after Reply's arguments are gone.
  return [=](Zelmar::FrameData& f) {
    f.receive.fill(0);
    f.receive[0] = 0xAA;
    f.receive[1] = static_cast<uint8_t>(4 * words.size());
    f.receive[6] = code;
    // Each word goes out high byte first: 0x00050003 becomes 00 05 00 03 from byte 7 on.
    for (size_t i = 0; i < words.size(); ++i)
      for (int b = 0; b < 4; ++b) f.receive[7 + 4 * i + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
    // The place of the checksum comes from the replyLength the protocol asked for, not from the
    // number of words given. The sum covers bytes 1 to last - 1, leaving out the 0xAA start byte
    // and the sum itself.
    const uint32_t last = f.replyLength - 1;
    uint8_t sum = SerialProtocol::Checksum(reinterpret_cast<const char*>(f.receive.data()) + 1, last - 1);
    f.receive[last] = goodSum ? sum : static_cast<uint8_t>(sum + 1);
  };
}

class QsdFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    protocol_.ConnectObject(&peer_);
    protocol_.SetDeviceAddress(5);
    protocol_.SetLogicalGroup(1);
  }
  void TearDown() override { protocol_.DisconnectObject(&peer_); }

  // Declared before protocol_, so it is destroyed after it and the connected peer outlives the
  // protocol.
  FakePeer peer_;
  QSDSerialProtocol protocol_;
};

TEST_F(QsdFrameTest, RequestBytesMatchTheLineLayout) {
  peer_.answer = Reply('Z', {0});
  ASSERT_EQ(protocol_.SetSteps(1024), 0);
  ASSERT_EQ(peer_.requests.size(), 1u);
  // 1024 is 0x00000400, sent high byte first behind the command letter 0x5A. The last byte is the
  // sum of everything after 0xAA: 04+05+53+01+01+5A+04 = BC in hex.
  EXPECT_EQ(peer_.requests[0],
            (Bytes{0xAA, 0x04, 0x05, 0x53, 0x01, 0x01, 0x5A, 0x00, 0x00, 0x04, 0x00, 0xBC}));

  peer_.answer = Reply('J', {0});
  ASSERT_EQ(protocol_.SetEncoderRatio(3, 5), 0);
  const Bytes& ratio = peer_.requests.back();
  // The denominator travels in the high half of the word and the numerator in the low half, the
  // reverse of the argument order.
  EXPECT_EQ(Bytes(ratio.begin() + 7, ratio.begin() + 11), (Bytes{0x00, 0x05, 0x00, 0x03}));

  peer_.answer = Reply('S', {82, 0, 0});
  int error = 0, status = 0, position = 0, encoder = 0;
  ASSERT_EQ(protocol_.ReadStatus(&error, &status, &position, &encoder), 0);
  // This request carries four FF bytes as data. The checksum keeps only the low byte:
  // 04+05+53+01+01+53 is B1, and adding FF four times takes 4 off modulo 256, giving AD.
  EXPECT_EQ(peer_.requests.back(),
            (Bytes{0xAA, 0x04, 0x05, 0x53, 0x01, 0x01, 0x53, 0xFF, 0xFF, 0xFF, 0xFF, 0xAD}));

  peer_.answer = Reply('a', {0});
  int word = 0;
  ASSERT_EQ(protocol_.GetAcceleration(&word), 0);  // no data words: an 8-byte frame
  EXPECT_EQ(peer_.requests.back(),
            (Bytes{0xAA, 0x00, 0x05, 0x53, 0x01, 0x01, 0x61, 0x61 + 0x05 + 0x53 + 0x01 + 0x01}));
  EXPECT_EQ(SerialProtocol::Checksum(nullptr, 4), 0);
}

TEST_F(QsdFrameTest, ReplyWordsAndCodes) {
  int numerator = 0, denominator = 0;
  peer_.answer = Reply('j', {0x00050003});
  ASSERT_EQ(protocol_.GetEncoderRatio(&numerator, &denominator), 0);
  EXPECT_EQ(numerator, 3);
  EXPECT_EQ(denominator, 5);
  // Only the low byte of each half is used: 0x0123 yields 0x23 and 0x0456 yields 0x56.
  peer_.answer = Reply('j', {0x01230456});
  ASSERT_EQ(protocol_.GetEncoderRatio(&numerator, &denominator), 0);
  EXPECT_EQ(numerator, 0x56);
  EXPECT_EQ(denominator, 0x23);

  peer_.answer = Reply('S', {82, 1234, static_cast<uint32_t>(-77)});
  // error starts at 9, so the 0 expected below must have been written by the call.
  int error = 9, status = 0, position = 0, encoder = 0;
  ASSERT_EQ(protocol_.ReadStatus(&error, &status, &position, &encoder), 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(status, 82);
  EXPECT_EQ(position, 1234);
  EXPECT_EQ(encoder, -77);

  struct Case {
    uint8_t code;
    int result;
    int error;
  };
  // Code 0x83 still counts as success but hands back error 3, while 0x81 gives result 1. A code
  // that is neither of these nor the command's own letter, such as 0x99 or 0x00, gives result 2.
  for (const Case c : {Case{0x81, 1, 2}, Case{0x83, 0, 3}, Case{0x99, 2, 2}, Case{0x00, 2, 2}}) {
    peer_.answer = Reply(c.code, {7});
    int w = 0;
    // Reset for each case, so that a value left by the previous one cannot satisfy the check.
    error = -1;
    EXPECT_EQ(protocol_.Transaction('v', 1, 0, &error, &w, nullptr, nullptr), c.result) << int(c.code);
    EXPECT_EQ(error, c.error) << int(c.code);
  }
  // The reply code of a clear is not examined.
  peer_.answer = Reply(0x81, {0});
  EXPECT_EQ(protocol_.ClearError(), 0);
}

TEST_F(QsdFrameTest, TimeOutLeavesWordsAndErrorUntouched) {
  peer_.answer = [](Zelmar::FrameData& f) { f.status = Zelmar::FrameTimeOut; };
  int error = 42, w1 = 11, w2 = 12, w3 = 13;
  // Result 3 stands for no answer. The odd starting values show that a time-out writes neither the
  // error nor the words.
  EXPECT_EQ(protocol_.Transaction('S', 3, 1, &error, &w1, &w2, &w3), 3);
  EXPECT_EQ(error, 42);
  EXPECT_EQ(w1, 11);
  EXPECT_EQ(w2, 12);
  EXPECT_EQ(w3, 13);
  EXPECT_EQ(peer_.requests.size(), 11u);  // the first send and ten re-sends

  peer_.requests.clear();
  peer_.answer = [](Zelmar::FrameData& f) { f.status = Zelmar::FrameWriteError; };
  EXPECT_EQ(protocol_.Transaction('v', 1, 0, &error, &w1, nullptr, nullptr), 3);
  // Unlike a time-out, a failed write does set the error, to 2, though the result is 3 in both
  // cases and the word stays as it was.
  EXPECT_EQ(error, 2);
  EXPECT_EQ(w1, 11);

  peer_.answer = [](Zelmar::FrameData& f) { f.status = Zelmar::FrameReadError | Zelmar::FrameDeviceGone; };
  // The previous call left 2 here, so without this reset the check below would pass even if
  // nothing were written.
  error = 0;
  EXPECT_EQ(protocol_.Transaction('v', 1, 0, &error, &w1, nullptr, nullptr), 3);
  EXPECT_EQ(error, 2);
}

TEST_F(QsdFrameTest, GarbledRepliesAreSentAgainThenFailAsNoAnswer) {
  int calls = 0;
  auto good = Reply('v', {500});
  auto bad = Reply('v', {500}, false);
  // The first three replies carry a wrong checksum and the fourth is good, hence four requests
  // below. The locals are captured by reference, so this answer is valid only while the test body
  // runs.
  peer_.answer = [&](Zelmar::FrameData& f) { (++calls <= 3 ? bad : good)(f); };
  int speed = 0;
  EXPECT_EQ(protocol_.GetSpeed(&speed), 0);
  EXPECT_EQ(speed, 500);
  EXPECT_EQ(peer_.requests.size(), 4u);

  peer_.requests.clear();
  peer_.answer = bad;
  speed = 7;
  int error = 0;
  int w = 0;
  EXPECT_EQ(protocol_.Transaction('v', 1, 0, &error, &w, nullptr, nullptr), 3);
  EXPECT_EQ(error, 2);
  EXPECT_EQ(peer_.requests.size(), 11u);
  // The getter passes result 3 on and leaves the caller's 7 in place, although each garbled reply
  // carried 500.
  EXPECT_EQ(protocol_.GetSpeed(&speed), 3);
  EXPECT_EQ(speed, 7);

  // Group 255 reaches many controllers: written once, its reply used as it came.
  for (int broadcast : {0, 1}) {
    peer_.requests.clear();
    protocol_.SetLogicalGroup(broadcast ? 255 : 1);
    // The first pass broadcasts by address 255 in group 1, the second by group 255 with address 5.
    // The peer still answers with the wrong checksum, so result 0 after one request shows that
    // neither the check nor the re-send applies here.
    protocol_.SetDeviceAddress(broadcast ? 5 : 255);
    EXPECT_EQ(protocol_.GetSpeed(&speed), 0);
    EXPECT_EQ(peer_.requests.size(), 1u);
  }
}

TEST(QsdUnroutedTest, ProtocolThatReachesNoPortGetsNoAnswer) {
  QSDSerialProtocol lone;  // joined to no frame
  lone.SetDeviceAddress(5);
  lone.SetLogicalGroup(1);
  int speed = 7;
  EXPECT_EQ(lone.GetSpeed(&speed), 3);
  EXPECT_EQ(speed, 7);
  // A clear ignores the reply code but still needs a reply, so an unconnected protocol gives 3 and
  // not 0.
  EXPECT_EQ(lone.ClearError(), 3);
}

TEST_F(QsdFrameTest, PortNumberAndTimeOut) {
  EXPECT_EQ(protocol_.GetCOM(), -1);  // "COM" alone
  protocol_.SetCOM(7);
  EXPECT_EQ(protocol_.GetCOM(), 7);
  EXPECT_STREQ(protocol_.GetSettings()->GetName(), "COM7");
  EXPECT_EQ(protocol_.GetPortNumber(), 7);
  EXPECT_EQ(protocol_.GetProtocolTimeOut(), 50);
  EXPECT_EQ(protocol_.GetSettings()->GetTimeOut(), 50u);
  protocol_.SetProtocolTimeOut(120);
  // The protocol's time-out is handed on to the port settings, the record that the frame receives.
  EXPECT_EQ(protocol_.GetSettings()->GetTimeOut(), 120u);
  EXPECT_EQ(protocol_.GetSettings()->GetLineSettings().baudRate, 56000u);
}

}  // namespace
