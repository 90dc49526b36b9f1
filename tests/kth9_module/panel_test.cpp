// The heating controller's panel as the shell shows it, on the controller simulator: both zones
// drawn at their places, each of the eight hot rectangles doing what it should (or nothing),
// hints, and a program started from the bottom bar. The rules behind the rectangles and texts
// are also checked without a window.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHelpEvent>
#include <QImage>
#include <QToolTip>

#include "device/tzmabstractacq20.h"
#include "device/tzmcommdata.h"
#include "device/tzmframetcp.h"
#include "../device_panel/device_panel_test_support.h"
#include "driver_on_simulator.h"
#include "panels/tzmeditform.h"
#include "panels/tzmtimereditform.h"
#include "platform/win_messages.h"
#include "platform/win_window.h"

namespace {

using namespace platform;
using kth9test::WaitFor;
using Logic = TZMKTHPanelLogic;

// ---- without a window ----

TEST(PanelLogic, ClicksAndHintsFollowTheZoneState) {
  Logic logic;
  logic.zones[1].regulatorOn = true;
  logic.zones[1].manual = true;
  struct Case {
    int x, y;
    Logic::Click::Kind kind;
    int zone;
    bool value;
    const char* hint;
  };
  const Case cases[] = {
      {131, 42, Logic::Click::kSwitchMode, 0, true, "Reg.Control"},  // first pixel of the rectangle
      {197, 57, Logic::Click::kSwitchMode, 0, true, "Reg.Control"},  // last pixel
      {198, 50, Logic::Click::kNothing, -1, false, ""},              // just outside
      {160, 140, Logic::Click::kNothing, -1, false, "Reg.Control"},  // zone 2 runs: no mode change
      {30, 80, Logic::Click::kSwitchRegulator, 0, true, "Regulator Off"},
      {30, 170, Logic::Click::kSwitchRegulator, 1, false, "Regulator On"},
      {100, 70, Logic::Click::kEditTime, 0, false, "Time"},
      {100, 160, Logic::Click::kNothing, -1, false, ""},  // zone 2 is manual: no editor, no hint
      {150, 100, Logic::Click::kEditSetPoint, 0, false, "Setpoint"},
      {150, 190, Logic::Click::kNothing, -1, false, ""},  // zone 2 runs: no set-point editor
      {5, 5, Logic::Click::kNothing, -1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const Logic::Click click = logic.LeftClick(c.x, c.y);
    EXPECT_EQ(click.kind, c.kind);
    EXPECT_EQ(click.zone, c.zone);
    EXPECT_EQ(click.value, c.value);
    const Logic::Hover hover = logic.PointerAt(c.x, c.y);
    EXPECT_EQ(hover.hint, *c.hint != 0);
    EXPECT_EQ(hover.text, c.hint);
  }
  EXPECT_EQ(logic.PointerAt(30, 80).x, 0);  // x - 30
  EXPECT_EQ(logic.PointerAt(100, 70).x, 85);  // x - 15
  EXPECT_EQ(logic.PointerAt(150, 100).x, 130);  // x - 20
  EXPECT_EQ(logic.PointerAt(150, 100).y, 130);  // y + 30
}

TEST(PanelLogic, TextsOfAZone) {
  Logic logic;
  logic.destinationInfo[0].SetMask("0");
  logic.destinationInfo[0].SetUnits("\xC2\xB0" "C");
  logic.zones[0].currentTemperature = 123.6;
  logic.zones[0].setPoint = 150.0;
  logic.zones[0].targetTime = 125;
  logic.zones[0].heatingTime = 7;
  EXPECT_EQ(logic.TemperatureText(0), "124\xC2\xB0" "C");
  EXPECT_EQ(logic.SetPointText(0), "150\xC2\xB0" "C");
  EXPECT_EQ(logic.TimeText(0), "02:05");  // off in timer mode: the target time
  logic.zones[0].regulatorOn = true;
  EXPECT_EQ(logic.TimeText(0), "00:07");  // on: the heating time
  logic.zones[0].regulatorOn = false;
  logic.zones[0].manual = true;
  EXPECT_EQ(logic.TimeText(0), "00:07");
  EXPECT_EQ(logic.ModeText(0), "MANUAL");
  EXPECT_EQ(logic.ModeText(1), "TIMER");
  logic.ReceiveStatus(1ull << 17);
  EXPECT_EQ(logic.TemperatureText(0), "SBR");
  EXPECT_EQ(logic.SetPointText(0), "150\xC2\xB0" "C");  // the set-point stays visible
  EXPECT_FALSE(logic.zones[1].sensorFault);
  EXPECT_FALSE(logic.ReceiveValues(std::vector<double>(11, 5.0)));  // fewer than twelve: unchanged
  EXPECT_EQ(logic.zones[0].currentTemperature, 123.6);
  EXPECT_EQ(logic.zones[0].name, "ZONE1");
  EXPECT_EQ(logic.zones[1].name, "ZONE2");
}

// ---- the panel on the simulator ----

class PanelOnSimulator : public kth9test::DriverOnSimulator {
 protected:
  HWND Handle() { return panel_->GetHandle(); }
  void Send(UINT message, WPARAM wParam, int x, int y) { SendMessage(Handle(), message, wParam, MAKELPARAM(x, y)); }
  void Click(int x, int y) {
    Send(WM_MOUSEMOVE, 0, x, y);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    Send(WM_LBUTTONUP, 0, x, y);
  }
  // Bright (text-white) pixels of the frame inside a box of window coordinates.
  static int WhitePixels(const QImage& frame, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const QRgb p = frame.pixel(x, y);
        if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200) ++count;
      }
    return count;
  }
  static bool Visible(TZMLayeredWindow* window) { return IsWindowVisible(window->GetHandle()); }
};

TEST_F(PanelOnSimulator, DrawsBothZonesWhereTheyBelong) {
  simulator_->Controller().With([](State& s) {
    s.zones[0].temperature = 123.6;
    s.zones[0].targetMinutes = 125;
    s.zones[1].regulatorOn = true;
    s.zones[1].manual = true;
    s.zones[1].heatingSeconds = 90 * 60;
    s.zones[1].sensorOk = false;
  });
  panel_->Show();
  SwitchOn();
  ASSERT_TRUE(WaitForPanel([](const Logic& l) { return l.zones[1].sensorFault && l.zones[0].currentTemperature > 100; }));
  const Logic shown = panel_->State();
  EXPECT_EQ(shown.TemperatureText(0), "124\xC2\xB0" "C");
  EXPECT_EQ(shown.SetPointText(0), "150\xC2\xB0" "C");
  EXPECT_EQ(shown.TimeText(0), "02:05");
  EXPECT_EQ(shown.ModeText(0), "TIMER");
  EXPECT_EQ(shown.TemperatureText(1), "SBR");
  EXPECT_EQ(shown.SetPointText(1), "200\xC2\xB0" "C");
  EXPECT_EQ(shown.TimeText(1), "01:30");
  EXPECT_EQ(shown.ModeText(1), "MANUAL");
  // The copies of the channel descriptions carry every field, mask and limits included.
  EXPECT_EQ(shown.destinationInfo[1].GetMask(), "0");
  EXPECT_EQ(shown.destinationInfo[1].GetMaximum(), 1200.0);
  EXPECT_EQ(shown.heatingTimeInfo[0].GetUnits(), "minutes");
  EXPECT_EQ(shown.heatingTimeInfo[0].GetDescription(), "Zone 1 Heating Time");

  // The size rule and the bottom bar.
  EXPECT_EQ(panel_->GetWidth(), panel_->BackgroundWidth());
  EXPECT_EQ(panel_->GetHeight(), panel_->BackgroundHeight() + 31);
  EXPECT_EQ(panel_->GetStatusBarTop(), panel_->BackgroundHeight() + 2);

  QImage frame;
  ASSERT_TRUE(WaitFor([&] {
    panel_->RedrawNow();
    frame = LayeredWindowFrame(Handle());
    return frame.height() == panel_->GetHeight() && WhitePixels(frame, 140, 62, 200, 85) > 40;
  }));
  std::filesystem::create_directories(ORVEX_BINARY_DIR "/screenshots");
  frame.save(ORVEX_BINARY_DIR "/screenshots/kth9_panel_frame.png");
  struct Box {
    const char* what;
    int x0, y0, x1, y1;
  };
  // White text in each field of both zones (zone 2 is 89 rows lower; its name 90).
  for (int z = 0; z < 2; ++z) {
    const int dy = z * 89;
    const Box boxes[] = {{"name", 13, 36 + z * 90, 73, 52 + z * 90}, {"control label", 83, 43 + dy, 128, 56 + dy},
                         {"mode", 135, 43 + dy, 195, 56 + dy},      {"time label", 63, 62 + dy, 100, 76 + dy},
                         {"time", 130, 62 + dy, 200, 85 + dy},      {"temperature label", 63, 90 + dy, 100, 102 + dy},
                         {"temperature", 75, 103 + dy, 125, 119 + dy}, {"set-point label", 129, 90 + dy, 180, 102 + dy},
                         {"set-point", 145, 103 + dy, 199, 119 + dy}};
    for (const Box& b : boxes) EXPECT_GT(WhitePixels(frame, b.x0, b.y0, b.x1, b.y1), 8) << "zone " << z + 1 << " " << b.what;
  }
  // No text right of the right-aligned fields' ends, nor in the empty gap between the zones.
  EXPECT_LT(WhitePixels(frame, 202, 62, 204, 85), 3);
  EXPECT_EQ(WhitePixels(frame, 80, 121, 200, 124), 0);
  // The lit "KTHBtnOff" on the running zone 2, the grey "KTHBtnOn" on zone 1.
  const QRgb off = frame.pixel(25, 80), on = frame.pixel(25, 169);
  EXPECT_GT(qRed(on), qGreen(on) + 60) << "zone 2's button is lit";
  EXPECT_LT(std::abs(qRed(off) - qBlue(off)), 40) << "zone 1's button is grey";
  // The bottom bar lies inside the window: the program lamp below the zones.
  const int lampY = panel_->GetStatusBarTop() - 18 + 33;
  ASSERT_LT(lampY, frame.height());
  EXPECT_GT(qAlpha(frame.pixel(8, lampY)), 200);
}

TEST_F(PanelOnSimulator, EachHotRectangleOpensItsEditorOrSwitchesItsZone) {
  RecorderPair<bool> modes(panel_->Named<TZMSignal2<int, bool>>("HeatingRegulatorMode"));
  RecorderPair<bool> regulators(panel_->Named<TZMSignal2<int, bool>>("HeatingRegulatorOn"));
  panel_->Show();
  SwitchOn();
  TZMTimerEditForm* timeEditor = panel_->GetTimeEditor();
  TZMEditForm* valueEditor = panel_->GetEditForm();

  // Time and set-point of both zones, which are off and in timer mode: their editors open.
  for (int z = 0; z < 2; ++z) {
    SCOPED_TRACE(z);
    Click(100, 70 + 89 * z);
    EXPECT_TRUE(Visible(timeEditor));
    EXPECT_EQ(timeEditor->GetName(), "Timer:");
    EXPECT_EQ(timeEditor->GetUnitLabel(), "[HH:MM]");
    timeEditor->Hide();
    Click(160, 100 + 89 * z);
    EXPECT_TRUE(Visible(valueEditor));
    EXPECT_EQ(valueEditor->GetName(), "Setpoint:");
    EXPECT_EQ(valueEditor->State().maximum, 1200.0);  // the zone's limits in its units
    EXPECT_EQ(valueEditor->State().value, z == 0 ? 150.0 : 200.0);  // the live set-point
  }
  // A step in the open editor of zone 2 sends the set-point to the controller.
  valueEditor->StepUp();
  EXPECT_TRUE(WaitForController([](const State& s) { return s.zones[1].setPointTenths == 2010; }));
  valueEditor->Hide();

  // Zone 1's control mode, then zone 2's regulator button.
  Click(160, 50);
  Click(37, 177);
  EXPECT_EQ(modes.Seen(), (std::vector<std::pair<int, bool>>{{0, true}}));
  EXPECT_EQ(regulators.Seen(), (std::vector<std::pair<int, bool>>{{1, true}}));
  ASSERT_TRUE(WaitForController([](const State& s) { return s.zones[0].manual && s.zones[1].regulatorOn; }));
  ASSERT_TRUE(WaitForPanel([](const Logic& l) { return l.zones[0].manual && l.zones[1].regulatorOn; }));

  // Now zone 1's time and zone 2's control mode and set-point do nothing.
  Click(100, 70);
  Click(160, 139);
  Click(160, 189);
  EXPECT_FALSE(Visible(timeEditor));
  EXPECT_FALSE(Visible(valueEditor));
  EXPECT_EQ(modes.Seen().size(), 1u);

  // Zone 2's control mode works again once it is off; zone 1's button switches it on.
  Click(37, 177);
  ASSERT_TRUE(WaitForPanel([](const Logic& l) { return !l.zones[1].regulatorOn; }));
  Click(160, 139);
  Click(37, 88);
  EXPECT_EQ(modes.Seen().back(), (std::pair<int, bool>{1, true}));
  EXPECT_EQ(regulators.Seen().back(), (std::pair<int, bool>{0, true}));
  EXPECT_TRUE(WaitForController([](const State& s) { return s.zones[1].manual && s.zones[0].regulatorOn; }));
  for (const auto& shown : dialogs_.Shown()) ADD_FAILURE() << shown.text;
}

TEST_F(PanelOnSimulator, HintsAppearOverTheFieldsAndGoElsewhere) {
  panel_->Show();
  SwitchOn();
  Send(WM_MOUSEMOVE, 0, 30, 80);
  ASSERT_TRUE(WaitFor([&] { return panel_->IsHintVisible(); }));
  EXPECT_EQ(panel_->GetHintText(), "Regulator Off");
  Send(WM_MOUSEMOVE, 0, 150, 190);
  EXPECT_EQ(panel_->GetHintText(), "Setpoint");
  Send(WM_MOUSEMOVE, 0, 120, 125);  // between the zones
  EXPECT_FALSE(panel_->IsHintVisible());
  Send(WM_MOUSEMOVE, 0, 160, 50);
  ASSERT_TRUE(WaitFor([&] { return panel_->IsHintVisible(); }));
  EXPECT_EQ(panel_->GetHintText(), "Reg.Control");
}

TEST_F(PanelOnSimulator, AProgramStartsFromTheBottomBar) {
  panel_->Show();
  SwitchOn();
  // One program: zone 2's set-point (the third program signal) to 175.
  auto* program = new TZMConfig;
  program->Name = "Bake";
  auto* parameter = new TZMConfigSignal;
  parameter->ID = 2;
  parameter->Checked = true;
  parameter->ChannelID = 1;
  parameter->SignalType = 3;
  parameter->Value = 175.0;
  program->Parameters.Add(parameter);
  panel_->Programs().GetConfigList()->Add(program);
  panel_->Programs().PublishNames();
  panel_->Programs().SetActiveConfig(0);
  const int top = panel_->GetStatusBarTop();
  Click(30, top + 12);
  EXPECT_TRUE(panel_->Programs().IsRunning());
  EXPECT_TRUE(WaitForController([](const State& s) { return s.zones[1].setPointTenths == 1750; }));
}

// A line that fails is named in the panel's tip beside "No communication": the device path of a
// serial port that is not there, the address of a TCP controller that refuses; the tip goes once
// the line answers again.
TEST_F(PanelOnSimulator, AFailingLineIsNamedInThePanelsTipUntilItAnswers) {
  // A TCP controller that refuses: a loopback port bound by a socket that never listens.
  const int refusing = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(refusing, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int refusingPort = ntohs(address.sin_port);
  // A serial adapter that is unplugged: its link names a device that is not there.
  const std::filesystem::path com9 = folder_.ComDir() / "COM9";
  std::filesystem::create_symlink(folder_.ComDir() / "unplugged", com9);
  ::setenv("ORVEX_COM_DIR", folder_.ComDir().c_str(), 1);
  // The host's frame provider carries the serial transactions; it goes after the device.
  void* vorletLibrary = dlopen((folder_.Path() / "dll/objects/Vorlet.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(vorletLibrary, nullptr) << dlerror();
  auto createObject = reinterpret_cast<TZMObject* (*)()>(dlsym(vorletLibrary, "CreateObject"));
  ASSERT_NE(createObject, nullptr);
  TZMObject* vorlet = createObject();
  struct AtEnd {
    std::function<void()> run;
    ~AtEnd() { run(); }
  } atEnd{[&] {
    app_.RemoveWindow(panel_);
    panel_ = nullptr;
    delete driver_;
    driver_ = nullptr;
    delete vorlet;
    ::close(refusing);
    ::unsetenv("ORVEX_COM_DIR");
  }};
  ASSERT_NE(vorlet, nullptr);
  FindContainedObject(device_, "FD")->ConnectToObject(FindContainedObject(vorlet, "FD"));
  TZMKTH9SerialProtocol* protocol = device_->GetProtocol();
  auto* record = dynamic_cast<TZMCommData*>(protocol->GetFrameData());
  ASSERT_NE(record, nullptr);
  record->GetCommSettings()->SetName("COM9");
  TZMFrameTCP* tcp = protocol->GetTCPProtocol()->GetTCPFrame();

  struct Case {
    const char* line;
    std::function<void()> choose;
    std::string tip;
  };
  const Case cases[] = {
      {"serial", [&] { protocol->SetCommunicationType(0); },
       "No communication: COM9: cannot open '" + com9.string() + "': No such file or directory"},
      {"TCP", [&] { tcp->SetPort(refusingPort); },
       "No communication: 127.0.0.1:" + std::to_string(refusingPort) + ": Connection refused"},
  };
  panel_->Show();
  SwitchOn();
  QWidget* window = WindowWidget(Handle());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(panel_->GetCommunicationTip(), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    c.choose();
    EXPECT_TRUE(WaitFor([&] { return panel_->GetNoCommunication() && panel_->GetCommunicationTip() == c.tip; }))
        << panel_->GetCommunicationTip();
    // The pointer resting on the panel brings the tip up.
    const QPoint at(100, 120);
    QHelpEvent rest(QEvent::ToolTip, at, window->mapToGlobal(at));
    QApplication::sendEvent(window, &rest);
    EXPECT_EQ(QToolTip::text().toStdString(), c.tip);
    QToolTip::hideText();
    // The line answers again: the tip goes.
    protocol->SetCommunicationType(1);
    tcp->SetPort(simulator_->TcpPort());
    EXPECT_TRUE(WaitFor([&] { return !panel_->GetNoCommunication() && panel_->GetCommunicationTip().empty(); }))
        << panel_->GetCommunicationTip();
  }
}

}  // namespace
