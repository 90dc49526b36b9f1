// The heating-controller device against the simulator on a real pseudo-terminal: the cycle on
// its own thread with the fake clock, pending requests, units, state-change logs, the setup
// phase, parameters, and loss and recovery of the line.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "device/tzmabstractacq20.h"
#include "drivers/kth9/tzmkth9device.h"
#include "framework/tzminifile.h"
#include "kth9_line.h"
#include "platform/clock.h"

namespace {

using kth9test::FindByName;
using State = kth9sim::ControllerState;
using Values = TZMList<int64_t*>;

// What the device publishes, as a panel, a decoder and a log window would receive it.
class Recorder : public TZMObject {
 public:
  // The handlers run on whichever thread publishes, so what they touch is guarded by the mutex. In
  // the tests that switch the cycle on, that is the device's own thread.
  Recorder() {
    data.SetCallback(&Recorder::OnData, this);
    status.SetCallback(&Recorder::OnStatus, this);
    log.SetCallback(&Recorder::OnLog, this);
    names.SetCallback(&Recorder::OnName, this);
    communication.SetCallback(&Recorder::OnCommunication, this);
  }
  void Join(TZMKTH9Device& device) {
    FindByName(&device, "MeasureDataList")->ConnectToObject(&data);
    FindByName(&device, "Status")->ConnectToObject(&status);
    FindByName(&device, "LogMessage")->ConnectToObject(&log);
    FindByName(&device, "ZoneName")->ConnectToObject(&names);
    FindByName(&device, "CommunicationState")->ConnectToObject(&communication);
  }
  // The predicate runs with the mutex held, so it must read the fields directly; calling Logs() or
  // locking again from inside it would deadlock. A condition that already holds returns at once.
  // The 60 seconds are real time and do not depend on the fake clock.
  template <class Pred>
  bool WaitUntil(Pred pred) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), pred);
  }
  // Waits for a status word after the ones seen so far that satisfies `pred`.
  template <class Pred>
  bool WaitForNewStatus(Pred pred) {
    size_t from;
    {
      // The position is taken under the lock, which is then released. A word that arrives before
      // the wait starts has an index of at least `from` and still counts. Words are only appended,
      // so the index stays valid, and the iterator is rebuilt at each check because an append may
      // move the storage.
      std::lock_guard lock(mutex);
      from = statuses.size();
    }
    return WaitUntil([&] { return std::any_of(statuses.begin() + from, statuses.end(), pred); });
  }
  // Returns a copy, so a test can search it without holding the mutex while the device goes on
  // logging.
  std::vector<std::pair<AnsiString, int>> Logs() {
    std::lock_guard lock(mutex);
    return logs;
  }

  TZMSlot1<Values*> data;
  TZMSlot1<uint64_t> status;
  TZMSlot2<AnsiString, int> log;
  TZMSlot2<int, AnsiString> names;
  TZMSlot2<AnsiString, bool> communication;

  std::mutex mutex;
  std::condition_variable changed;
  int dataCount = 0;
  std::vector<double> values;
  std::vector<uint64_t> statuses;
  std::vector<std::pair<AnsiString, int>> logs;
  std::map<int, AnsiString> zoneNames;
  std::vector<bool> communicating;

 private:
  // Keeps the latest list only. The words are converted while the call lasts, so no pointer into
  // the device's list is kept. A null list still counts as a delivery and leaves `values` empty.
  void OnData(Values* list) {
    std::lock_guard lock(mutex);
    ++dataCount;
    values.clear();
    for (int i = 0; list && i < list->Count(); ++i)
      values.push_back(TZMAbstractAcq20::Convert__INT64ToDouble(static_cast<uint64_t>(*list->Get(i))));
    changed.notify_all();
  }
  void OnStatus(uint64_t word) {
    std::lock_guard lock(mutex);
    statuses.push_back(word);
    changed.notify_all();
  }
  void OnLog(AnsiString text, int messageClass) {
    std::lock_guard lock(mutex);
    logs.emplace_back(text, messageClass);
    changed.notify_all();
  }
  // Does not wake waiters, so a wait on a zone name alone would depend on some other publication
  // to be checked again. The tests wait for a status word and read the names afterwards.
  void OnName(int zone, AnsiString name) {
    std::lock_guard lock(mutex);
    zoneNames[zone] = name;
  }
  void OnCommunication(AnsiString, bool on) {
    std::lock_guard lock(mutex);
    communicating.push_back(on);
    changed.notify_all();
  }
};

// The 64-bit one matters because the status word is 64 bits wide; n must be 0 to 63.
constexpr uint64_t Bit(int n) { return 1ull << n; }

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    line_.Attach(device_.GetProtocol(), kth9test::Transport::Serial);
    recorder_.Join(device_);
  }
  void SwitchOn(bool on) {
    auto* ce = dynamic_cast<TZMSlot1<bool>*>(FindByName(&device_, "CE"));
    ASSERT_NE(ce, nullptr);
    ce->Call(on);
  }
  // The slot type is deduced from the arguments and must match exactly. Deliver("HeatingTime", 0,
  // 90.9) looks for a TZMSlot2<int, double>; writing 90 instead would look for <int, int>, and the
  // cast would give null and fail the assertion.
  template <class A, class B>
  void Deliver(const char* slot, A a, B b) {
    auto* target = dynamic_cast<TZMSlot2<A, B>*>(FindByName(&device_, slot));
    ASSERT_NE(target, nullptr) << slot;
    target->Call(a, b);
  }
  // Byte 6 of a recorded frame is the command code, so the result is the order in which commands
  // reached the simulator.
  std::vector<uint8_t> Commands() {
    std::vector<uint8_t> commands;
    for (const auto& frame : line_.Sim().Peer().Requests()) commands.push_back(frame[6]);
    return commands;
  }
  // Searches from the newest frame back. The data lies between the command byte and the last byte
  // of the frame, which is left out. A command that was never sent gives an empty result, which
  // then fails the comparison in the test.
  sim::Bytes LastData(uint8_t command) {
    auto requests = line_.Sim().Peer().Requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if ((*it)[6] == command) return sim::Bytes(it->begin() + 7, it->end() - 1);
    return {};
  }
  // Polls up to 6000 times with real 10 ms pauses, about 60 seconds in all. It looks at the
  // simulator's side, so it shows that a setting arrived, not that the device has read it back.
  bool WaitForController(const std::function<bool(const State&)>& pred) {
    for (int i = 0; i < 6000; ++i) {
      if (pred(line_.Controller().State())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The order of these members matters. The fake clock is in place before the line and the device
  // are built, and destruction runs backwards, so the device goes first while the recorder's
  // slots, the line and the clock still exist.
  platform::FakeClock clock_;
  platform::ScopedClock useClock_{clock_};
  kth9test::Line line_;
  Recorder recorder_;
  TZMKTH9Device device_;
};

TEST_F(DeviceTest, CycleSendsPendingRequestsFirstThenReadsAndPublishes) {
  line_.Controller().With([](State& s) {
    // The hundredths are there to be lost: 100.04 must come out as channel value 100.0.
    s.zones[0].temperature = 100.04;
    s.zones[0].fans = true;
    s.zones[0].continueHeating = true;
    s.zones[0].name = "OVENS";
    // Stored with leading blanks and small letters; the device must publish it as "ABC".
    s.zones[1].name = "  Abc";
    s.zones[1].manual = true;
  });
  SwitchOn(true);
  // A word of exactly 1 means that the controller does not answer, so such words are passed over.
  // The checks that follow need the values, names and logs of a pass to be out before its status
  // word.
  ASSERT_TRUE(recorder_.WaitUntil([&] { return !recorder_.statuses.empty() && recorder_.statuses.back() != 1; }));
  {
    std::lock_guard lock(recorder_.mutex);
    EXPECT_EQ(recorder_.statuses.back(),
              Bit(9) | Bit(11) | Bit(13) | Bit(14) | Bit(24) | Bit(28));  // both off; timer, manual; °C
    ASSERT_EQ(recorder_.values.size(), 12u);
    // Channels come in pairs, zone 1 on the even index and zone 2 on the odd one: temperatures at
    // 0 and 1, mode at 6 and 7 (1 is manual), set-points at 8 and 9, timer minutes at 10 and 11.
    const double expected[12] = {100.0, 22.0, 0, 0, 0, 0, 0, 1, 150.0, 200.0, 60, 60};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(recorder_.values[i], expected[i], 1e-9) << "channel " << i;
    EXPECT_EQ(recorder_.zoneNames[0], "OVENS");
    EXPECT_EQ(recorder_.zoneNames[1], "ABC");
    // The first read finds fans and continued heating on against stored flags that start at 0.
    EXPECT_EQ(recorder_.logs.at(0), std::make_pair(AnsiString("KTH9: Zone 1 () fans stop"), 2));
    // The parentheses are empty because these messages go out before the zone names have been read
    // for the first time.
    EXPECT_EQ(recorder_.logs.at(1), std::make_pair(AnsiString("KTH9: Zone 1 () continue heating start"), 2));
  }
  EXPECT_EQ(device_.GetControllerText(), "KTH9 SIM V1.00 ");

  // A panel's settings arrive through its signals and wait for the next cycle.
  TZMSignal2<int, double> setPoint, timer;
  setPoint.ConnectToObject(FindByName(&device_, "DestinationTemp"));
  timer.ConnectToObject(FindByName(&device_, "HeatingTime"));
  line_.Sim().Peer().ClearRequests();
  // Without this bracket the device thread could take the set-point before the timer is emitted,
  // and 17 and 18 would then go out in different cycles.
  device_.BeginWrite();  // both land in the same cycle
  setPoint.Emit(0, 250.0);
  timer.Emit(1, 90.9);
  device_.EndWrite();
  ASSERT_TRUE(WaitForController([](const State& s) { return s.zones[0].setPointTenths == 2500; }));
  // The set-point's arrival proves only that 17 was sent. Waiting for more requests lets the rest
  // of that cycle be recorded behind it.
  ASSERT_TRUE(line_.Sim().Peer().WaitForRequests(30, std::chrono::seconds(60)));
  auto commands = Commands();
  // A cycle may have been under way when the requests were cleared, so the list can begin with the
  // tail of its reads. The comparison therefore starts at the first 17.
  auto at = std::find(commands.begin(), commands.end(), 17);
  ASSERT_NE(at, commands.end());
  // Two writes, then the seven reads of a normal cycle.
  const std::vector<uint8_t> cycle = {17, 18, 83, 51, 50, 54, 253, 49, 56};
  // Must come before the nine-element copy, which would otherwise read past the end of a shorter
  // list.
  ASSERT_GE(commands.end() - at, 9);
  EXPECT_EQ(std::vector<uint8_t>(at, at + 9), cycle);
  if (at != commands.begin()) {
    EXPECT_EQ(*(at - 1), 56);  // the previous cycle ended with its reads
  }
  // The data holds hours and minutes, zone 2 first: 90.9 is cut to 90 minutes, which is 1 and 30,
  // and zone 1's 60 minutes are 1 and 0. One command carries both zones, so the untouched zone
  // must be filled in from its stored time.
  EXPECT_EQ(LastData(18), (sim::Bytes{1, 30, 1, 0}));  // zone 2: 90 min; zone 1 keeps its 60
  ASSERT_TRUE(recorder_.WaitUntil([&] { return recorder_.values.size() == 12 && recorder_.values[8] == 250.0; }));

  // A regulator click is read out and sent by the cycle, on the device thread.
  TZMSignal2<int, bool> regulator;
  regulator.ConnectToObject(FindByName(&device_, "HeatingRegulatorOn"));
  regulator.Emit(0, true);
  ASSERT_TRUE(WaitForController([](const State& s) { return s.zones[0].regulatorOn; }));
  ASSERT_TRUE(recorder_.WaitUntil([&] {
    return std::count(recorder_.logs.begin(), recorder_.logs.end(),
                      std::make_pair(AnsiString("KTH9: Zone 1 (OVENS) regulation start"), 2)) == 1;
  }));
  // Bit 8 is zone 1's regulator on, the counterpart of bit 9 in the first status word.
  ASSERT_TRUE(recorder_.WaitForNewStatus([](uint64_t w) { return w & Bit(8); }));
  SwitchOn(false);
  // The simulator counts unknown commands and data of the wrong length, so zero covers the form of
  // all requests in this run.
  EXPECT_EQ(line_.Controller().MalformedRequests(), 0u);
}

TEST_F(DeviceTest, SilenceAndVanishedLineAreReportedAndRecovered) {
  SwitchOn(true);
  // The two tests are not opposites: a good word needs only bit 0 clear, while a lost one must
  // equal 1, with no stale zone or unit bits left in it.
  auto good = [](uint64_t w) { return (w & 1) == 0; };
  auto lost = [](uint64_t w) { return w == 1; };
  ASSERT_TRUE(recorder_.WaitForNewStatus(good));

  line_.Sim().SetSilent(true);
  ASSERT_TRUE(recorder_.WaitForNewStatus(lost));
  int dataBefore;
  {
    std::lock_guard lock(recorder_.mutex);
    dataBefore = recorder_.dataCount;
    EXPECT_EQ(recorder_.communicating.back(), false);
  }
  // A second lost word shows that the cycle keeps running during the silence instead of stopping
  // at the first failure.
  ASSERT_TRUE(recorder_.WaitForNewStatus(lost));
  ASSERT_TRUE(recorder_.WaitUntil([&] { return recorder_.dataCount > dataBefore; }));  // values still go out

  line_.Sim().SetSilent(false);
  ASSERT_TRUE(recorder_.WaitForNewStatus(good));
  {
    std::lock_guard lock(recorder_.mutex);
    EXPECT_EQ(recorder_.communicating.back(), true);
  }

  // Here the port itself goes away, not just the answers. The device has to find it again by
  // itself, as the test does not switch it off and on.
  line_.Sim().Vanish();
  ASSERT_TRUE(recorder_.WaitForNewStatus(lost));
  std::string error;
  ASSERT_TRUE(line_.Sim().Return(&error)) << error;
  ASSERT_TRUE(recorder_.WaitForNewStatus(good));
  SwitchOn(false);
}

TEST_F(DeviceTest, DisplayUnitsConvertChannelsAndSetPoints) {
  // Unit codes are 0 for °C, 1 for K and 2 for °F, set for each zone separately. The cycle is not
  // switched on in this test; ReadStatus publishes before it returns, so the recorder can be
  // checked straight away.
  device_.SetTempUnits(0, 1);
  device_.SetTempUnits(1, 2);
  ASSERT_EQ(device_.ReadStatus(), 0);
  {
    std::lock_guard lock(recorder_.mutex);
    EXPECT_NEAR(recorder_.values[0], 22.0 + 273.15, 1e-9);
    EXPECT_NEAR(recorder_.values[1], 22.0 * 1.8 + 32, 1e-9);
    EXPECT_NEAR(recorder_.values[8], 150.0 + 273.15, 1e-9);
    EXPECT_NEAR(recorder_.values[9], 392.0, 1e-9);
  }
  auto* channels = device_.GetChannelList();
  EXPECT_EQ(channels->Get(8)->GetUnits(), "K");
  // The limits follow the units: 0 to 1200 °C becomes 273.15 to 1473.15 K, and 1200 × 1.8 + 32
  // gives 2192 °F.
  EXPECT_NEAR(channels->Get(8)->GetMinimum(), 273.15, 1e-9);
  EXPECT_NEAR(channels->Get(8)->GetMaximum(), 1473.15, 1e-9);
  EXPECT_EQ(channels->Get(1)->GetUnits(), "\xC2\xB0" "F");
  EXPECT_NEAR(channels->Get(1)->GetMaximum(), 2192.0, 1e-9);
  // Each zone has one bit per unit, at 24 + code for zone 1 and 28 + code for zone 2. Kelvin gives
  // 24 + 1 = 25 and Fahrenheit 28 + 2 = 30; the °C bits must be clear.
  EXPECT_EQ(device_.GetStatusWord() & (Bit(24) | Bit(25) | Bit(26) | Bit(28) | Bit(29) | Bit(30)), Bit(25) | Bit(30));

  line_.Sim().Peer().ClearRequests();
  Deliver("DestinationTemp", 0, 273.0);  // below 0 °C: ignored
  Deliver("DestinationTemp", 1, 2192.5);  // above 1200 °C: ignored
  device_.SendPendingRequests();
  // Ignored means not even queued: the pass has nothing to send.
  EXPECT_EQ(line_.Sim().Peer().RequestCount(), 0u);
  Deliver("DestinationTemp", 0, 1473.15);  // the channel's maximum is 1200 °C exactly
  // (212 − 32) / 1.8 = 100 °C, which the controller holds as 1000 tenths.
  Deliver("DestinationTemp", 1, 212.0);    // zone 2 converts with its own units
  device_.SendPendingRequests();
  State s = line_.Controller().State();
  EXPECT_EQ(s.zones[0].setPointTenths, 12000);
  EXPECT_EQ(s.zones[1].setPointTenths, 1000);
  Deliver("DestinationTemp", 0, 300.0);  // 26.85 °C, sent in whole degrees
  device_.SendPendingRequests();
  // The fraction is cut off, not rounded: 26.85 becomes 26 °C, or 260 tenths, where rounding would
  // give 270.
  EXPECT_EQ(line_.Controller().State().zones[0].setPointTenths, 260);
}

TEST_F(DeviceTest, AFailedRequestStaysPendingUntilTheControllerAnswers) {
  ASSERT_EQ(device_.ReadStatus(), 0);
  line_.Sim().Peer().ClearRequests();
  // The clicks only record: the settings are read and the switch is sent by the pass.
  Deliver("HeatingRegulatorOn", 0, true);
  Deliver("DestinationTemp", 0, 80.0);
  EXPECT_EQ(line_.Sim().Peer().RequestCount(), 0u);
  sim::PeerAction silent;
  silent.kind = sim::PeerAction::Kind::Silent;
  // Only one silent action is queued, so the first request of the next pass fails and the pass
  // after it is answered normally.
  line_.Sim().Peer().QueueAction(silent);
  device_.SendPendingRequests();
  EXPECT_EQ(Commands(), std::vector<uint8_t>{49});  // the read-out failed: nothing else went
  EXPECT_TRUE(device_.HasPendingRequests());
  line_.Sim().Peer().ClearRequests();
  device_.SendPendingRequests();
  // The repeated pass starts over with the whole settings read-out, 49 to 56, and only then sends
  // the switch (16) and the set-point (17).
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{49, 50, 51, 52, 55, 56, 16, 17}));
  EXPECT_EQ(line_.Controller().State().zones[0].setPointTenths, 800);
  EXPECT_TRUE(line_.Controller().State().zones[0].regulatorOn);
  EXPECT_FALSE(device_.HasPendingRequests());
  auto logs = recorder_.Logs();
  EXPECT_EQ(std::count(logs.begin(), logs.end(),
                       std::make_pair(AnsiString("KTH9: regulator request not sent; kept until the controller answers"), 0)),
            1);

  // Timer edits: the integer minutes, the other zone's stored time, and two edits in one cycle.
  Deliver("HeatingTime", 0, 90.9);
  device_.SendPendingRequests();
  // Zone 2 comes first with its stored 60 minutes as 1 and 0, then zone 1 with 90 minutes as 1 and
  // 30.
  EXPECT_EQ(LastData(18), (sim::Bytes{1, 0, 1, 30}));
  Deliver("HeatingTime", 0, 30.0);
  Deliver("HeatingTime", 1, 45.0);
  Deliver("HeatingTime", 1, 6000.0);  // out of range: ignored
  device_.SendPendingRequests();
  // The rejected 6000 must not displace the earlier 45, as the longest time is 5999 minutes. Both
  // edits travel in one request.
  EXPECT_EQ(LastData(18), (sim::Bytes{0, 45, 0, 30}));

  // Mode clicks on both zones in one cycle both reach the controller, over its auto-start flags.
  line_.Controller().With([](State& s) { s.zones[1].autoStartNoInterlock = true; });
  Deliver("HeatingRegulatorMode", 0, true);
  Deliver("HeatingRegulatorMode", 1, true);
  device_.SendPendingRequests();
  // Three bits are expected, one for each mode click and one for the auto-start flag. That flag
  // was set in the controller after the device's last read-out, so this pass must have fetched it
  // before writing; sending remembered flags would have cleared it.
  EXPECT_EQ(LastData(19), (sim::Bytes{0, 0, 0x10, 0x11}));

  // A failed fan-start write keeps the values the device knew.
  ASSERT_EQ(device_.ReadAllSettings(), 0);
  EXPECT_NEAR(device_.GetZone(0).FanStartTemperature, 50.0, 1e-9);
  // The two temperatures are taken or refused together: 60.0 is valid, but the 0.5 beside it keeps
  // both from being queued.
  device_.SetFanStartTemperatures(60.0, 0.5);  // outside 1..1200: ignored
  EXPECT_FALSE(device_.HasPendingRequests());
  device_.SetFanStartTemperatures(60.0, 70.0);
  // The reply is damaged, not the request. Without a valid answer the device must not take over
  // the new values, so it still reports 50.0 and sends the write again in the next pass.
  line_.Sim().CorruptReplies(1);
  device_.SendPendingRequests();
  EXPECT_NEAR(device_.GetZone(0).FanStartTemperature, 50.0, 1e-9);
  EXPECT_TRUE(device_.HasPendingRequests());
  device_.SendPendingRequests();
  EXPECT_NEAR(device_.GetZone(1).FanStartTemperature, 70.0, 1e-9);
  EXPECT_EQ(line_.Controller().State().zones[1].fanStartTenths, 700);
}

TEST_F(DeviceTest, ThreeRequestsSurviveFiveSilentCyclesAndArriveOnceItAnswers) {
  ASSERT_EQ(device_.ReadStatus(), 0);
  line_.Sim().SetSilent(true);
  Deliver("DestinationTemp", 1, 180.0);
  Deliver("HeatingTime", 0, 75.0);
  device_.SetZoneNames("oven", "bake");
  // The cycles are run on the test's own thread, so exactly five have finished when the checks
  // begin.
  for (int cycle = 0; cycle < 5; ++cycle) device_.ReadCycle();
  EXPECT_TRUE(device_.HasPendingRequests());
  EXPECT_NEAR(device_.GetZone(1).DestinationTemperature, 200.0, 1e-9);  // not zeroed
  {
    std::lock_guard lock(recorder_.mutex);
    // Guards the step back by five from the end in the next check, which needs at least five
    // words.
    ASSERT_GE(recorder_.statuses.size(), 5u);
    EXPECT_TRUE(std::all_of(recorder_.statuses.end() - 5, recorder_.statuses.end(), [](uint64_t w) { return w == 1; }));
  }
  auto logs = recorder_.Logs();
  // Five failed cycles with three waiting requests give a single class 0 message, so a long
  // silence does not flood the log.
  EXPECT_EQ(std::count_if(logs.begin(), logs.end(), [](const auto& l) { return l.second == 0; }), 1);
  EXPECT_EQ(logs.back(), std::make_pair(AnsiString("KTH9: Zone 2 (ZONE2) set-point not sent; kept until the controller answers"), 0));

  line_.Sim().SetSilent(false);
  device_.ReadCycle();
  State s = line_.Controller().State();
  EXPECT_EQ(s.zones[1].setPointTenths, 1800);
  EXPECT_EQ(s.zones[0].targetMinutes, 75);
  // Names are sent in capitals and filled with blanks on the left to five characters.
  EXPECT_EQ(s.zones[0].name, " OVEN");
  EXPECT_EQ(s.zones[1].name, " BAKE");
  EXPECT_FALSE(device_.HasPendingRequests());
}

TEST_F(DeviceTest, SetupPhaseHoldsBackAndCancelDiscards) {
  EXPECT_EQ(device_.BeginSetup(true), 1);
  EXPECT_TRUE(device_.IsSetupSuspended());
  // Cleared after BeginSetup, which itself talks to the controller: it returns 0 when there is no
  // answer, as the end of this test shows.
  line_.Sim().Peer().ClearRequests();
  Deliver("DestinationTemp", 0, 99.0);
  device_.SetZoneNames("oven", "x");
  device_.SendPendingRequests();
  EXPECT_EQ(line_.Sim().Peer().RequestCount(), 0u);
  device_.EndSetup(false);
  device_.SendPendingRequests();
  // Still nothing after the phase has ended: EndSetup(false) dropped the held requests and did not
  // just release them.
  EXPECT_EQ(line_.Sim().Peer().RequestCount(), 0u);

  EXPECT_EQ(device_.BeginSetup(true), 1);
  device_.SetZoneNames("oven", "x");
  device_.SetRampRates(5.0, 1, 2.5, 2);
  device_.RequestTempUnits(1, 0);
  device_.EndSetup(true);
  line_.Sim().Peer().ClearRequests();
  device_.SendPendingRequests();
  // Names (24) go out before ramp rates (23). The unit change needs no request, since units
  // concern only how the device shows its values.
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{24, 23}));
  State s = line_.Controller().State();
  EXPECT_EQ(s.zones[0].name, " OVEN");
  EXPECT_EQ(s.zones[1].rampUnits, 2);
  EXPECT_EQ(device_.GetTempUnits(0), 1);
  EXPECT_EQ(device_.GetZone(1).RampRate, 2.5);
  EXPECT_EQ(device_.GetZone(1).ContinuousTime, 0);

  line_.Sim().SetSilent(true);
  EXPECT_EQ(device_.BeginSetup(true), 0);
  device_.EndSetup(false);
  EXPECT_FALSE(device_.BeginSetup(false));
}

TEST_F(DeviceTest, LossesAreLoggedWithTheirClass) {
  // Zone 2's regulator is on so that losing its interlock is logged as class 0; the same loss in
  // zone 1, which is off, is class 1.
  line_.Controller().With([](State& s) {
    s.zones[1].regulatorOn = true;
    s.zones[1].name = "CHAMB";
  });
  ASSERT_EQ(device_.ReadStatus(), 0);
  ASSERT_EQ(device_.ReadStatus(), 0);  // the names are known from here on
  size_t before = recorder_.Logs().size();
  // All five losses are made in one step, so a single read finds them together and the order of
  // the messages can be checked.
  line_.Controller().With([](State& s) {
    s.zones[1].interlock = false;
    s.zones[1].sensorOk = false;
    s.zones[0].interlock = false;
    s.masterInterlock = false;
    s.powerOk = false;
  });
  ASSERT_EQ(device_.ReadStatus(), 0);
  auto logs = recorder_.Logs();
  std::vector<std::pair<AnsiString, int>> fresh(logs.begin() + static_cast<std::ptrdiff_t>(before), logs.end());
  const std::vector<std::pair<AnsiString, int>> expected = {
      {"KTH9: no master interlock", 0},
      {"KTH9: Zone 1 (ZONE1) no interlock", 1},  // its regulator is off
      {"KTH9: Zone 2 (CHAMB) no interlock", 0},
      {"KTH9: Zone 2 (CHAMB) sensor brake", 0},
      {"KTH9: Power failed", 0},
  };
  EXPECT_EQ(fresh, expected);
  // Five losses set five bits. Bit 17 is in the mask but not in the expected value, so it must
  // stay clear.
  EXPECT_EQ(device_.GetStatusWord() & (Bit(3) | Bit(16) | Bit(17) | Bit(18) | Bit(19) | Bit(20)),
            Bit(3) | Bit(16) | Bit(18) | Bit(19) | Bit(20));
}

TEST_F(DeviceTest, ChannelsNamedObjectsAndParameters) {
  auto* channels = device_.GetChannelList();
  ASSERT_EQ(channels->Count(), 12);
  EXPECT_EQ(channels->Get(0)->GetName(), "KTH9 Zone 1 Current Temperature");
  EXPECT_EQ(channels->Get(0)->GetUnits(), "\xC2\xB0" "C");
  EXPECT_EQ(channels->Get(5)->GetDescription(), "Off;On");
  EXPECT_EQ(channels->Get(7)->GetMask(), "ENUM");
  EXPECT_EQ(channels->Get(11)->GetMaximum(), 5999.0);
  EXPECT_EQ(channels->Get(3)->GetChartLineSize(), 2);
  // Compares pointers: the device must list the protocol's own signal object, not one of its own
  // with the same name.
  EXPECT_EQ(FindByName(&device_, "FD"), device_.GetProtocol()->GetFDSignal());
  for (const char* name :
       {"HeatingRegulatorMode", "HeatingRegulatorOn", "DestinationTemp", "HeatingTime", "ZoneName", "LineFault"})
    EXPECT_NE(FindByName(&device_, name), nullptr) << name;
  EXPECT_EQ(device_.FGetRepeatTime(), 1000);

  TZMIniFile ini("");
  ini.WriteInteger("Dev", "TempUnitsZ2", 2);
  ini.WriteString("Dev", "Ch3_Desc", "Bakeout timer");
  device_.LoadParameters("Dev", &ini);
  // No description for channel 4 was written to the section, so loading gives it this default.
  EXPECT_EQ(channels->Get(4)->GetDescription(), "Pressure from GMU channel 4");
  EXPECT_EQ(channels->Get(3)->GetDescription(), "Bakeout timer");
  EXPECT_EQ(channels->Get(4)->GetChartLineSize(), 1);
  // Channel 9 is zone 2's set-point, so it takes the unit from TempUnitsZ2, where 2 is °F.
  EXPECT_EQ(channels->Get(9)->GetUnits(), "\xC2\xB0" "F");
  device_.SaveParameters("Saved", &ini);
  // The fallbacks of -1 and an empty text differ from the saved values, so a key that was not
  // written would show up.
  EXPECT_EQ(ini.ReadInteger("Saved", "TempUnitsZ2", -1), 2);
  EXPECT_EQ(ini.ReadString("Saved", "Ch3_Desc", ""), "Bakeout timer");
  // Getting the fallback back proves that the key was not written: the repeat time is not among
  // the saved parameters.
  EXPECT_EQ(ini.ReadString("Saved", "Driver_RepeatTime", "absent"), "absent");
}

}  // namespace
