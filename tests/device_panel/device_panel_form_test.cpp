/*
 * Drives a layered device panel the way its surroundings do: window messages for the user, named
 * signals and slots for devices and hosts, and scripted answers for dialogs and menus. Results are
 * read from the panel's state, from recorded signals and from the pixels of its window. Threads
 * that play the device are joined before state is checked, while painting and widget changes
 * follow on the GUI thread and are awaited with WaitFor. The fake clock, its scope and the dialogs
 * exist before the panel is built and outlive it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "device_panel_test_support.h"
#include "tests/device_panel/test_panel.h"
#include "framework/tzminifile.h"
#include "panels/tmanageconfigurationform.h"
#include "panels/tzmabstractlayereddeviceform.h"
#include "panels/tzmeditform.h"
#include "panels/tzmlayeredapplication.h"
#include "panels/tzmpopupmenu.h"
#include "panels/tzmsplashscreen.h"
#include "panels/tzmtrayicon.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"
#include "platform/win_messages.h"
#include "platform/win_window.h"

using namespace platform;

namespace {

QRgb Pixel(HWND hwnd, int x, int y) { return LayeredWindowFrame(hwnd).pixel(x, y); }

struct PanelTest : ::testing::Test {
  FakeClock clock{1000000};
  ScopedClock scope{clock};
  ScriptedDialogs dialogs;
  TZMLayeredApplication app;
  std::unique_ptr<TestPanel> panel;

  void SetUp() override {
    panel = std::make_unique<TestPanel>("Oven", true);
    app.AddWindow(panel.get());
  }
  // The menu chooser is static and may hold references to a finished test's locals, so it is
  // cleared here. The window leaves the application before it is destroyed, so no dead pointer
  // stays registered.
  void TearDown() override {
    TZMPopupMenu::SetChooserForTesting(nullptr);
    app.RemoveWindow(panel.get());
    panel.reset();
  }
  HWND Handle() { return panel->GetHandle(); }
  // SendMessage returns after the window has handled the message, so a test can check the panel's
  // state on the next line.
  void Send(UINT message, WPARAM wParam, int x, int y) { SendMessage(Handle(), message, wParam, MAKELPARAM(x, y)); }
  // The pointer is moved to the spot first, and button down and up share one position, which sets
  // a click apart from a drag.
  void Click(int x, int y) {
    Send(WM_MOUSEMOVE, 0, x, y);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    Send(WM_LBUTTONUP, 0, x, y);
  }
};

TEST_F(PanelTest, NamedObjectsInTheFormObject) {
  EXPECT_EQ(panel->GetFormObject()->GetName(), "Oven");
  EXPECT_NE(panel->Named<TZMSlot1<int>>("StateRemoteControl"), nullptr);
  ASSERT_NE(panel->Named<TZMSignal1<int>>("SetRemoteControl"), nullptr);
  EXPECT_EQ(panel->Named<TZMSignal1<int>>("SetRemoteControl")->GetValue(), 0);
  // The extra parentheses keep the macro from splitting its argument at the comma between the
  // template types.
  EXPECT_NE((panel->Named<TZMSignal2<AnsiString, TZMList<AnsiString>*>>("ConfigList")), nullptr);
  EXPECT_NE((panel->Named<TZMSignal2<AnsiString, unsigned char>>("ConfigTrigger")), nullptr);
  EXPECT_NE((panel->Named<TZMSignal2<AnsiString, int>>("LogMessage")), nullptr);
  EXPECT_NE(panel->Named<TZMSlot1<int>>("SlotDLLAttachMode"), nullptr);
  EXPECT_NE(panel->Named<TZMSlot1<TZMList<int64_t*>*>>("MeasureDataList"), nullptr);
  EXPECT_NE(panel->Named<TZMSlot1<TZMList<TZMAcquisitor20ChannelsInfo*>*>>("ChannelInfoSlot"), nullptr);
  EXPECT_NE((panel->Named<TZMSlot2<AnsiString, AnsiString>>("SetProcessAndRun")), nullptr);
  EXPECT_NE(panel->Named<TZMSignal1<bool>>("ProjectFileChanged"), nullptr);
  EXPECT_NE(panel->Named<TZMSignal1<bool>>("ProcessRun"), nullptr);
  EXPECT_NE(panel->Named<TZMSignal>("UnitConverter"), nullptr);
  EXPECT_NE(panel->Named<TZMSlot>("ClearConfigs"), nullptr);
  EXPECT_FALSE(panel->RemoteControl().IsButtonEnabled()) << "a new panel shows no remote lamp";
  EXPECT_EQ(panel->GetStatusBarTop(), 227);
  // Later tests click by fixed coordinates: (30, 240) lies inside this area, which spans 22 to 42
  // across and 235 to 250 down.
  EXPECT_EQ(panel->GetStartStopArea(), QRectF(22, 235, 20, 15));
  EXPECT_EQ(panel->GetProgramButtonArea(), QRectF(172, 235, 27, 15));
}

TEST_F(PanelTest, StatusWordsFromTheDeviceThread) {
  Recorder2<int> log(panel->Named<TZMSignal2<AnsiString, int>>("LogMessage"));
  TZMSignal1<uint64_t> status;
  TZMSlot1<uint64_t> statusSlot;
  statusSlot.SetCallback(&TZMAbstractLayeredDeviceForm::ReceiveStatus,
                         static_cast<TZMAbstractLayeredDeviceForm*>(panel.get()));
  status.ConnectToObject(&statusSlot);
  std::thread device([&] {
    // Bit 0 marks a failed exchange. The third 1 logs, the next two stay quiet, and 0 resets the
    // count; two more 1s and 0x19 make three again and log a second time. 0x19 also has bits 3 and
    // 4 set, which raise the error and warning flags.
    for (uint64_t word : {1, 1, 1, 1, 1, 0, 1, 1, 0x19}) status.Emit(word);
  });
  device.join();
  // Once per outage: the third of five, then the third after a good word.
  EXPECT_EQ(log.Texts(), (std::vector<AnsiString>{"Oven: No communication", "Oven: No communication"}));
  EXPECT_EQ(panel->GetCommunicationErrorCount(), 3);
  EXPECT_TRUE(panel->GetErrorFlag());
  EXPECT_TRUE(panel->GetWarningFlag());
  // A fourth bad word in the same outage adds no message.
  status.Emit(1);
  EXPECT_EQ(log.Texts().size(), 2u);
  status.Emit(0);
  EXPECT_FALSE(panel->GetNoCommunication());
  EXPECT_EQ(panel->GetCommunicationErrorCount(), 0);
}

TEST_F(PanelTest, ChannelDescriptionsFollowTheDevice) {
  TZMList<TZMAcquisitor20ChannelsInfo*> channels;
  for (const char* name : {"T1", "T2", "T3"}) {
    auto* c = new TZMAcquisitor20ChannelsInfo();
    c->SetName(name);
    c->SetUnits("°C");
    // Differs from the default of 0, so the check below can tell a copied bound from one left
    // alone.
    c->SetMinimum(5);
    channels.Add(c);
  }
  panel->ReceiveChannelsInfo(&channels);
  ASSERT_EQ(panel->GetChannelList()->Count(), 3);
  EXPECT_EQ(panel->GetChannelList()->Get(2)->GetName(), "T3");
  EXPECT_EQ(panel->GetChannelList()->Get(2)->GetUnits(), "°C");
  EXPECT_EQ(panel->GetChannelList()->Get(2)->GetMinimum(), 0.0) << "bounds are not copied";
  // The info object is deleted before its cell leaves the list. The panel's own list then has to
  // shrink with the next delivery and not keep T3.
  delete channels.Get(2);
  channels.DeleteLast();
  panel->ReceiveChannelsInfo(&channels);
  ASSERT_EQ(panel->GetChannelList()->Count(), 2);
  EXPECT_EQ(panel->GetChannelList()->Get(1)->GetName(), "T2");
  // A null list counts as no channels and empties the panel's list.
  panel->ReceiveChannelsInfo(nullptr);
  EXPECT_EQ(panel->GetChannelList()->Count(), 0);
  channels.FreeAll();
}

TEST_F(PanelTest, AttachModeGivesATrayIconOnLayeredPanelsOnly) {
  // Bit 16 asks for the tray icon and bit 17 adds the Exit entry to it, so 0x30000 asks for both
  // and 0x20000 has no icon to add to.
  panel->Named<TZMSlot1<int>>("SlotDLLAttachMode")->Call(0x20000);
  EXPECT_EQ(panel->GetTrayIcon(), nullptr) << "bit 17 alone does nothing";
  panel->Named<TZMSlot1<int>>("SlotDLLAttachMode")->Call(0x10000);
  ASSERT_NE(panel->GetTrayIcon(), nullptr);
  EXPECT_FALSE(panel->GetExitEntry());
  EXPECT_EQ(panel->BuildTrayMenu().Describe(), (std::vector<AnsiString>{"-", "About"}));
  TZMTrayIcon* first = panel->GetTrayIcon();
  panel->AttachMode(0x30000);
  EXPECT_EQ(panel->GetTrayIcon(), first) << "one icon per panel";
  EXPECT_EQ(panel->BuildTrayMenu().Describe(), (std::vector<AnsiString>{"-", "About", "Exit"}));

  TestPanel plain("Plain", false);
  plain.AttachMode(0x30000);
  EXPECT_EQ(plain.GetTrayIcon(), nullptr);
  plain.Minimize();  // without a tray icon: nothing
}

TEST_F(PanelTest, CloseRequestMinimisesAndTheWindowStays) {
  panel->Show();
  EXPECT_NE(SendMessage(Handle(), WM_CLOSE, 0, 0), 1);
  // The default handling of WM_CLOSE would destroy the window, so a handle that is still valid
  // shows that the panel took the message itself.
  EXPECT_TRUE(IsWindow(Handle()));
}

TEST_F(PanelTest, HidingThePanelHidesItsValueEditor) {
  panel->Show();
  TZMSignal2<int, double> target;
  panel->GetEditForm()->EditValue(10, 10, "Set-point", "C", nullptr, &target, 0, 0, "0.0", 0, 300);
  ASSERT_TRUE(IsWindowVisible(panel->GetEditForm()->GetHandle()));
  panel->Hide();
  EXPECT_FALSE(IsWindowVisible(Handle()));
  // The editor has a window of its own, so it would stay on the screen if the panel hid just
  // itself.
  EXPECT_FALSE(IsWindowVisible(panel->GetEditForm()->GetHandle()));
}

// While the user types in the editor the device's new values are not shown there, but the panel
// shows them; cancelled and opened again, the editor opens on the value the device sent last.
TEST_F(PanelTest, TheValueEditorOpensAgainOnTheDevicesLatestValue) {
  panel->Show();
  TZMEditForm* editor = panel->GetEditForm();
  HWND h = editor->GetHandle();
  TZMSignal2<int, double> target;
  TZMSignal1<double> value;  // one value, through the editor's value slot
  TZMSlot1<double> valueSource;
  value.ConnectToObject(&valueSource);
  auto* measureSlot = panel->Named<TZMSlot1<TZMList<int64_t*>*>>("MeasureDataList");
  TZMSignal1<TZMList<int64_t*>*> measure;  // the panel's measurement list, set-point on channel 1
  measure.ConnectToObject(measureSlot);
  // The 20.0 on channel 0 is a decoy: the editor follows channel 1 and must not show it.
  ValueList list({20.0, 0.0});
  struct Case {
    const char* source;
    TZMSlot* dataSource;
    std::function<void(double)> send;
  };
  const Case cases[] = {
      {"value", &valueSource, [&](double v) { value.Emit(v); }},
      {"measurement list", measureSlot,
       [&](double v) {
         // Set frees the cells sent before, so a receiver has to take the values during Emit and
         // cannot come back to the list later.
         list.Set({20.0, v});
         measure.Emit(&list.list);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    editor->EditValue(10, 10, "Set-point", "C", c.dataSource, &target, 1, 0, "0.0", 0, 300);
    c.send(150.0);
    EXPECT_EQ(editor->State().text, "150.0");
    // The first typed character replaces the whole text, giving "9" and not "150.09"; from then on
    // the device's values no longer touch the text.
    SendMessage(h, WM_CHAR, '9', 0);
    c.send(180.5);
    EXPECT_EQ(editor->State().text, "9");
    SendMessage(h, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_FALSE(IsWindowVisible(h));
    // The 180.5 arrived while the user was typing, so it must have been kept somewhere for the
    // reopened editor to show it at once.
    editor->EditValue(10, 10, "Set-point", "C", c.dataSource, &target, 1, 0, "0.0", 0, 300);
    EXPECT_EQ(editor->State().text, "180.5");
    EXPECT_EQ(editor->State().value, 180.5);
    // Closes the editor, so the next source starts from a fresh opening without typed text.
    editor->Hide();
  }
}

TEST_F(PanelTest, TrayExitHidesThePanelAndEndsTheProgramsLoopWith18) {
  panel->Show();
  panel->AttachMode(0x30000);
  ASSERT_NE(panel->GetTrayIcon(), nullptr);
  EXPECT_EQ(panel->BuildTrayMenu().Describe(), (std::vector<AnsiString>{"-", "About", "Exit"}));
  // The number 3 chooses Exit.
  TZMPopupMenu::SetChooserForTesting([](const TZMPopupMenu&) { return 3; });
  // Posted from a timer so that the menu opens once exec is running; a request to quit made before
  // the loop starts would have no effect, and exec would not return.
  QTimer::singleShot(0, [&] { PostMessage(Handle(), TZMTrayIcon::kCallbackMessage, panel->GetTrayIcon()->GetIconId(), WM_RBUTTONUP); });
  EXPECT_EQ(QApplication::exec(), 18);
  EXPECT_FALSE(IsWindowVisible(Handle()));
}

TEST_F(PanelTest, ValuesFromAWorkerArePaintedOnTheGuiThread) {
  panel->Show();
  // A new panel starts without communication; a good status word ends that before the program is
  // requested.
  panel->ReceiveStatus(0);
  panel->AddHoldProgram(60000);
  panel->Named<TZMSlot2<AnsiString, AnsiString>>("SetProcessAndRun")->Call("Oven", "Hold");
  ASSERT_TRUE(panel->Programs().IsRunning());

  TZMSignal1<TZMList<int64_t*>*> measure;
  measure.ConnectToObject(panel->Named<TZMSlot1<TZMList<int64_t*>*>>("MeasureDataList"));
  // Comes to 242, which is 15 pixels below the top of the status bar.
  const int lampY = 227 - 18 + 33;
  // Waiting: the orange lamp.
  ASSERT_TRUE(
      WaitFor([&] { return qRed(Pixel(Handle(), 8, lampY)) > 200 && qGreen(Pixel(Handle(), 8, lampY)) > 100; }));
  std::thread device([&] {
    // The value 15.0 brings the waiting program into its range. The state changes within Emit on
    // the device thread, so it can be checked right after the join, but the lamp turns green only
    // with the next paint.
    ValueList values({15.0});
    measure.Emit(&values.list);
  });
  device.join();
  EXPECT_EQ(panel->Programs().GetState(), TZMPanelPrograms::kInRange);
  ASSERT_TRUE(WaitFor([&] {
    const QRgb p = Pixel(Handle(), 8, lampY);
    return qGreen(p) > 150 && qRed(p) < 100;
  })) << "the green lamp reaches the screen";
  // The stop symbol while a program runs; the selected program's name under the bar.
  EXPECT_EQ(panel->Programs().GetActiveName(), "Hold");
}

TEST_F(PanelTest, NoCommunicationSymbolAndBlinkingError) {
  panel->Show();
  const QImage frame = LayeredWindowFrame(Handle());
  // noConnection (120 x 60) centred 10 pixels low, at (46, 115): dark where its cross is not.
  EXPECT_LT(qRed(frame.pixel(50, 119)), 120);
  // The symbol starts at x 46, so x 50 above is inside it and x 40 is light background beside it.
  EXPECT_GT(qRed(frame.pixel(40, 119)), 200);
  // Bit 3 is the error bit. With bit 0 clear, this word also ends the missing communication.
  panel->ReceiveStatus(0x8);
  SendMessage(Handle(), WM_TIMER, TZMAbstractLayeredDeviceForm::kBlinkTimer, 0);
  // The phase is read, not assumed, so the test holds whichever way the blinking began. The pixel
  // must match it now and be its opposite after one more tick.
  const bool phase = panel->GetBlinkPhase();
  ASSERT_TRUE(WaitFor([&] { return (qGreen(Pixel(Handle(), 22, 30)) < 100) == phase; }));
  SendMessage(Handle(), WM_TIMER, TZMAbstractLayeredDeviceForm::kBlinkTimer, 0);
  ASSERT_TRUE(WaitFor([&] { return (qGreen(Pixel(Handle(), 22, 30)) < 100) != phase; }));
}

TEST_F(PanelTest, HintsShowAfterTheirTimerAndHide) {
  panel->Show();
  panel->ShowHint("Zone 1", 20, 100);
  // A second hint before the timer fires replaces the first, so the one tick below shows Zone 2.
  panel->ShowHint("Zone 2", 30, 110);
  EXPECT_FALSE(panel->IsHintVisible());
  SendMessage(Handle(), WM_TIMER, TZMAbstractLayeredDeviceForm::kHintTimer, 0);
  EXPECT_TRUE(panel->IsHintVisible());
  EXPECT_EQ(panel->GetHintText(), "Zone 2");
  ASSERT_TRUE(WaitFor([&] { return qRed(Pixel(Handle(), 30, 110)) < 200; })) << "the hint's outline is drawn";
  SendMessage(Handle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(panel->IsHintVisible());
}

TEST_F(PanelTest, TitleClickEditsTheDescriptionAndADragMoves) {
  Recorder1<bool> changed(panel->Named<TZMSignal1<bool>>("ProjectFileChanged"));
  panel->Show();
  // The input box is answered while the click is being handled, so its text has to be queued
  // beforehand.
  dialogs.QueueText("Bakeout A");
  Click(100, 10);
  EXPECT_EQ(panel->GetDescription(), "Bakeout A");
  EXPECT_EQ(changed.Seen(), std::vector<bool>{true});
  const platform::POINT before = panel->GetPosition();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 10);
  // The pointer goes from (100, 10) to (130, 30) with the button held, so the window should move
  // by 30 and 20.
  Send(WM_MOUSEMOVE, MK_LBUTTON, 130, 30);
  Send(WM_LBUTTONUP, 0, 130, 30);
  EXPECT_EQ(panel->GetPosition().x, before.x + 30);
  EXPECT_EQ(panel->GetPosition().y, before.y + 20);
  int inputBoxes = 0;
  // The comparison adds 1 for each input box. The first click opened one, so a total of 1 means
  // the drag opened none.
  for (const DialogRecord& r : dialogs.Shown()) inputBoxes += r.kind == "InputBox";
  EXPECT_EQ(inputBoxes, 1) << "a drag opens nothing";
}

TEST_F(PanelTest, RemoteLampClickRequestsAndExplains) {
  Recorder1<int> requests(panel->Named<TZMSignal1<int>>("SetRemoteControl"));
  panel->Show();
  Click(160, 8);  // disabled: nothing
  // 0x06 sets bits 1 and 2. It enables the lamp, and the explanation shown after the click has two
  // lines.
  panel->Named<TZMSlot1<int>>("StateRemoteControl")->Call(0x06);
  // Redraws at once, because the title's width is read on the next line and depends on the lamp's
  // new state.
  panel->RedrawNow();
  EXPECT_EQ(panel->GetTitleArea().width(), 105);
  Click(160, 8);
  // A single request also proves that the earlier click on the disabled lamp sent nothing.
  EXPECT_EQ(requests.Seen(), std::vector<int>{2});
  const auto shown = dialogs.Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text, "Host can be a master\nHost cannot be a master because, has not been registered yet\n");
  panel->SetRemoteControlState(0x0C);
  panel->RedrawNow();
  EXPECT_EQ(panel->GetTitleArea().width(), 115);
}

TEST_F(PanelTest, RecordButtonRecordsDeviceUpdates) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("device_panel_form_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "rec.csv").string();
  TZMList<TZMAcquisitor20ChannelsInfo*> channels;
  auto* c = new TZMAcquisitor20ChannelsInfo();
  c->SetName("T1");
  channels.Add(c);
  panel->ReceiveChannelsInfo(&channels);
  // The infos are freed before recording starts, yet T1 still appears in the file's header, so the
  // panel must hold its own copy.
  channels.FreeAll();
  panel->Show();
  dialogs.QueueText("");  // cancelled: nothing
  Click(180, 8);
  EXPECT_FALSE(panel->Recorder().IsRecording());
  dialogs.QueueText(path);
  Click(180, 8);
  ASSERT_TRUE(panel->Recorder().IsRecording());
  std::thread device([&] {
    ValueList values({21.5});
    panel->ReceiveMeasureData(&values.list);
  });
  device.join();
  // The same button stops the recording, so the file is read only after the last row has been
  // written.
  Click(180, 8);
  EXPECT_FALSE(panel->Recorder().IsRecording());
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Nine characters: "Time;" is five, "T1;" three and the carriage return one. Opening the file as
  // binary keeps the line ends as written.
  EXPECT_EQ(text.str().substr(0, 9), "Time;T1;\r");
  // The time in front of the value is not compared, just the value and its line end.
  EXPECT_NE(text.str().find(";21.5;\r\n"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST_F(PanelTest, PopupMenuEntriesAndChoices) {
  panel->Show();
  EXPECT_EQ(panel->BuildPopupMenu(nullptr, nullptr).Describe(), (std::vector<AnsiString>{"-", "About"}));
  for (const char* name : {"A", "B"}) {
    auto* config = new TZMConfig;
    config->Name = name;
    panel->Programs().GetConfigList()->Add(config);
  }
  // A null form adds a separator, which is the second "-" before "About" in the list below.
  panel->AddForm(nullptr);
  EXPECT_EQ(panel->BuildPopupMenu(nullptr, nullptr).Describe(),
            (std::vector<AnsiString>{"Programs...", "  A", "  B", "  -", "  Manage Programs...", "-", "-", "About"}));
  // Menu numbers start at 1 and GetActiveConfig counts from 0, so choosing 2 makes index 1,
  // program B, active. While nothing runs, a choice selects the program without starting it.
  TZMPopupMenu::SetChooserForTesting([](const TZMPopupMenu&) { return 2; });
  Send(WM_RBUTTONUP, 0, 50, 50);
  EXPECT_EQ(panel->Programs().GetActiveConfig(), 1);
  EXPECT_FALSE(panel->Programs().IsRunning());

  panel->ReceiveStatus(0);
  panel->RunProgram("Oven", "A");
  // While a program runs, the break and "Manage Programs..." are gone, so the numbers of the
  // entries after them shift.
  EXPECT_EQ(panel->BuildPopupMenu(nullptr, nullptr).Describe(),
            (std::vector<AnsiString>{"Programs...", "  A", "  B", "-", "-", "About"}));
  Send(WM_RBUTTONUP, 0, 50, 50);  // choosing B while A runs restarts with B
  EXPECT_EQ(panel->Programs().GetActiveName(), "B");
  EXPECT_TRUE(panel->Programs().IsRunning());
  EXPECT_EQ(panel->Programs().GetState(), TZMPanelPrograms::kWaiting);

  // Start/stop button stops the running program.
  Click(30, 240);
  EXPECT_FALSE(panel->Programs().IsRunning());
}

TEST_F(PanelTest, AMenuChoiceIsTheEntryShownEvenWhenAProgramStartsOrStopsMeanwhile) {
  panel->Show();
  panel->ReceiveStatus(0);
  for (const char* name : {"A", "B"}) {
    auto* config = new TZMConfig;
    config->Name = name;
    panel->Programs().GetConfigList()->Add(config);
  }
  TAbstractForm setup;
  setup.SetCaption("Setup");
  panel->AddForm(&setup);
  // Shown while idle: A, B, break, "Manage Programs...", "Setup", "About"; a host starts A meanwhile.
  TZMPopupMenu::SetChooserForTesting([&](const TZMPopupMenu& menu) {
    EXPECT_EQ(menu.Describe(), (std::vector<AnsiString>{"Programs...", "  A", "  B", "  -", "  Manage Programs...",
                                                        "Setup", "-", "About"}));
    // The chooser runs while the menu is open. In the idle menu 4 is "Manage Programs...", but in
    // one built after this start 4 would be "About", so the answer has to be looked up in the menu
    // that was shown.
    panel->RunProgram("Oven", "A");
    return 4;
  });
  panel->ShowPopupMenu();
  EXPECT_FALSE(panel->GetProgramListForm()->isHidden());
  // Hidden again so that the check further down shows whether the second menu opened it.
  panel->GetProgramListForm()->Hide();
  // Shown while A runs: A, B, "Setup", "About"; A stops meanwhile, and "About" stays "About".
  TZMPopupMenu::SetChooserForTesting([&](const TZMPopupMenu& menu) {
    EXPECT_EQ(menu.Describe().back(), "About");
    // The reverse case: after this stop, 4 in a freshly built menu would be "Manage Programs...".
    panel->StartStopProgram();
    return 4;
  });
  panel->ShowPopupMenu();
  EXPECT_TRUE(panel->GetProgramListForm()->isHidden());
  EXPECT_TRUE(IsWindowVisible(panel->GetAboutWindow()->GetHandle()));
  EXPECT_TRUE(setup.isHidden());
}

TEST_F(PanelTest, SettingsRoundTripWithPositionAndPrograms) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("device_panel_form_" + std::to_string(::getpid()) + ".ini");
  auto* config = new TZMConfig;
  config->Name = "Bake";
  panel->Programs().GetConfigList()->Add(config);
  panel->SetPosition(40, 50);
  panel->SetDescription("left");
  {
    // The block ends the writer's lifetime before the file is opened again for reading.
    TZMIniFile ini(file.string());
    panel->SaveParameters("Module1Form", &ini);
  }
  Recorder2<TZMList<AnsiString>*> lists(panel->Named<TZMSignal2<AnsiString, TZMList<AnsiString>*>>("ConfigList"));
  TestPanel other("Oven", true);
  Recorder2<TZMList<AnsiString>*> otherLists(other.Named<TZMSignal2<AnsiString, TZMList<AnsiString>*>>("ConfigList"));
  {
    TZMIniFile ini(file.string());
    // The second panel starts without programs, so "Bake" can only come from the file. Loading
    // also announces the program list once, under the panel's name.
    other.LoadParameters("Module1Form", &ini);
  }
  EXPECT_EQ(other.Programs().GetProgramNames(), std::vector<AnsiString>{"Bake"});
  EXPECT_EQ(other.GetPosition().x, 40);
  EXPECT_EQ(other.GetDescription(), "left");
  EXPECT_EQ(otherLists.Texts(), std::vector<AnsiString>{"Oven"});
  std::filesystem::remove(file);
}

}  // namespace

namespace {

TEST_F(PanelTest, ProgramListFormDeletesEditsAndFollowsProcessRun) {
  for (const char* name : {"A", "B", "C", "D"}) {
    auto* config = new TZMConfig;
    config->Name = name;
    config->Ranges.Add(new TZMConfigRange);
    panel->Programs().GetConfigList()->Add(config);
  }
  Recorder2<TZMList<AnsiString>*> lists(panel->Named<TZMSignal2<AnsiString, TZMList<AnsiString>*>>("ConfigList"));
  Recorder1<bool> changed(panel->Named<TZMSignal1<bool>>("ProjectFileChanged"));
  TManageConfigurationForm* form = panel->GetProgramListForm();
  ASSERT_NE(form, nullptr);
  TZMPopupMenu::SetChooserForTesting([](const TZMPopupMenu&) { return 6; });  // "Manage Programs..."
  panel->ShowPopupMenu();
  EXPECT_EQ(form->Caption(), "Oven");
  ASSERT_EQ(form->ListView1->count(), 4);
  // Drops what was recorded so far, so the count below covers the deletion alone.
  lists.Clear();

  form->ListView1DblClick();  // nothing selected: nothing happens
  // The rows are chosen with a gap: if they were removed one by one from the top by their old
  // numbers, the later rows would have moved up and the wrong programs would go.
  for (int row : {0, 2, 3}) form->ListView1->item(row)->setSelected(true);
  form->Delete1Click();
  EXPECT_EQ(panel->Programs().GetProgramNames(), std::vector<AnsiString>{"B"});
  // Three deletions give one program list and one change notice, not three of each.
  ASSERT_EQ(lists.Seen().size(), 1u);
  EXPECT_EQ(lists.Seen()[0].second->Count(), 1);
  EXPECT_EQ(changed.Seen(), std::vector<bool>{true});

  // Starts at a value that is neither a row nor the usual -1, so a callback that never ran would
  // show.
  int editedIndex = -2;
  panel->SetProgramEditor([&](int index) {
    editedIndex = index;
    auto* list = new TZMList<TZMConfig*>();
    // The new list takes over the pointer to program B, so replacing the old list must not free
    // the programs that both lists hold.
    list->Add(panel->Programs().GetConfigList()->Get(0));
    auto* added = new TZMConfig;
    added->Name = "E";
    list->Add(added);
    return list;
  });
  form->ListView1->item(0)->setSelected(true);
  lists.Clear();
  form->ListView1DblClick();
  EXPECT_EQ(editedIndex, 0);
  // Twice after an edit: the list refreshed, then with the form's caption.
  EXPECT_EQ(lists.Texts(), (std::vector<AnsiString>{"Oven", "Oven"}));
  EXPECT_EQ(panel->Programs().GetProgramNames(), (std::vector<AnsiString>{"B", "E"}));
  EXPECT_EQ(form->ListView1->count(), 2);
  // One notice came from the deletion and one from the edit.
  EXPECT_EQ(changed.Seen().size(), 2u);

  panel->ReceiveStatus(0);
  std::thread requester([&] { panel->Named<TZMSlot2<AnsiString, AnsiString>>("SetProcessAndRun")->Call("Oven", "B"); });
  // The request came from another thread, but the form's widgets change on the GUI thread, so
  // their state is awaited. The list stays disabled and the label visible until the program stops.
  requester.join();
  EXPECT_TRUE(WaitFor([&] { return !form->ListView1->isEnabled() && !form->Label1->isHidden(); }));
  panel->StartStopProgram();
  EXPECT_TRUE(WaitFor([&] { return form->ListView1->isEnabled() && form->Label1->isHidden(); }));
}

}  // namespace
