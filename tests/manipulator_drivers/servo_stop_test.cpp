// A group stop while a servo axis's poll waits on a PLC that does not answer: the other axes stop at
// once, and the servo axis's stop is the next call to reach the PLC once the call on the link is
// done, ahead of the calls queued for the link before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/axis/stop_together.h"
#include "drivers/manipulator/core/motors/servo.h"
#include "drivers/manipulator/core/plc/plc_protocol.h"
#include "drivers/manipulator/core/plc/plc_unit.h"
#include "outside/plc/simulated_control.h"
#include "tests/manipulator_core/fake_motor_driver.h"
#include "tests/support/wait_for.h"

namespace {

constexpr int kServoAxis = 1;

// A control whose every call on the link waits while the PLC is silent, as one that does not answer
// holds each call for its time-out; the test lets the waiting calls through one at a time.
class SilentControl : public plcsim::SimulatedControl {
 public:
  using SimulatedControl::SimulatedControl;
  int32_t ReadDeviceBlock(const std::string& device, int32_t count, int32_t* words) override {
    Arrive("read " + device);
    return SimulatedControl::ReadDeviceBlock(device, count, words);
  }
  int32_t WriteDeviceBlock(const std::string& device, int32_t count, const int32_t* words) override {
    Arrive("write " + device);
    return SimulatedControl::WriteDeviceBlock(device, count, words);
  }
  int32_t SetDevice(const std::string& device, int32_t value) override {
    Arrive("set " + device);
    return SimulatedControl::SetDevice(device, value);
  }
  int32_t GetDevice(const std::string& device, int32_t* value) override {
    Arrive("get " + device);
    return SimulatedControl::GetDevice(device, value);
  }

  struct Line {
    std::mutex mutex;
    std::condition_variable changed;
    bool silent = false;
    int passes = 0;                    // calls the silent PLC still lets through
    std::vector<std::string> arrived;  // calls that reached the PLC while it was silent, in order

    void Silence(bool on) {
      std::lock_guard<std::mutex> lock(mutex);
      silent = on;
      arrived.clear();
      changed.notify_all();
    }
    void LetOneThrough() {
      std::lock_guard<std::mutex> lock(mutex);
      ++passes;
      changed.notify_all();
    }
    std::vector<std::string> Arrived() {
      std::lock_guard<std::mutex> lock(mutex);
      return arrived;
    }
  };
  static Line& TheLine() {
    static Line line;
    return line;
  }

 private:
  static void Arrive(const std::string& call) {
    Line& line = TheLine();
    std::unique_lock<std::mutex> lock(line.mutex);
    if (!line.silent) return;
    line.arrived.push_back(call);
    line.changed.wait(lock, [&] { return !line.silent || line.passes > 0; });
    if (line.silent) --line.passes;
  }
};

// Another axis's controller on a line of its own.
class OtherController : public FakeMotorDriver {
 public:
  int Stop(bool) override {
    stopped = true;
    return kDone;
  }
  std::atomic<bool> stopped{false};
};

// Whether the thread sleeps (blocked on a lock, say) rather than runs.
bool Asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

TEST(ServoStop, AGroupStopGoesAheadOfThePollsQueuedOnASilentPlc) {
  auto plc = std::make_shared<plcsim::SimulatedPlc>();
  SilentControl::Line& line = SilentControl::TheLine();
  const PLCControl::Factory previous =
      PLCControl::SetFactory([plc](const std::string& controlClass) -> std::unique_ptr<PLCControl> {
        return std::make_unique<SilentControl>(controlClass, plc);
      });
  {
    PLCProtocol protocol;
    protocol.SelectDriver(PLCProtocol::kFX3U);
    ASSERT_EQ(protocol.Open(), 0);
    plc->AddAxis(kServoAxis, -500, 5000);
    auto* unit = dynamic_cast<PLCUnit*>(protocol.GetActive());
    ASSERT_NE(unit, nullptr);

    LinearAxis servoAxis, otherAxis;
    auto* servo = new Servo(&protocol);
    servo->SetAddress(kServoAxis);
    auto* other = new OtherController;
    ASSERT_EQ(servoAxis.SetMotorDriver(servo, MotorDriver::kServo), 0);  // polls from here on
    ASSERT_EQ(otherAxis.SetMotorDriver(other, MotorDriver::kQSD), 0);

    // The poll's call waits on the silent PLC, holding the link; a read of the other block queues for it.
    line.Silence(true);
    ASSERT_TRUE(WaitFor([&] { return line.Arrived().size() == 1; }));
    std::atomic<pid_t> queuedTid{0};
    auto queued = std::async(std::launch::async, [&] {
      queuedTid = ::gettid();
      int value = 0;
      return protocol.ReadRegister("D104", &value);
    });
    ASSERT_TRUE(WaitFor([&] { return queuedTid.load() != 0 && Asleep(queuedTid.load()); }));
    ASSERT_EQ(line.Arrived().size(), 1u);

    auto stop = std::async(std::launch::async, [&] { StopTogether::Stop({&servoAxis, &otherAxis}, false); });
    EXPECT_TRUE(WaitFor([&] { return other->stopped.load(); }, 5)) << "the other axis waited for the silent PLC";
    ASSERT_TRUE(WaitFor([&] { return unit->StopsWaiting() == 1; }));
    EXPECT_EQ(line.Arrived().size(), 1u);

    line.LetOneThrough();  // the poll's call ends, as at its time-out
    ASSERT_TRUE(WaitFor([&] { return line.Arrived().size() >= 2; }));
    const std::string stopRelay = "set " + Servo::DeviceName(Servo::kRelay, Servo::kStopRelay, kServoAxis);
    EXPECT_EQ(line.Arrived()[1], stopRelay);
    EXPECT_EQ(stop.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);  // still on the link

    line.Silence(false);
    EXPECT_EQ(stop.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(queued.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }
  PLCControl::SetFactory(previous);
}

}  // namespace
