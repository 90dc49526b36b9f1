// Axes sharing one line: one port object per port name, the port lock under concurrent polling,
// re-sends of garbled replies, silence, and a line that vanishes and comes back.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <thread>
#include <vector>

#include "drivers/manipulator/core/transport/com_port_settings.h"
#include "platform/serial_port.h"
#include "tests/manipulator_qsd/qsd_line_fixture.h"

namespace {

Zelmar::Object* PortOf(QSD& axis) {
  return axis.GetSerialProtocol()->GetSettings()->GetContainedObjectList()->Back();
}

TEST_F(QsdLineTest, AxesOnOnePortShareOnePortObject) {
  auto sim8 = MakeSimulator(8);
  sim8->AddController(5, 1);
  sim8->Start();

  auto a5 = MakeAxis(5);
  auto a6 = MakeAxis(6);
  auto b5 = MakeAxis(5, 8);
  int status = 0, position = 0, encoder = 0;
  for (QSD* axis : {a5.get(), a6.get(), b5.get()}) {
    ASSERT_EQ(axis->ReadStatus(&status, &position, &encoder), 0);
    EXPECT_EQ(status, 1);
  }
  EXPECT_EQ(PortCount(), 2);
  ASSERT_NE(PortOf(*a5), nullptr);
  EXPECT_EQ(PortOf(*a5), PortOf(*a6));
  EXPECT_NE(PortOf(*a5), PortOf(*b5));
  EXPECT_STREQ(PortOf(*b5)->GetName(), "COM8");

  // Two polling threads on the one line: the port lock keeps their frames apart.
  std::atomic<int> failures{0};
  auto pollMany = [&](QSD* axis) {
    for (int i = 0; i < 200; ++i) {
      int s = 0, p = 0, e = 0;
      if (axis->ReadStatus(&s, &p, &e) != 0 || s != 1) ++failures;
    }
  };
  std::thread t1(pollMany, a5.get()), t2(pollMany, a6.get());
  t1.join();
  t2.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(sim_->BadFrames(), 0u);

  // The port stays while one axis still uses it, and is closed with the last one.
  const std::string line = sim_->SlavePath();
  a5.reset();
  EXPECT_EQ(PortCount(), 2);
  ASSERT_EQ(a6->ReadStatus(&status, &position, &encoder), 0);
  platform::SerialPort other;
  EXPECT_EQ(other.Open(line), EBUSY);
  a6.reset();
  EXPECT_EQ(PortCount(), 1);
  EXPECT_EQ(other.Open(line), 0);
  other.Close();

  // Moving an axis to another port lets go of the old one.
  b5->SetCOM(kCom);
  EXPECT_EQ(PortCount(), 0);
  EXPECT_EQ(b5->GetCOM(), kCom);
  ASSERT_EQ(b5->ReadStatus(&status, &position, &encoder), 0);
  EXPECT_EQ(PortCount(), 1);
  EXPECT_STREQ(PortOf(*b5)->GetName(), "COM7");
}

TEST_F(QsdLineTest, GarbledAndCutRepliesAreSentAgain) {
  auto axis = MakeAxis(5);
  int speed = 0;
  ASSERT_EQ(axis->SetSpeed(1234), 0);

  uint64_t before = sim_->FramesReceived();
  sim_->CorruptReplies(3);
  EXPECT_EQ(axis->GetSpeed(&speed), 0);
  EXPECT_EQ(speed, 1234);
  EXPECT_EQ(sim_->FramesReceived() - before, 4u);

  before = sim_->FramesReceived();
  sim_->TruncateReplies(1);
  EXPECT_EQ(axis->GetSpeed(&speed), 0);
  EXPECT_EQ(sim_->FramesReceived() - before, 2u);

  // Garbled every time: no answer after the last re-send, and the words are not used.
  axis->GetSerialProtocol()->SetProtocolTimeOut(30);
  before = sim_->FramesReceived();
  sim_->CorruptReplies(1000);
  int status = 0, position = 55, encoder = 66;
  EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 3);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(position, 55);
  EXPECT_EQ(encoder, 66);
  // The last re-send timed out on our side; the simulator may count it a moment later.
  for (int i = 0; i < 500 && sim_->FramesReceived() - before < 11u; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(sim_->FramesReceived() - before, 11u);
  sim_->CorruptReplies(0);

  // Silence: every send times out, the axis reports no communication.
  sim_->SetSilent(true);
  EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 3);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(axis->GetLastStatus(), 4);
  auto* port = dynamic_cast<Zelmar::Port*>(PortOf(*axis));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->GetState(), Zelmar::Port::kOpen);  // silence is no reason to close the line
  sim_->SetSilent(false);
  EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 0);
  EXPECT_EQ(status, 1);
}

TEST_F(QsdLineTest, VanishedLineIsReopenedWhenItReturns) {
  auto axis = MakeAxis(5);
  int status = 0, position = 0, encoder = 0;
  ASSERT_EQ(axis->ReadStatus(&status, &position, &encoder), 0);
  ASSERT_EQ(axis->SetMotorPosition(321), 0);

  sim_->Vanish();
  EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 3);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 3);  // still gone: no hang, no crash

  sim_->Return();
  ASSERT_EQ(axis->ReadStatus(&status, &position, &encoder), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(position, 321);  // the same controller behind a new pseudo-terminal
}

TEST_F(QsdLineTest, AdapterPluggedInLaterIsFound) {
  ASSERT_EQ(::symlink("/nonexistent/ttyUSB9", (dir_.Path() + "/COM9").c_str()), 0);
  auto axis = MakeAxis(3, 9);
  int status = 0, position = 0, encoder = 0;
  int speed = 0;
  EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 3);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(axis->GetSpeed(&speed), 3);
  EXPECT_EQ(axis->ClearError(), 3);  // a missing port is no success, not even for a clear
  EXPECT_EQ(axis->GetSerialProtocol()->GetSettings()->Frame().lastError, ENOENT);

  auto sim9 = MakeSimulator(9);  // relinks COM9 to its pseudo-terminal
  sim9->AddController(3, 1);
  sim9->Start();
  EXPECT_EQ(axis->ReadStatus(&status, &position, &encoder), 0);
  EXPECT_EQ(status, 1);
}

}  // namespace
