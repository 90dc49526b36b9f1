// The device base on its own thread with the fake clock: fixed-rate cycle, first-run
// initialisation, minute tick, "CE" on and off, dummy mode, emit-on-connect and the watcher.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "device/tzmabstractacq20.h"
#include "device/tzmabstractdevice.h"
#include "framework/tzminifile.h"
#include "platform/clock.h"

namespace {

using Values = TZMList<int64_t*>;
using Channels = TZMList<TZMAcquisitor20ChannelsInfo*>;

// Gives the first contained object with exactly this name, or null. Join uses the result without a
// check, so a renamed signal would crash there rather than fail an expectation.
TZMObject* Find(TZMObject* owner, const std::string& name) {
  auto* list = owner->GetContainedObjectList();
  for (int i = 0; i < list->Count(); ++i)
    if (list->Get(i)->GetName() == name) return list->Get(i);
  return nullptr;
}

// Waits on whatever the device thread records.
struct Journal {
  // Guards every field here and the Listener's counters and lists too, since callbacks run on the
  // device thread as well as on the test's own.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint64_t> readCycles, minuteTicks, statuses;
  int firstRuns = 0;
  template <class Pred>
  bool WaitUntil(Pred pred) {
    // The predicate runs with the mutex held, so it must not lock it again. The limit is 20
    // seconds of real time, whatever the fake clock does, and false means it ran out. Only
    // callbacks that notify wake the wait early.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return pred(*this); });
  }
};

class TestDevice : public TZMAbstractDevice {
 public:
  TestDevice(Journal& journal, int channels) : journal_(journal) {
    // Values and channels are added in pairs, so index i means the same channel in both lists.
    for (int i = 0; i < channels; ++i) {
      GetValueList()->Add(new int64_t(0));
      auto* info = new TZMAcquisitor20ChannelsInfo();
      info->SetName("Channel" + std::to_string(i));
      GetChannelList()->Add(info);
    }
  }
  // The thread must be stopped here and not left to a base destructor: it calls this class's
  // overrides, which use journal_, and these are gone once this destructor has finished.
  ~TestDevice() override {
    Terminate();
    WaitFor(0xFFFFFFFFu);
  }
  void ReadCycle() override {
    // The signal goes out before the journal is locked, because Listener::OnStatus takes the same
    // mutex when it is called on this thread, and a std::mutex can't be locked twice by one
    // thread.
    StatusSignal->Emit(status.load());
    std::lock_guard lock(journal_.mutex);
    journal_.readCycles.push_back(platform::TickCount64());
    journal_.changed.notify_all();
  }
  void SendPendingRequests() override {}
  void FirstRunInit() override {
    std::lock_guard lock(journal_.mutex);
    ++journal_.firstRuns;
    journal_.changed.notify_all();
    // FirstRun is shared state of the device, so it is changed only under the object's write lock.
    WriteScope hold(this);
    FirstRun = false;
  }
  uint64_t GetStatusWord() override { return status.load(); }
  void MinuteTick() override {
    // There is no notification here; a waiting test sees the tick when the next read cycle wakes
    // it.
    std::lock_guard lock(journal_.mutex);
    journal_.minuteTicks.push_back(platform::TickCount64());
  }
  void SwitchOn(bool on) {
    // Works the switch by name, as an outside caller would: Push hands over the value and Fire
    // delivers it. ASSERT_NE returns from the function on failure, so a missing slot is never
    // dereferenced, and it also requires the function to return void.
    auto* ce = dynamic_cast<TZMSlot1<bool>*>(Find(this, "CE"));
    ASSERT_NE(ce, nullptr);
    ce->Push(on);
    ce->Fire();
  }
  std::atomic<uint64_t> status{0};

 private:
  Journal& journal_;
};

// A receiver for the device's signals, as a panel or a decoder would be.
class Listener : public TZMObject {
 public:
  explicit Listener(Journal& journal) : journal_(journal) {
    data.SetCallback(&Listener::OnData, this);
    info.SetCallback(&Listener::OnInfo, this);
    status.SetCallback(&Listener::OnStatus, this);
    state.SetCallback(&Listener::OnState, this);
    registration.SetCallback(&Listener::OnRegistration, this);
  }
  void OnData(Values* list) {
    std::lock_guard lock(journal_.mutex);
    dataCount++;
    // The values are copied out while the callback runs, so a test can look at them later without
    // touching the device's list. A null list still counts as a delivery and leaves lastValues
    // empty.
    lastValues.clear();
    if (list)
      for (int i = 0; i < list->Count(); ++i)
        lastValues.push_back(TZMAbstractAcq20::Convert__INT64ToDouble(static_cast<uint64_t>(*list->Get(i))));
    journal_.changed.notify_all();
  }
  void OnInfo(Channels*) {
    std::lock_guard lock(journal_.mutex);
    infoCount++;
  }
  void OnStatus(uint64_t value) {
    std::lock_guard lock(journal_.mutex);
    journal_.statuses.push_back(value);
    journal_.changed.notify_all();
  }
  void OnState(AnsiString name, bool communicating) {
    std::lock_guard lock(journal_.mutex);
    states.emplace_back(name, communicating);
  }
  void OnRegistration(TZMAbstractDevice::RegisterDevicePara* para) {
    std::lock_guard lock(journal_.mutex);
    registrations.push_back(para);
  }
  TZMSlot1<Values*> data;
  TZMSlot1<Channels*> info;
  TZMSlot1<uint64_t> status;
  TZMSlot2<AnsiString, bool> state;
  TZMSlot1<TZMAbstractDevice::RegisterDevicePara*> registration;
  int dataCount = 0, infoCount = 0;
  std::vector<double> lastValues;
  std::vector<std::pair<AnsiString, bool>> states;
  std::vector<TZMAbstractDevice::RegisterDevicePara*> registrations;

 private:
  Journal& journal_;
};

class DeviceTest : public ::testing::Test {
 protected:
  // Connecting makes the signals emit their current value at once, so a test that joins starts
  // with one data list, one info list, one state and one null registration already recorded.
  // Expected counts in the tests include these.
  void Join() {
    Find(&device, "MeasureDataList")->ConnectToObject(&listener.data);
    Find(&device, "MeasureInfoList")->ConnectToObject(&listener.info);
    Find(&device, "CommunicationState")->ConnectToObject(&listener.state);
    Find(&device, "RegisterDeviceAcq")->ConnectToObject(&listener.registration);
    Find(&device, "Status")->ConnectToObject(&listener.status);
  }
  // The order of these members matters. They are destroyed in reverse, so the device, whose
  // destructor ends its thread, goes before the journal and the clock that the thread uses.
  platform::FakeClock clock;
  platform::ScopedClock useClock{clock};
  Journal journal;
  TestDevice device{journal, 3};
  Listener listener{journal};
};

TEST_F(DeviceTest, NamedObjectsInOrderAndEmitOnConnect) {
  const char* names[] = {"CE", "AdministrationMode", "MeasureDataList", "MeasureInfoList", "Status",
                         "DeviceFileChanged", "LogMessage", "SignalAdministrationMode", "CommunicationState",
                         "RegisterDeviceAcq", "GetStatusDevice", "IpSetRemoteControl", "OpSendInfo"};
  auto* list = device.GetContainedObjectList();
  // The order is part of the contract, not only the names: saved parameters address contained
  // objects by position, so an object inserted here would shift the section names of those behind
  // it.
  ASSERT_EQ(list->Count(), 13);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(list->Get(i)->GetName(), names[i]);

  Join();
  EXPECT_EQ(listener.dataCount, 1);  // the current list, at once
  EXPECT_EQ(listener.infoCount, 1);
  ASSERT_EQ(listener.states.size(), 1u);
  // The name is still empty because the device has not been named yet.
  EXPECT_EQ(listener.states[0], std::make_pair(AnsiString(""), false));
  ASSERT_EQ(listener.registrations.size(), 1u);
  EXPECT_EQ(listener.registrations[0], nullptr);
}

TEST_F(DeviceTest, FixedRateCycleFirstRunAndMinuteTick) {
  Join();
  device.SetName("Oven");
  device.FSetRepeatTime(10000);
  device.SwitchOn(true);
  // Nine cycles at 10000 ms span about 80000 ms, enough to include a second minute tick.
  ASSERT_TRUE(journal.WaitUntil([](Journal& j) { return j.readCycles.size() >= 9; }));
  device.SwitchOn(false);
  std::lock_guard lock(journal.mutex);
  EXPECT_EQ(journal.firstRuns, 1);
  for (size_t i = 1; i < 9; ++i) {
    uint64_t step = journal.readCycles[i] - journal.readCycles[i - 1];
    EXPECT_GE(step, 10000u);
    // The fake clock may be one millisecond past the due time when a cycle runs, hence the spare
    // unit.
    EXPECT_LE(step, 10001u);
  }
  // The first read cycle ticks; the next tick waits for more than a minute.
  ASSERT_GE(journal.minuteTicks.size(), 2u);
  EXPECT_EQ(journal.minuteTicks[0], journal.readCycles[0]);
  // The limit is strict: a cycle exactly 60000 ms after the first tick does not tick, so the next
  // one, near 70000, may be the first that does.
  EXPECT_GT(journal.minuteTicks[1] - journal.minuteTicks[0], 60000u);
  EXPECT_LE(journal.minuteTicks[1] - journal.minuteTicks[0], 70002u);
  ASSERT_EQ(listener.registrations.size(), 2u);  // null on connect, then the device's record
  ASSERT_NE(listener.registrations[1], nullptr);
  EXPECT_EQ(listener.registrations[1]->deviceName, "Oven");
  EXPECT_EQ(listener.registrations[1]->values, device.GetValueList());
  EXPECT_EQ(listener.infoCount, 2);  // on connect, then at switch-on
}

TEST_F(DeviceTest, NeverSwitchedOnCallsNothing) {
  device.FSetRepeatTime(10);
  std::lock_guard lock(journal.mutex);
  EXPECT_EQ(journal.firstRuns, 0);
  EXPECT_TRUE(journal.readCycles.empty());
}

TEST_F(DeviceTest, DummyModeSimulatesWholeValues) {
  Join();
  TZMIniFile ini("");
  ini.WriteBool("Dev", "Driver_DummyMode", true);
  ini.WriteInteger("Dev", "Driver_RepeatTime", 100);
  device.LoadParameters("Dev", &ini);
  EXPECT_TRUE(device.GetDummyMode());
  EXPECT_EQ(device.FGetRepeatTime(), 100);
  device.SwitchOn(true);
  // The predicate reads the listener and not the journal it is given, which works because the same
  // mutex guards both. One of the four deliveries came from connecting, so three are from
  // simulated cycles.
  ASSERT_TRUE(journal.WaitUntil([this](Journal&) { return listener.dataCount >= 4; }));
  device.SwitchOn(false);
  std::lock_guard lock(journal.mutex);
  ASSERT_EQ(listener.lastValues.size(), 3u);
  for (double v : listener.lastValues) {
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 99.0);
    // A value with a fraction would lose it in the cast and no longer compare equal.
    EXPECT_EQ(v, static_cast<int>(v));
  }
  ASSERT_FALSE(journal.statuses.empty());
  // The 4 can't come from ReadCycle, which would emit the device's own status of 0 and which, as
  // checked below, never ran.
  EXPECT_EQ(journal.statuses.back(), 4u);
  EXPECT_EQ(journal.firstRuns, 0);
  EXPECT_TRUE(journal.readCycles.empty());
}

TEST_F(DeviceTest, DummyValuesAreWrittenUnderTheValueListsLock) {
  Join();
  device.SetDummyMode(true);
  device.FSetRepeatTime(100);
  // Waits in real time for the first status word. It needs the journal's mutex only, so it can be
  // used while the value list is locked.
  auto statusSeen = [this](std::chrono::milliseconds limit) {
    std::unique_lock lock(journal.mutex);
    return journal.changed.wait_for(lock, limit, [this] { return !journal.statuses.empty(); });
  };
  {
    // A reader holds the list (as the panel's editor does): no cycle may write or publish meanwhile.
    TZMRWSync::WriteScope reader(device.GetValueList());
    device.SwitchOn(true);
    EXPECT_FALSE(statusSeen(std::chrono::milliseconds(1000)));
  }
  // The block above has ended and released the list, so the held-up cycle can now go through;
  // waiting inside it would time out.
  EXPECT_TRUE(statusSeen(std::chrono::seconds(20)));
  device.SwitchOn(false);
}

TEST_F(DeviceTest, CommunicationWatcherReportsChangesOnly) {
  Join();
  device.SetName("Oven");
  auto* status = dynamic_cast<TZMSignal1<uint64_t>*>(Find(&device, "Status"));
  ASSERT_NE(status, nullptr);
  // Bit 0 set means no communication, and bit 1 has no influence. Starting from false, 1 changes
  // nothing, 0 reports true, 2 changes nothing, 1 reports false and 3 changes nothing, which makes
  // two reports from five words.
  for (uint64_t word : {0x1ull, 0x0ull, 0x2ull, 0x1ull, 0x3ull}) status->Emit(word);
  ASSERT_EQ(listener.states.size(), 3u);  // the one on connect, then true, then false
  EXPECT_EQ(listener.states[1], std::make_pair(AnsiString("Oven"), true));
  EXPECT_EQ(listener.states[2], std::make_pair(AnsiString("Oven"), false));
}

TEST_F(DeviceTest, RenameKeepsOneDevicePrefix) {
  device.SetName("Old");
  auto* channels = device.GetChannelList();
  EXPECT_EQ(channels->Get(0)->GetName(), "Old Channel0");
  // SetName on a channel replaces the whole name, prefix included. The next rename therefore finds
  // no "Old " in front, adds "New " and leaves the "Old" in the middle alone.
  channels->Get(1)->SetName("Zone Old x");  // carries the old name, but not in front
  device.SetName("New");
  EXPECT_EQ(channels->Get(0)->GetName(), "New Channel0");
  EXPECT_EQ(channels->Get(1)->GetName(), "New Zone Old x");
  // Renaming to the same name must replace the prefix by itself and not put a second one in front.
  device.SetName("New");
  EXPECT_EQ(channels->Get(0)->GetName(), "New Channel0");
  EXPECT_EQ(device.GetName(), "New");
}

TEST_F(DeviceTest, ParametersDefaultsAndRoundTrip) {
  TZMIniFile ini("");
  device.FSetRepeatTime(250);
  device.SetDummyMode(true);
  // A section without entries resets to the defaults, false and 1000; the 250 and true set before
  // do not survive.
  device.LoadParameters("Empty", &ini);
  EXPECT_FALSE(device.GetDummyMode());
  EXPECT_EQ(device.FGetRepeatTime(), 1000);
  device.FSetRepeatTime(300);
  device.SaveParameters("Saved", &ini);
  // The fallbacks 0 and true differ from the saved values, so a key that was not written would
  // show up as a failure.
  EXPECT_EQ(ini.ReadInteger("Saved", "Driver_RepeatTime", 0), 300);
  EXPECT_FALSE(ini.ReadBool("Saved", "Driver_DummyMode", true));
}

}  // namespace
