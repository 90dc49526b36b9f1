// The PLC access layer on the simulated PLC: the three PLC kinds, the pass-through of the active
// one, the cached register blocks and the composite operations.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "drivers/manipulator/core/plc/plc_protocol.h"
#include "drivers/manipulator/core/plc/qn_cpu.h"
#include "drivers/manipulator/core/plc/tzmfx3ucom.h"
#include "drivers/manipulator/core/plc/tzmq03ude_eth.h"
#include "outside/plc/simulated_control.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"

namespace {

// Puts a fresh simulated PLC behind the control factory for each test and runs time on a fake
// clock, so the age of a cached block can be set to the millisecond.
class PlcLayerTest : public ::testing::Test {
 protected:
  // Units create their controls while a PLCProtocol is constructed, so the factory has to be in
  // place before a test builds one. The factory replaced here is put back in TearDown.
  void SetUp() override { previous_ = plcsim::Install(plc_); }
  void TearDown() override { PLCControl::SetFactory(previous_); }

  std::unique_ptr<PLCProtocol> OpenedProtocol(int type) {
    auto protocol = std::make_unique<PLCProtocol>();
    // Selecting comes first, because Open answers -1 while no kind is selected.
    protocol->SelectDriver(type);
    EXPECT_EQ(protocol->Open(), 0);
    return protocol;
  }

  platform::FakeClock clock_;
  platform::ScopedClock scopedClock_{clock_};
  std::shared_ptr<plcsim::SimulatedPlc> plc_ = std::make_shared<plcsim::SimulatedPlc>();
  PLCControl::Factory previous_;
};

TEST_F(PlcLayerTest, NothingAnswersBeforeADriverIsSelected) {
  PLCProtocol protocol;
  EXPECT_EQ(protocol.GetDriverType(), -1);
  EXPECT_EQ(protocol.GetActive(), nullptr);
  EXPECT_EQ(protocol.Open(), -1);
  EXPECT_EQ(protocol.Close(), -1);
  EXPECT_EQ(protocol.SetPort(3), -1);
  EXPECT_EQ(protocol.GetPort(), -1);
  EXPECT_EQ(protocol.SetDevice2("M100", 1), -1);
  // Starts at 1 so that the 0 expected further down shows ReadRegister clearing its output on
  // failure.
  int word = 1;
  EXPECT_EQ(protocol.WriteDeviceBlock("D100", 1, &word), -1);
  double value = 1;
  EXPECT_EQ(protocol.WriteFloat("D1570", &value), -1);
  EXPECT_EQ(protocol.SetHostAddress("10.0.0.1"), -1);
  EXPECT_EQ(protocol.GetHostAddress(), "0.0.0.0");
  EXPECT_EQ(protocol.ReadRegister("D1612", &word), -1);
  EXPECT_EQ(word, 0);
  EXPECT_FALSE(protocol.IsAxisReady(1));
  // The refusals are made in the layer itself; none of the calls above may reach the PLC.
  EXPECT_EQ(plc_->Transactions(), 0);

  protocol.SelectDriver(PLCProtocol::kFX3U);
  // The number 5 is none of the three kinds, yet it is kept as given while the FX3U unit stays
  // active. The type number alone therefore does not tell which unit answers.
  protocol.SelectDriver(5);
  EXPECT_EQ(protocol.GetDriverType(), 5);
  EXPECT_EQ(protocol.GetActive(), static_cast<PLCInterface*>(protocol.GetFX3U()));
}

TEST_F(PlcLayerTest, ControlsAreSetUpPerKind) {
  // Construction alone sets these properties; no kind is selected and nothing is opened before
  // they are checked.
  PLCProtocol protocol;
  struct Case {
    PLCUnit* unit;
    std::vector<std::pair<const char*, int>> properties;
  };
  const Case cases[] = {
      {protocol.GetFX3U(),
       {{"ActCpuType", 520},
        {"ActBaudRate", 115200},
        {"ActControl", 8},
        {"ActPortNumber", 1},
        {"ActTimeOut", 1000}}},
      {protocol.GetQnCPU(),
       {{"ActCpuType", 128},
        {"ActBaudRate", 115200},
        {"ActControl", 8},
        {"ActPortNumber", 1},
        {"ActTimeOut", 0}}},
      {protocol.GetQ03UDE(), {{"ActCpuType", 144}, {"ActIONumber", 992}, {"ActTimeOut", 30000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit->GetName());
    // An assertion that ends the test, as the next line uses the pointer.
    ASSERT_NE(c.unit->GetControl(), nullptr);
    for (auto [name, value] : c.properties) EXPECT_EQ(c.unit->GetControl()->GetProperty(name), value) << name;
  }
  AnsiString host;
  EXPECT_TRUE(protocol.GetQ03UDE()->GetHostAddress(&host));
  EXPECT_EQ(host, TZMQ03UDE_ETH::kDefaultHostAddress);

  // Ports 1 to 253 on the serial kinds; the Ethernet kind has none.
  for (PLCInterface* serial :
       {static_cast<PLCInterface*>(protocol.GetFX3U()), static_cast<PLCInterface*>(protocol.GetQnCPU())}) {
    // 0 and 254 lie just outside the range and must leave the port at 1; 253 is the last one
    // accepted.
    EXPECT_EQ(serial->SetPort(0), -1);
    EXPECT_EQ(serial->SetPort(254), -1);
    EXPECT_EQ(serial->GetPort(), 1);
    EXPECT_EQ(serial->SetPort(253), 0);
    EXPECT_EQ(serial->GetPort(), 253);
  }
  EXPECT_EQ(protocol.GetQ03UDE()->SetPort(3), -1);
  protocol.SelectDriver(PLCProtocol::kQ03UDE);
  // Success is 1 here, unlike SetPort, which answers 0. A caller that tests for 0 would take a new
  // address for a failure.
  EXPECT_EQ(protocol.SetHostAddress("10.1.2.3"), 1);
  EXPECT_EQ(protocol.GetHostAddress(), "10.1.2.3");
}

TEST_F(PlcLayerTest, OpenFailuresAreShownWhenAsked) {
  platform::ScriptedDialogs dialogs;
  PLCProtocol protocol;
  // The result is passed through as it is and shown as eight hexadecimal digits: 25 is 0x19, hence
  // 0x00000019.
  plc_->SetOpenResult(25);
  EXPECT_EQ(protocol.GetFX3U()->Open(false), 25);
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_EQ(protocol.GetFX3U()->Open(true), 25);
  EXPECT_EQ(protocol.GetQ03UDE()->Open(true), 25);
  EXPECT_EQ(protocol.GetQnCPU()->Open(true), 25);
  const auto shown = dialogs.Shown();
  // Three units were asked to show their failure but only two did. The serial Q unit opens no
  // dialog and reports through its result alone.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "FX3U Open port error: 0x00000019");
  EXPECT_EQ(shown[1].text, "Q Open port error: 0x00000019");
  EXPECT_FALSE(protocol.GetQnCPU()->IsOpened());
}

TEST_F(PlcLayerTest, ControlsNotInstalledAreReportedAndRefuse) {
  // With no factory no control can be made. This has to happen before the protocol is constructed,
  // as the units report it during construction.
  PLCControl::SetFactory(nullptr);
  platform::ScriptedDialogs dialogs;
  PLCProtocol protocol;
  const auto shown = dialogs.Shown();
  // One report for each unit. The order of the three and the kind of dialog are fixed as well.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].kind, "MessageBox");
  EXPECT_EQ(shown[0].caption, "Error");
  EXPECT_EQ(shown[0].text,
            "ActiveX control: ActPcCom.dll is not installed on this system.\r\n"
            "Please install it to communicate with PLC Q00UJ unit");
  EXPECT_EQ(shown[1].kind, "ShowMessage");
  EXPECT_EQ(shown[1].text,
            "ActiveX control: ACTETHER.dll is not installed on this system.\r\n"
            "Please install it to communicate with PLC Qn unit");
  EXPECT_EQ(shown[2].text,
            "ActiveX control: ActPcCom.dll is not installed on this system.\r\n"
            "Please install it to communicate with PLC FX3U unit");
  EXPECT_EQ(protocol.GetQnCPU()->GetPort(), 0);
  EXPECT_EQ(protocol.GetFX3U()->GetPort(), -1);
  AnsiString host = "x";
  EXPECT_FALSE(protocol.GetQ03UDE()->GetHostAddress(&host));
  EXPECT_EQ(host, "0.0.0.0");
  for (int type : {0, 1, 2}) {
    protocol.SelectDriver(type);
    EXPECT_EQ(protocol.Open(), -1);
    EXPECT_EQ(protocol.SetDevice2("M100", 1), -1);
  }
}

TEST_F(PlcLayerTest, BlocksAreReadAtMostEvery400Ms) {
  auto protocol = OpenedProtocol(PLCProtocol::kFX3U);
  // Halted, so the simulated program does not write over the registers the test sets.
  plc_->SetProgramRunning(false);
  plc_->SetRegister(1612, 0x0081);
  plc_->SetRegister(104, 77);
  const int before = plc_->Transactions();
  int value = 0;
  EXPECT_EQ(protocol->ReadRegister("D1612", &value), 0);
  EXPECT_EQ(value, 0x0081);
  plc_->SetRegister(1612, 0x0003);
  // At an age of exactly 400 ms the block still counts as fresh; the extra millisecond further
  // down makes it due.
  clock_.Advance(400);
  EXPECT_EQ(protocol->ReadRegister("D1612", &value), 0);
  EXPECT_EQ(value, 0x0081);  // still the cached block
  EXPECT_EQ(plc_->Transactions(), before + 1);
  clock_.Advance(1);
  EXPECT_EQ(protocol->ReadRegister("D1612", &value), 0);
  EXPECT_EQ(value, 0x0003);
  EXPECT_EQ(plc_->Transactions(), before + 2);
  clock_.Advance(200);
  // D104 belongs to the lower block, which has its own age and has not been read yet, so this
  // costs a transaction of its own.
  EXPECT_EQ(protocol->ReadRegister("D104", &value), 0);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(plc_->Transactions(), before + 3);

  // A failed refresh of the upper block zeroes the lower one too, though it is not due.
  plc_->SetFailing(true);
  // The time is now 802 ms. The upper block, read at 401, is 401 ms old and due; the lower one,
  // read at 601, is only 201 ms old.
  clock_.Advance(201);
  EXPECT_EQ(protocol->ReadRegister("D1612", &value), -1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(protocol->ReadRegister("D104", &value), -1);
  EXPECT_EQ(value, 0);
  // One failed transaction settles both reads: D104 is refused from the zeroed block without
  // asking the PLC again.
  EXPECT_EQ(plc_->Transactions(), before + 4);
  EXPECT_FALSE(protocol->IsAxisReady(1));
  plc_->SetFailing(false);
  // The failed attempt starts a new waiting time too, so the PLC is asked again only after it has
  // passed.
  clock_.Advance(401);
  EXPECT_EQ(protocol->ReadRegister("D104", &value), 0);
  EXPECT_EQ(value, 77);
}

// A control whose reads of the upper block hang, as a PLC that does not answer does until its
// time-out, while it is told to.
class HangingControl : public plcsim::SimulatedControl {
 public:
  using SimulatedControl::SimulatedControl;
  // Holds up only reads that start at D1560, the first register of the upper block. The count goes
  // up before the wait, which tells the test that a reader is inside; with hang off the wait
  // returns at once.
  int32_t ReadDeviceBlock(const std::string& device, int32_t count, int32_t* words) override {
    if (device == "D1560") {
      std::unique_lock<std::mutex> lock(mutex);
      ++hanging;
      changed.notify_all();
      changed.wait(lock, [] { return !hang; });
    }
    return SimulatedControl::ReadDeviceBlock(device, count, words);
  }
  // Static because the protocol makes its control through the factory and the test holds no
  // pointer to it.
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline bool hang = false;
  static inline int hanging = 0;
};

// One reader waiting for a PLC that does not answer holds up no other reader: they are served
// from the blocks as they were.
TEST_F(PlcLayerTest, AReadWaitingForThePlcHoldsUpNoOtherReader) {
  // Replaces the factory from SetUp and must come before OpenedProtocol, which creates the
  // controls. TearDown still restores the one from before the test.
  PLCControl::SetFactory([this](const std::string& controlClass) -> std::unique_ptr<PLCControl> {
    return std::make_unique<HangingControl>(controlClass, plc_);
  });
  auto protocol = OpenedProtocol(PLCProtocol::kFX3U);
  plc_->SetProgramRunning(false);
  plc_->SetRegister(1612, 0x0081);
  plc_->SetRegister(104, 77);
  int value = 0;
  // Both blocks are filled while the PLC still answers. The upper one is read at 0 ms and the
  // lower one at 200, so at 401 ms only the upper one is due.
  ASSERT_EQ(protocol->ReadRegister("D1612", &value), 0);
  clock_.Advance(200);
  ASSERT_EQ(protocol->ReadRegister("D104", &value), 0);
  {
    std::lock_guard<std::mutex> lock(HangingControl::mutex);
    HangingControl::hang = true;
    // The fill above has already raised the count, so it starts again from 0 to show the hanging
    // read alone.
    HangingControl::hanging = 0;
  }
  clock_.Advance(201);  // the upper block is due, the lower one is not
  auto stuck = std::async(std::launch::async, [&] {
    int word = 0;
    return protocol->ReadRegister("D1612", &word);
  });
  {
    std::unique_lock<std::mutex> lock(HangingControl::mutex);
    // The other reader may start only once this one is inside the control; otherwise it might take
    // on the due refresh and hang itself.
    ASSERT_TRUE(HangingControl::changed.wait_for(lock, std::chrono::seconds(30), [] { return HangingControl::hanging > 0; }));
  }
  // Bounded, so a reader that waits for the hanging one fails the test instead of hanging it.
  auto others = std::async(std::launch::async, [&] {
    int lower = 0, upper = 0;
    const bool served = protocol->ReadRegister("D104", &lower) == 0 && protocol->ReadRegister("D1612", &upper) == 0;
    // The upper block is overdue, but its old content still has to be served: 0x0081 and a ready
    // axis 1.
    return served && lower == 77 && upper == 0x0081 && protocol->IsAxisReady(1);
  });
  const bool answered = others.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  {
    std::lock_guard<std::mutex> lock(HangingControl::mutex);
    // Changed under the mutex, so a waiting reader cannot miss it between checking the condition
    // and going to sleep.
    HangingControl::hang = false;
  }
  HangingControl::changed.notify_all();
  // Checked only after the hang is lifted. A future from std::async waits for its task when
  // destroyed, so leaving the test earlier would block on the hanging reader.
  ASSERT_TRUE(answered);
  EXPECT_TRUE(others.get());
  EXPECT_EQ(stuck.get(), 0);
}

TEST_F(PlcLayerTest, CachedFloatsMirrorsAndReadyBits) {
  auto protocol = OpenedProtocol(PLCProtocol::kQ03UDE);
  plc_->SetProgramRunning(false);
  // A float fills two registers with the low word first: 0x0000 in D1570 and 0x3F80 in D1571 make
  // 0x3F800000, which is 1.0.
  plc_->SetRegister(1570, 0x0000);
  plc_->SetRegister(1571, 0x3F80);
  // 0x0008 sets bit 3 alone, read below as M153; its neighbour M152 must stay clear.
  plc_->SetRegister(1653, 0x0008);
  plc_->SetRegister(1650, 0x0004);
  double f = 0;
  EXPECT_EQ(protocol->ReadFloat("D1570", &f), 0);
  EXPECT_EQ(f, 1.0);
  bool bit = false;
  EXPECT_EQ(protocol->ReadMirrorBit("M153", &bit), 0);
  EXPECT_TRUE(bit);
  EXPECT_EQ(protocol->ReadMirrorBit("M152", &bit), 0);
  EXPECT_FALSE(bit);
  // Set to true so that the false expected next has to come from the call.
  bit = true;
  EXPECT_EQ(protocol->ReadMirrorBit("M129", &bit), 0);
  EXPECT_FALSE(bit);
  // The 0x0004 in D1650 is bit 2. Bits count from 0 and axes from 1, so axis 3 is ready and axis 2
  // is not.
  EXPECT_TRUE(protocol->IsAxisReady(3));
  EXPECT_FALSE(protocol->IsAxisReady(2));
  // Names outside both blocks, or a float that would run past a block, are refused.
  int value = 5;
  // The numbers lie one step outside the blocks, which run from D100 to D209 and from D1560 to
  // D1659. The last two names hold no number at all.
  for (const char* name : {"D99", "D210", "D1559", "D1660", "Dx", ""}) {
    EXPECT_EQ(protocol->ReadRegister(name, &value), -1) << name;
    EXPECT_EQ(value, 0);
  }
  // D1659 is a valid register, but a float there would also need D1660.
  EXPECT_EQ(protocol->ReadFloat("D1659", &f), -1);
  EXPECT_EQ(protocol->ReadFloat("D209", &f), -1);
}

TEST_F(PlcLayerTest, CompositeOperations) {
  auto protocol = OpenedProtocol(PLCProtocol::kQ03UDE);
  plc_->SetProgramRunning(false);
  PLCInterface* q = protocol->GetActive();
  const double value = -2.5;
  EXPECT_EQ(q->WriteFloat("D120", &value), 0);
  double back = 0;
  EXPECT_EQ(q->ReadFloat("D120", &back), 0);
  EXPECT_EQ(back, -2.5);
  EXPECT_EQ(q->WriteFloat("D120", nullptr), -1);
  // Each value takes two registers, low word first: D200 gets 0x5678 and D201 gets 0x1234. The -2
  // in the next pair checks that the sign survives.
  const int values[2] = {0x12345678, -2};
  EXPECT_EQ(q->WriteInt32Array("D200", 2, values), 0);
  EXPECT_EQ(plc_->Register(200), 0x5678);
  EXPECT_EQ(plc_->Register(201), 0x1234);
  int read[2] = {};
  EXPECT_EQ(q->ReadInt32Array("D200", 2, read), 0);
  EXPECT_EQ(read[0], 0x12345678);
  EXPECT_EQ(read[1], -2);
  const double floats[3] = {1.0, 2.0, 3.0};
  EXPECT_EQ(q->WriteFloatArray("D300", 3, floats), 0);
  double floatsBack[3] = {};
  EXPECT_EQ(q->ReadFloatArray("D300", 3, floatsBack), 0);
  EXPECT_EQ(floatsBack[2], 3.0);

  // Counts at the limits are refused without a transaction; one below is one block.
  std::vector<int> many(200);
  int before = plc_->Transactions();
  EXPECT_EQ(q->ReadInt32Array("D1000", 200, many.data()), -1);
  EXPECT_EQ(plc_->Transactions(), before);
  // 199 values are 398 registers and still one transaction.
  EXPECT_EQ(q->ReadInt32Array("D1000", 199, many.data()), 0);
  EXPECT_EQ(plc_->Transactions(), before + 1);
  std::vector<double> fifty(50);
  // Float arrays have the lower limit, with 50 already refused where whole numbers go up to 199.
  EXPECT_EQ(q->ReadFloatArray("D1000", 50, fifty.data()), -1);
  // The serial Q PLC has no float arrays.
  EXPECT_EQ(protocol->GetQnCPU()->ReadFloatArray("D1000", 2, fifty.data()), -1);
}

TEST_F(PlcLayerTest, QnCpuNeedsItsLinkAndCachesD0ToD6) {
  PLCProtocol protocol;
  QnCPU* q = protocol.GetQnCPU();
  int words[7] = {};
  short relay = 9;
  EXPECT_EQ(q->ReadDeviceBlock("D0", 7, words), -1);
  EXPECT_EQ(q->GetDevice2("M40", &relay), -1);
  // On a closed link the output keeps its old value, unlike ReadRegister, which sets it to 0.
  EXPECT_EQ(relay, 9);
  ASSERT_EQ(q->Open(true), 0);
  EXPECT_TRUE(q->IsOpened());
  plc_->SetProgramRunning(false);
  plc_->SetRegister(3, 33);
  const int before = plc_->Transactions();
  // The first read after opening fills the cache for D0 to D6 in one transaction; reads inside
  // that range are then served from it.
  EXPECT_EQ(q->ReadDeviceBlock("D3", 2, words), 0);
  EXPECT_EQ(words[0], 33);
  plc_->SetRegister(3, 34);
  clock_.Advance(1000);
  // At exactly 1000 ms the cached 33 is still given; at 1001 ms the PLC is read again.
  EXPECT_EQ(q->ReadDeviceBlock("D3", 1, words), 0);
  EXPECT_EQ(words[0], 33);
  EXPECT_EQ(plc_->Transactions(), before + 1);
  clock_.Advance(1);
  EXPECT_EQ(q->ReadDeviceBlock("D3", 1, words), 0);
  EXPECT_EQ(words[0], 34);
  // D6 and beyond together come from the PLC itself.
  EXPECT_EQ(q->ReadDeviceBlock("D6", 2, words), 0);
  // Two fills of the cache and this read make three: two words from D6 reach D7, which the cache
  // does not hold.
  EXPECT_EQ(plc_->Transactions(), before + 3);

  // Relays M40-M47 come from one read of M32-M47.
  EXPECT_EQ(q->SetDevice2("M42", 1), 0);
  // The refused read before Open cached nothing, so this one goes to the PLC and finds the 1 just
  // written.
  EXPECT_EQ(q->GetDevice2("M42", &relay), 0);
  EXPECT_EQ(relay, 1);
  // A write leaves the cached relays as they are, so reading back straight after a write does not
  // confirm it.
  EXPECT_EQ(q->SetDevice2("M42", 0), 0);
  EXPECT_EQ(q->GetDevice2("M42", &relay), 0);
  EXPECT_EQ(relay, 1);  // cached for 800 ms
  clock_.Advance(801);
  EXPECT_EQ(q->GetDevice2("M42", &relay), 0);
  EXPECT_EQ(relay, 0);
  EXPECT_EQ(q->Close(), 0);
  EXPECT_FALSE(q->IsOpened());
}

}  // namespace
