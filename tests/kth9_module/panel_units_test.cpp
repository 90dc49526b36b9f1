// The heating panel after a change of a zone's temperature units, on the controller simulator and
// through KTH9.so as the shell loads it: the panel, its hints and its set-point editor show the
// zone's new units and limits at once, a set-point typed there reaches the controller converted
// from the units the user saw, and a value typed in units that have changed since is never sent.
// Also: a panel destroyed while a device thread delivers to it.
#include <QComboBox>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "../device_panel/device_panel_test_support.h"
#include "driver_on_simulator.h"
#include "panels/tzmeditform.h"
#include "platform/win_window.h"

namespace {

using namespace platform;
using kth9test::WaitFor;
using Logic = TZMKTHPanelLogic;
const char kFahrenheit[] = "\xC2\xB0" "F";
const char kCelsius[] = "\xC2\xB0" "C";
using Channels = TZMList<TZMAcquisitor20ChannelsInfo*>;

// Sends a set-point to the device whenever the channel descriptions arrive: as a sender that
// checked the units just before they changed.
struct SetPointDuringTheChange {
  void OnChannels(Channels*) {
    if (armed) sender.Emit(0, 500.0);
  }
  bool armed = false;  // the signal delivers its current list on connecting: not a change
  TZMSignal2<int, double> sender;
  TZMSlot1<Channels*> slot;
};

TEST(PanelLogic, AChangeOfUnitsConvertsTheShownTemperaturesAtOnce) {
  Logic logic;
  TZMAcquisitor20ChannelsInfo celsius, fahrenheit, other;
  celsius.SetUnits(kCelsius);
  fahrenheit.SetUnits(kFahrenheit);
  std::vector<const TZMAcquisitor20ChannelsInfo*> list(12, &other);
  list[Logic::kDestination1] = &celsius;
  ASSERT_TRUE(logic.ReceiveChannels(list));
  logic.zones[0].currentTemperature = 100.0;
  logic.zones[0].setPoint = 0.0;
  list[Logic::kDestination1] = &fahrenheit;
  ASSERT_TRUE(logic.ReceiveChannels(list));
  EXPECT_DOUBLE_EQ(logic.zones[0].currentTemperature, 212.0);
  EXPECT_DOUBLE_EQ(logic.zones[0].setPoint, 32.0);
  ASSERT_TRUE(logic.ReceiveChannels(list));  // the same units again: nothing converted twice
  EXPECT_DOUBLE_EQ(logic.zones[0].currentTemperature, 212.0);
}

class PanelUnits : public kth9test::DriverOnSimulator {
 protected:
  void Click(int x, int y) {
    SendMessage(panel_->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessage(panel_->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(panel_->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  // Zone 1's units chosen in the setup form, then OK, as the user does it.
  void ChooseZone1Units(int index) {
    setup_->Show();
    ASSERT_TRUE(WaitFor([&] { return setup_->IsApplying(); }));
    setup_->ComboBoxZone1TempUnits->setCurrentIndex(index);
    emit setup_->ComboBoxZone1TempUnits->activated(index);
    setup_->ButtonOk->click();
  }
  void Type(TZMEditForm* editor, const char* text) {
    for (const char* c = text; *c; ++c) editor->KeyPress(*c);
  }
  static bool Visible(TZMLayeredWindow* window) { return IsWindowVisible(window->GetHandle()); }
};

TEST_F(PanelUnits, TheZonesNewUnitsReachThePanelAndItsEditorAndTheTypedValueGoesInThem) {
  simulator_->Controller().With([](State& s) { s.zones[0].temperature = 100.0; });
  panel_->Show();
  SwitchOn();
  ASSERT_TRUE(WaitForPanel([](const Logic& l) { return l.TemperatureText(0) == "100\xC2\xB0" "C"; }));

  ChooseZone1Units(2);  // °F
  // The panel follows without the device being switched off and on.
  ASSERT_TRUE(WaitForPanel([](const Logic& l) { return l.TemperatureText(0) == "212\xC2\xB0" "F"; }))
      << panel_->State().TemperatureText(0);
  const Logic shown = panel_->State();
  EXPECT_EQ(shown.SetPointText(0), "302\xC2\xB0" "F");  // 150 °C
  EXPECT_EQ(shown.TemperatureText(1), "22\xC2\xB0" "C");  // zone 2 keeps its units
  EXPECT_EQ(shown.destinationInfo[0].GetMinimum(), 32.0);
  EXPECT_EQ(shown.destinationInfo[0].GetMaximum(), 2192.0);

  panel_->RedrawNow();
  std::filesystem::create_directories(ORVEX_BINARY_DIR "/screenshots");
  LayeredWindowFrame(panel_->GetHandle()).save(ORVEX_BINARY_DIR "/screenshots/kth9_panel_fahrenheit.png");

  // The set-point editor of zone 1 shows °F and its limits; 212 typed there is 100 °C.
  SendMessage(panel_->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(160, 100));
  EXPECT_EQ(panel_->GetHintText(), "Setpoint");
  Click(160, 100);
  TZMEditForm* editor = panel_->GetEditForm();
  ASSERT_TRUE(Visible(editor));
  EXPECT_EQ(editor->GetUnitLabel(), "[\xC2\xB0" "F]");
  EXPECT_EQ(editor->State().minimum, 32.0);
  EXPECT_EQ(editor->State().maximum, 2192.0);
  Type(editor, "212");
  editor->Apply();
  EXPECT_TRUE(WaitForController([](const State& s) { return s.zones[0].setPointTenths == 1000; }))
      << simulator_->Controller().State().zones[0].setPointTenths;
  for (const auto& message : dialogs_.Shown()) ADD_FAILURE() << message.text;
}

TEST_F(PanelUnits, AValueTypedInUnitsThatHaveChangedSinceIsNeverSent) {
  panel_->Show();
  SwitchOn();
  auto* logSignal = dynamic_cast<TZMSignal2<AnsiString, int>*>(FindContainedObject(device_, "LogMessage"));
  ASSERT_NE(logSignal, nullptr);
  Recorder2<int> log(logSignal);

  // The editor is open in °C when the units become °F (the device's change, here made on this
  // thread so that nothing in between serves the panel's messages).
  Click(160, 100);
  TZMEditForm* editor = panel_->GetEditForm();
  ASSERT_TRUE(Visible(editor));
  ASSERT_EQ(editor->GetUnitLabel(), "[\xC2\xB0" "C]");
  device_->ChangeTempUnits(2, 0);
  Type(editor, "100");
  editor->Apply();
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].text,
            "The temperature units of zone 1 changed to \xC2\xB0" "F while its set-point was edited: 100\xC2\xB0" "C "
            "was not sent.");
  // The editor, still showing °C, closes once the panel serves its messages.
  ASSERT_TRUE(WaitFor([&] { return !Visible(editor); }));

  // So does one open when the units change again.
  Click(160, 100);
  ASSERT_TRUE(Visible(editor));
  EXPECT_EQ(editor->GetUnitLabel(), "[\xC2\xB0" "F]");
  device_->ChangeTempUnits(1, 0);
  ASSERT_TRUE(WaitFor([&] { return !Visible(editor); }));

  // A set-point that reaches the device while the units change is dropped, and logged.
  auto* infoSignal = dynamic_cast<TZMSignal1<Channels*>*>(FindContainedObject(device_, "MeasureInfoList"));
  ASSERT_NE(infoSignal, nullptr);
  SetPointDuringTheChange during;
  during.slot.SetCallback(&SetPointDuringTheChange::OnChannels, &during);
  during.sender.ConnectToObject(FindContainedObject(device_, "DestinationTemp"));
  infoSignal->ConnectToObject(&during.slot);
  during.armed = true;
  device_->ChangeTempUnits(0, 0);
  infoSignal->DisconnectObject(&during.slot);
  EXPECT_EQ(log.Texts().back(), "KTH9: Zone 1 (OVEN) set-point not taken: its temperature units were changing");
  EXPECT_EQ(log.Values().back(), 1);

  // Nothing of it reached the controller: its set-point is still the one it had.
  const size_t seen = simulator_->Peer().RequestCount();
  ASSERT_TRUE(WaitFor([&] { return simulator_->Peer().RequestCount() >= seen + 14; }));
  EXPECT_EQ(simulator_->Controller().State().zones[0].setPointTenths, 1500);
}

// The device's deliveries run on its thread; the panel may be deleted meanwhile. Its own
// destructor disconnects them before its members go (run under the sanitizers in CI).
TEST(PanelDestruction, DeliveriesDuringTheDestructionNeverReachAPanelPartlyGone) {
  for (int round = 0; round < 20; ++round) {
    auto* panel = new TZMKTHForm(nullptr, "KTH", "", nullptr, true);
    TZMSignal1<TZMList<int64_t*>*> values;
    TZMSignal1<TZMList<TZMAcquisitor20ChannelsInfo*>*> channels;
    TZMSignal1<uint64_t> status;
    TZMSignal2<int, AnsiString> names;
    values.ConnectToObject(panel->Named<TZMObject>("MeasureDataList"));
    channels.ConnectToObject(panel->Named<TZMObject>("ChannelInfoSlot"));
    status.ConnectToObject(panel->Named<TZMObject>("Status"));
    names.ConnectToObject(panel->Named<TZMObject>("ZoneName"));
    ValueList list({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    TZMList<TZMAcquisitor20ChannelsInfo*> infos;
    for (int i = 0; i < 12; ++i) infos.Add(new TZMAcquisitor20ChannelsInfo());
    std::atomic<bool> stop{false};
    std::atomic<int> deliveries{0};
    std::thread device([&] {
      for (int i = 0; !stop; ++i) {
        values.Emit(&list.list);
        channels.Emit(&infos);
        status.Emit(i % 2 ? 1ull << 17 : 0);
        names.Emit(i % 2, "ZONE");
        ++deliveries;
      }
    });
    ASSERT_TRUE(WaitFor([&] { return deliveries > 10; }));
    delete panel;
    const int after = deliveries;
    ASSERT_TRUE(WaitFor([&] { return deliveries > after + 10; }));  // the device goes on, to no one
    stop = true;
    device.join();
    infos.FreeAll();
  }
}

}  // namespace
