// The main window on a manipulator of simulated QSD axes, in Qt's offscreen platform: layout,
// moves from each move form, Stop, presets, the moving dialog and the start-up paths.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/ui/listtypemove.h"
#include "drivers/manipulator/ui/move_arithmetic.h"
#include "drivers/manipulator/ui/move_start_gate.h"
#include "drivers/manipulator/ui/panelmoveframework.h"
#include "drivers/manipulator/ui/secondary_windows.h"
#include "drivers/manipulator/ui/setup/setup_window_factory.h"
#include "drivers/manipulator/ui/setup/taxissetupform.h"
#include "drivers/manipulator/ui/setup/tmanipulatorsetupform.h"
#include "drivers/manipulator/ui/taboutform.h"
#include "drivers/manipulator/ui/tmoveabsoluteform.h"
#include "drivers/manipulator/ui/tmovecontinousform.h"
#include "drivers/manipulator/ui/tmoveframeworkform.h"
#include "drivers/manipulator/ui/tmoverelativeform.h"
#include "drivers/manipulator/ui/tmovingdialog.h"
#include "drivers/manipulator/ui/tpassworddlg.h"
#include "drivers/manipulator/ui/tselectconfigfileform.h"
#include "drivers/manipulator/ui/tselectmovetypeform.h"
#include "drivers/manipulator/ui/ttmanipulatorform.h"
#include "framework/tzmdoubleedit.h"
#include "platform/dialog_service.h"
#include "platform/gui_dialogs.h"
#include "platform/gui_thread.h"
#include "platform/win_messages.h"
#include "qsd_rig.h"
#include "tests/support/xscreen/screen_picture.h"
#if defined(ORVEX_HAS_XSCREEN)
#include "x_screen.h"
#endif

namespace {

using ui_test::QsdRig;
using ui_test::WaitFor;

TMoveFrameworkForm* Panel(TTManipulatorForm& w, int i) { return w.GetPanels()->GetForms()->Get(i); }

template <typename Form>
Form* Current(TTManipulatorForm& w, int i) {
  return dynamic_cast<Form*>(Panel(w, i)->GetCurrentForm());
}

// Picks a move type in the panel's chooser, as a person would.
void ChooseType(QsdRig& rig, TMoveFrameworkForm* panel, int row) {
  rig.dialogs.QueueForm([row](platform::VclForm& form) {
    auto& chooser = dynamic_cast<TSelectMoveTypeForm&>(form);
    chooser.lboxMoveTypes->setCurrentRow(row);
    chooser.btnOk->click();
  });
  panel->btnSetupClick();
}

// Every panel's form shows its axis's velocity (its first refresh has run).
bool Settled(TTManipulatorForm& w) {
  for (int i = 0; i < w.GetPanels()->GetForms()->Count(); ++i) {
    TAbstractMoveForm* form = Panel(w, i)->GetCurrentForm();
    TZMDoubleEdit* velocity = nullptr;
    if (auto* f = dynamic_cast<TMoveAbsoluteForm*>(form)) velocity = f->deVelocity;
    if (auto* f = dynamic_cast<TMoveRelativeForm*>(form)) velocity = f->deVelocity;
    if (auto* f = dynamic_cast<TMoveContinousForm*>(form)) velocity = f->deVelocity;
    if (velocity == nullptr || velocity->GetValue() != form->GetAxis()->GetVelocity()) return false;
  }
  return true;
}

// Taken as the window system shows it, checked to show something, and kept in build/screenshots,
// named after the platform that drew it.
void SavePicture(QWidget* window, const char* name) { screen_picture::Expect(window, name); }

bool Shown(const std::vector<platform::DialogRecord>& shown, const std::string& text) {
  for (const auto& d : shown)
    if (d.text.find(text) != std::string::npos) return true;
  return false;
}

class MainWindow : public ::testing::Test {
 protected:
  MainWindow() : rig_({{"X"}, {"Y"}, {"R", true}}) {
    rig_.WriteConfigIni(rig_.WriteConfiguration());
  }
  // The window with every axis answering.
  std::unique_ptr<TTManipulatorForm> Open() {
    auto w = std::make_unique<TTManipulatorForm>();
    w->Show();
    EXPECT_TRUE(WaitFor([&] { return ui_test::AllAtRest(w->GetManipulator()) && Settled(*w); }));
    return w;
  }
  QsdRig rig_;
};

TEST_F(MainWindow, OnePanelPerAxisLaidOutForTheScreenHeight) {
  auto w = Open();
  EXPECT_EQ(w->Caption(), "Manipulator - " + rig_.configPath);
  ASSERT_EQ(w->GetPanels()->GetForms()->Count(), 3);
  w->SetFullScreenHeight(2000);
  w->ArrangePanels();
  const int oneColumnWidth = w->width();
  EXPECT_EQ(oneColumnWidth, 333);
  w->SetFullScreenHeight(300);  // three panels of 110 and the bar of 41 need 371
  w->ArrangePanels();
  EXPECT_EQ(w->width(), 2 * 333 + 3);
  w->Show();
  ASSERT_TRUE(WaitFor([&] { return Panel(*w, 2)->y() == Panel(*w, 0)->y() + 110; }));
  EXPECT_EQ(Panel(*w, 1)->x(), 333);  // left to right, then the next row
  // The rotary axis's section offers continuous moves too.
  EXPECT_EQ(Panel(*w, 0)->GetOfferedTypes()->GetForms().size(), 2u);
  EXPECT_EQ(Panel(*w, 2)->GetOfferedTypes()->GetForms().size(), 3u);
  EXPECT_TRUE(rig_.dialogs.Shown().empty());
}

TEST_F(MainWindow, EachMoveFormMovesItsAxisAndStopHolds) {
  auto w = Open();
  Manipulator* m = w->GetManipulator();
  Axis* x = m->GetAxis(0);
  Axis* r = m->GetAxis(2);

  // Absolute.
  auto* absolute = Current<TMoveAbsoluteForm>(*w, 0);
  ASSERT_NE(absolute, nullptr);
  absolute->deTarget->SetValue(1.5);
  Panel(*w, 0)->btnMoveClick();
  ASSERT_TRUE(WaitFor([&] { return x->GetPosition(true) == 1.5 && ui_test::AllAtRest(m); }));
  EXPECT_EQ(rig_.sim->State(1).target, 600);

  // Relative, chosen in the panel's chooser.
  ChooseType(rig_, Panel(*w, 0), 1);
  auto* relative = Current<TMoveRelativeForm>(*w, 0);
  ASSERT_NE(relative, nullptr);
  relative->deDistance->SetValue(0.5);
  Panel(*w, 0)->btnMoveClick();
  ASSERT_TRUE(WaitFor([&] { return x->GetPosition(true) == 2.0 && ui_test::AllAtRest(m); }));

  // Continuous on the rotary axis, ended by the panel's Stop.
  ChooseType(rig_, Panel(*w, 2), 2);
  auto* continuous = Current<TMoveContinousForm>(*w, 2);
  ASSERT_NE(continuous, nullptr);
  continuous->deVelocity->SetValue(5.0);
  Panel(*w, 2)->btnMoveClick();
  ASSERT_TRUE(WaitFor([&] { return r->GetState() == Axis::kMoving && std::fabs(r->GetPosition(true)) > 0.5; }));
  ASSERT_TRUE(WaitFor([&] { return !Panel(*w, 2)->btnMove->isVisibleTo(Panel(*w, 2)); }));
  Panel(*w, 2)->btnStopClick();
  ASSERT_TRUE(WaitFor([&] { return !r->IsMoving() && !rig_.sim->State(3).moving; }));
  EXPECT_GT(r->GetPosition(true), 0.5);  // clockwise

  // The main window's Stop ends a slow Start of every panel.
  ChooseType(rig_, Panel(*w, 0), 0);
  absolute = Current<TMoveAbsoluteForm>(*w, 0);
  absolute->deTarget->SetValue(-5.0);
  absolute->deVelocity->SetValue(0.5);
  ChooseType(rig_, Panel(*w, 2), 0);
  w->StartAllAction->trigger();
  // The start runs off the window's thread: the state may still read the last move's for a moment.
  ASSERT_TRUE(WaitFor([&] {
    return !w->GetPanels()->Starts().Busy() && m->IsMoving() && m->GetState() == Manipulator::kMoving;
  }));
  w->FollowManipulator();
  EXPECT_FALSE(w->StartAllAction->isVisible());
  EXPECT_TRUE(w->StopAllAction->isVisible());
  EXPECT_FALSE(w->cboxPosition->isEnabled());
  w->StopAllAction->trigger();
  ASSERT_TRUE(WaitFor([&] { return !x->IsMoving() && !rig_.sim->State(1).moving; }));
  EXPECT_GT(x->GetPosition(true), -5.0);  // stopped on the way
  ASSERT_TRUE(WaitFor([&] {
    w->FollowManipulator();
    return w->StartAllAction->isVisible() && !w->GetMovingDialog()->Visible();
  }));
  EXPECT_TRUE(w->cboxPosition->isEnabled());
  for (const auto& d : rig_.dialogs.Shown())
    EXPECT_EQ(d.kind, "Form") << d.text;  // only the choosers, no error
}

// Compensation mode on, compensating X, the given second axis and R (the rig's axes: X, Y, R).
std::string WriteCompensationConfiguration(QsdRig& rig, const std::string& secondAxis) {
  const std::string path = rig.WriteConfiguration("IsModeCompensation=1\r\n");
  std::ofstream(path, std::ios::binary | std::ios::app)
      << "[Compensation]\r\nCompensationXName=X\r\nCompensationYName=" << secondAxis
      << "\r\nCompensationTetaName=R\r\n";
  rig.WriteConfigIni(path);
  return path;
}
struct UnregisterSetupFactory {
  ~UnregisterSetupFactory() { SecondaryWindows::SetSetupFactory(nullptr); }
};

// With the compensation mode on and the compensation complete, the compensation button shows from
// the load on and the window follows keep it; the window widens so that the presets' buttons stay
// where a click reaches them (this tool bar's overflow mark cannot open outside a main window).
// The setup page's mode switch hides the button and brings it back.
// X makes its final approach forward over 2 mm. A relative distance entered in X's panel shows, as
// the target, where the move goes first: past the target by the overshoot, but never past the end of
// X's range (-100 mm).
TEST_F(MainWindow, TheRelativeFormShowsTheOvershootWithinTheRange) {
  auto w = Open();
  Axis* x = w->GetManipulator()->GetAxis(0);
  x->SetBacklashType(Axis::kBacklashForward);
  x->SetBacklashDistance(Axis::kBacklashForward, 2.0);
  ChooseType(rig_, Panel(*w, 0), 1);
  auto* relative = Current<TMoveRelativeForm>(*w, 0);
  ASSERT_NE(relative, nullptr);
  const struct {
    const char* distance;
    const char* shown;
  } cases[] = {{"-50", "-52.000"}, {"-99.5", "-100.000"}, {"-100", "-100.000"}, {"5", "5.000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    relative->deDistance->SetEditMode();
    relative->deDistance->setText(c.distance);
    WORD enter = platform::VK_RETURN;
    relative->deDistance->OnKeyDown(relative->deDistance, enter, Qt::NoModifier);
    EXPECT_EQ(relative->lbTargetPos->text().toStdString(), c.shown);
  }
}

TEST(MainWindowToolBar, PresetButtonsStayReachableInCompensationMode) {
  SetupWindowFactory::Register();
  const UnregisterSetupFactory unregister;
  QsdRig rig({{"X"}, {"Y"}, {"R", true}});
  const std::string path = WriteCompensationConfiguration(rig, "Y");
  TTManipulatorForm w;
  w.Show();
  EXPECT_TRUE(w.tBtnCompensation->isVisible());  // decided at load, not at the manipulator's first step
  ASSERT_TRUE(WaitFor([&] { return ui_test::AllAtRest(w.GetManipulator()) && Settled(w); }));
  w.FollowManipulator();
  ASSERT_TRUE(w.tBtnCompensation->isVisible());
  // Where a person clicks: the window's own pixel at the button's centre is the button.
  auto reachable = [&w](QToolButton* button) {
    QCoreApplication::processEvents();  // the tool bar laid out for the window's new width
    const QPoint centre = button->mapTo(&w, button->rect().center());
    return button->isVisible() && w.rect().contains(centre) && w.childAt(centre) == button;
  };
  for (QToolButton* button : {w.tBtnCompensation, w.tBtnRemovePosition, w.tBtnAddPosition})
    EXPECT_TRUE(WaitFor([&] { return reachable(button); })) << button->toolTip().toStdString();
  SavePicture(&w, "manipulator_compensation_tool_bar");

  w.cboxPosition->setEditText("Park");
  QTest::mouseClick(w.tBtnAddPosition, Qt::LeftButton);
  EXPECT_TRUE(Shown(rig.dialogs.Shown(), "Configuration panels has been saved as Park"));
  EXPECT_EQ(ui_test::ReadWithConfigParser(path)["ManipulatorForm"]["Position0"], "Park");
  ASSERT_EQ(w.cboxPosition->findText("Park"), 0);
  w.cboxPosition->setCurrentIndex(0);
  QTest::mouseClick(w.tBtnRemovePosition, Qt::LeftButton);
  EXPECT_TRUE(Shown(rig.dialogs.Shown(), "Configuration panel Park has been removed"));
  EXPECT_EQ(w.cboxPosition->count(), 0);
  EXPECT_EQ(ui_test::ReadWithConfigParser(path)["ManipulatorForm"]["PosCount"], "0");

  // The setup page switches the mode: the next follow hides the button, and shows it again.
  w.SetupAction->trigger();
  auto* setup = dynamic_cast<TManipulatorSetupForm*>(w.GetSetupForm());
  ASSERT_NE(setup, nullptr);
  setup->tvAxis->setCurrentItem(setup->tvAxis->topLevelItem(0));  // the manipulator's pages
  ASSERT_TRUE(setup->GetAxisForm()->ShowsCompensation());
  setup->GetAxisForm()->FollowLiveState();
  auto* mode = setup->GetAxisForm()->findChild<QCheckBox*>("cBoxCompensationMode");
  ASSERT_TRUE(mode != nullptr && mode->isEnabled() && mode->isChecked());
  for (bool on : {false, true}) {
    mode->click();
    ASSERT_EQ(w.GetManipulator()->GetModeCompensation(), on);
    w.FollowManipulator();
    EXPECT_EQ(w.tBtnCompensation->isVisible(), on);
    EXPECT_TRUE(WaitFor([&] { return reachable(w.tBtnAddPosition); })) << "mode " << on;
  }
}

// A compensation that names an axis the manipulator lacks hides the button; the compensation mode
// the file saved stays on, also when the setup window's Compensation page shows as the window
// applies the mode again.
TEST(MainWindowToolBar, AnIncompleteCompensationHidesTheButtonAndKeepsTheMode) {
  SetupWindowFactory::Register();
  const UnregisterSetupFactory unregister;
  QsdRig rig({{"X"}, {"Y"}, {"R", true}});
  const std::string path = WriteCompensationConfiguration(rig, "Q");
  TTManipulatorForm w;
  w.Show();
  w.SetupAction->trigger();
  auto* setup = dynamic_cast<TManipulatorSetupForm*>(w.GetSetupForm());
  ASSERT_NE(setup, nullptr);
  setup->tvAxis->setCurrentItem(setup->tvAxis->topLevelItem(0));
  ASSERT_TRUE(setup->GetAxisForm()->ShowsCompensation());
  w.ApplyCompensationMode();
  w.FollowManipulator();
  EXPECT_FALSE(w.tBtnCompensation->isVisible());
  EXPECT_TRUE(w.GetManipulator()->GetModeCompensation());
  EXPECT_TRUE(setup->GetCompensationMode());
}

// An axis whose port gives no line keeps the status text "No Communication"; its tip names the
// port, the device path it opens and the system's reason.
TEST(MainWindowPorts, AnAxisWithoutItsLineNamesThePortInItsStatusTip) {
  QsdRig rig({{"X"}});
  const std::string path = rig.WriteConfiguration();
  std::string text = ui_test::ReadFile(path);
  const std::string port = "AxisPortNo=" + std::to_string(QsdRig::kCom);
  text.replace(text.find(port), port.size(), "AxisPortNo=9");
  rig.dir.Write("rig.zcf", text);
  // An unplugged adapter: its link names a device that is not there.
  std::filesystem::create_symlink(rig.dir.PathOf("unplugged"), rig.dir.PathOf("COM9"));
  rig.WriteConfigIni(path);
  TTManipulatorForm w;
  w.Show();
  const QString expected = QString::fromStdString("COM9 (" + rig.dir.PathOf("COM9") + "): No such file or directory");
  QLabel* status = Panel(w, 0)->stStatus;
  EXPECT_TRUE(WaitFor([&] { return status->text() == "No Communication" && status->toolTip() == expected; }))
      << status->text().toStdString() << " / " << status->toolTip().toStdString();
}

TEST_F(MainWindow, PresetsAreSavedRecalledAndRemovedInTheFile) {
  auto w = Open();
  auto* absolute = Current<TMoveAbsoluteForm>(*w, 0);
  absolute->deTarget->SetValue(12.5);
  w->cboxPosition->setEditText("Park");
  w->tBtnAddPosition->click();
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(), "Configuration panels has been saved as Park"));
  w->cboxPosition->setEditText("Park");
  w->tBtnAddPosition->click();  // the same name again: one key
  ChooseType(rig_, Panel(*w, 0), 1);
  Current<TMoveRelativeForm>(*w, 0)->deDistance->SetValue(3.25);
  w->cboxPosition->setEditText("Scan");
  w->tBtnAddPosition->click();
  w->cboxPosition->setEditText("Load");
  w->tBtnAddPosition->click();

  std::string error;
  auto view = ui_test::ReadWithConfigParser(rig_.configPath, &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(view["ManipulatorForm"]["PosCount"], "3");
  EXPECT_EQ(view["ManipulatorForm"]["Position0"], "Park");
  EXPECT_EQ(view["XFramework"]["Park"], "Absolute Move");
  EXPECT_EQ(view["XFramework"]["Scan"], "Relative Move");
  EXPECT_EQ(view["XFrameworkParkAbsolute Move"]["Distance"], "12.5");
  EXPECT_EQ(view["XFrameworkScanRelative Move"]["Distance"], "3.25");

  // Recalling Park brings back the absolute form with its target.
  w->cboxPosition->setCurrentIndex(0);
  Q_EMIT w->cboxPosition->activated(0);
  ASSERT_NE(Current<TMoveAbsoluteForm>(*w, 0), nullptr);
  EXPECT_EQ(Current<TMoveAbsoluteForm>(*w, 0)->deTarget->GetValue(), 12.5);

  // Removing the middle one names it and renumbers the keys.
  w->cboxPosition->setCurrentIndex(1);
  rig_.dialogs.Clear();
  w->tBtnRemovePosition->click();
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(), "Configuration panel Scan has been removed"));
  view = ui_test::ReadWithConfigParser(rig_.configPath, &error);
  EXPECT_EQ(view["ManipulatorForm"]["PosCount"], "2");
  EXPECT_EQ(view["ManipulatorForm"]["Position1"], "Load");
  EXPECT_EQ(view["XFramework"].count("Scan"), 0u);
  EXPECT_EQ(view.count("XFrameworkScanRelative Move"), 0u);

  // A name that would break the file is refused, and the combo never takes '='.
  w->cboxPosition->setEditText("a]b");
  rig_.dialogs.Clear();
  w->tBtnAddPosition->click();
  ASSERT_EQ(rig_.dialogs.Shown().size(), 1u);
  EXPECT_EQ(rig_.dialogs.Shown()[0].caption, "Error");
  EXPECT_EQ(ui_test::ReadWithConfigParser(rig_.configPath)["ManipulatorForm"]["PosCount"], "2");
  // Typed as a user types (the combo hands its keys to its line edit itself), '=' never arrives.
  w->cboxPosition->setEditText("");
  QTest::keyClicks(w->cboxPosition, "Pa=rk");
  EXPECT_EQ(w->cboxPosition->currentText(), "Park");

  // The index stored by a save is the one shown at start.
  w->cboxPosition->setCurrentIndex(1);
  w->StorePresetIndex(rig_.configPath);
  w.reset();
  auto again = Open();
  EXPECT_EQ(again->cboxPosition->currentText(), "Load");
  EXPECT_EQ(again->cboxPosition->count(), 2);
}

TEST_F(MainWindow, AHugePresetCountIsCappedWithAMessageAtStart) {
  rig_.dir.Write("rig.zcf", ui_test::ReadFile(rig_.configPath) +
                                "[ManipulatorForm]\r\nPosCount=2000000000\r\nPosition0=Park\r\n");
  auto w = Open();
  EXPECT_EQ(w->cboxPosition->count(), 1);
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(), "The configuration file lists 2000000000 position presets"));
}

TEST(MainWindowStart, ConfigureStartsWithoutAFileAndNoPanels) {
  QsdRig rig({{"X"}});
  rig.dialogs.QueueForm([](platform::VclForm& form) { dynamic_cast<TSelectConfigFileForm&>(form).Button1->click(); });
  TTManipulatorForm w;
  EXPECT_EQ(w.GetPanels()->GetForms()->Count(), 0);
  const auto shown = rig.dialogs.Shown();
  std::string seen;
  for (const auto& d : shown) seen += d.kind + ": " + d.text + "\n";
  ASSERT_EQ(shown.size(), 1u) << seen;  // the chooser, and no "can't find" message
  EXPECT_EQ(shown[0].kind, "Form");
  // No file was chosen: config.ini is not written.
  EXPECT_FALSE(std::filesystem::exists(rig.dir.PathOf("config.ini")));
  // A preset cannot be kept without a file, and none is written.
  w.cboxPosition->setEditText("Park");
  w.tBtnAddPosition->click();
  EXPECT_EQ(rig.dialogs.Shown().back().caption, "Error");
  EXPECT_FALSE(std::filesystem::exists(rig.dir.PathOf("none")));
}

TEST(MainWindowStart, APathPickedInTheChooserIsLoadedAndKept) {
  QsdRig rig({{"X"}, {"R", true}});
  const std::string path = rig.WriteConfiguration();
  rig.WriteConfigIni("0");  // treated as no file
  rig.dialogs.QueueForm([](platform::VclForm& form) {
    dynamic_cast<TSelectConfigFileForm&>(form).btnSelectPath->click();
  });
  rig.dialogs.QueueText(path);
  TTManipulatorForm w;
  EXPECT_EQ(w.GetPanels()->GetForms()->Count(), 2);
  EXPECT_EQ(ui_test::ReadWithConfigParser(rig.dir.PathOf("config.ini"))["Manipulator"]["Path"], path);

  // Cancelled in the file dialog: the chooser closes with no path.
  TSelectConfigFileForm chooser;
  rig.dialogs.QueueForm([](platform::VclForm& form) {
    dynamic_cast<TSelectConfigFileForm&>(form).btnSelectPath->click();
  });
  rig.dialogs.QueueText("");
  EXPECT_EQ(platform::ShowModalForm(chooser), platform::mrOk);
  EXPECT_FALSE(chooser.IsPathSelected());
  EXPECT_EQ(chooser.GetPath(), "none");
}

TEST(MainWindowStart, AMissingFileIsReportedAndRelativePathsResolveInTheRunDirectory) {
  QsdRig rig({{"X"}});
  rig.WriteConfigIni("missing.zcf");
  {
    TTManipulatorForm w;
    const auto shown = rig.dialogs.Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, "I can't find the configuration file in the path: " + rig.dir.PathOf("missing.zcf"));
    EXPECT_EQ(shown.back().caption, "Error");
  }
  rig.WriteConfiguration();
  rig.WriteConfigIni("\\rig.zcf");
  rig.dialogs.Clear();
  TTManipulatorForm w;
  EXPECT_EQ(w.GetPanels()->GetForms()->Count(), 1);
  EXPECT_EQ(w.GetManipulator()->GetConfigPath(), rig.dir.PathOf("rig.zcf"));
}

// Start with one controller silent: the start waits for it (the controllers in step, then each
// answer's time-out) on a thread of its own while the window goes on being served, and clicks on
// Start or Move meanwhile start nothing: one run, one refusal of its parameters.
TEST(MainWindowStart, ClicksWhileAStartWaitsForASilentControllerStartNothing) {
  QsdRig rig({{"X"}});
  std::string silent = rig.AxisSection(0);
  for (auto [from, to] : {std::pair<std::string, std::string>{"[Axis0]", "[Axis1]"}, {"Name=X", "Name=S"},
                          {"MotorDeviceAddress=1", "MotorDeviceAddress=9"}, {"ProtocolTimeOut=5000", "ProtocolTimeOut=300"}})
    silent.replace(silent.find(from), from.size(), to);
  rig.WriteConfigIni(rig.dir.Write("rig.zcf", "[Manipulator]\r\nAxesCount=2\r\n" + rig.AxisSection(0) + silent));
  TTManipulatorForm w;
  w.Show();
  Axis* x = w.GetManipulator()->GetAxis(0);
  ASSERT_TRUE(WaitFor([&] { return x->IsDriverInSync() && Settled(w); }));
  Current<TMoveAbsoluteForm>(w, 0)->deTarget->SetValue(2.0);
  rig.dialogs.Clear();

  // The GUI thread's longest time away from its events while the start runs.
  auto last = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longest{};
  int beats = 0;
  QTimer beat;
  beat.setInterval(10);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    longest = std::max(longest, now - last);
    last = now;
    ++beats;
  });
  beat.start();
  MoveStartGate& starts = w.GetPanels()->Starts();
  w.StartAllAction->trigger();
  EXPECT_TRUE(starts.Busy());  // the click returned while its start waits
  EXPECT_FALSE(w.StartAllAction->isEnabled());
  EXPECT_FALSE(Panel(w, 0)->btnMove->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return beats >= 5; }));  // the window is served meanwhile
  ASSERT_TRUE(starts.Busy());
  w.StartAllAction->trigger();
  Panel(w, 0)->btnMove->click();
  Panel(w, 0)->btnMoveClick();  // as a click that came before the button was disabled
  w.StartAllAction->activate(QAction::Trigger);
  ASSERT_TRUE(WaitFor([&] { return !starts.Busy(); }, std::chrono::seconds(90)));
  beat.stop();
  EXPECT_LT(longest, std::chrono::seconds(2));  // the 15 s wait for the silent controller was not here
  EXPECT_TRUE(w.StartAllAction->isEnabled() || !w.StartAllAction->isVisible());  // hidden is disabled too
  EXPECT_TRUE(Panel(w, 0)->btnMove->isEnabled());
  int refusals = 0;
  for (const auto& d : rig.dialogs.Shown()) refusals += d.text == "Can't run manipulator. Not all parameters are correct";
  EXPECT_EQ(refusals, 1);
}

// The tool bar's Start on X, Y and R, Y's controller not taking its start (it hears everything
// else): Y's failed start is reported with its controller's code, and R, started after it, goes as
// X does. (Nothing was said; Y's row read "Motion finished" short of its target.)
TEST(MainWindowStart, AGroupStartNamesTheAxisWhoseControllerDidNotTakeItsStart) {
  QsdRig rig({{"X"}, {"Y"}, {"R", true}});
  std::string y = rig.AxisSection(1);
  y.replace(y.find("ProtocolTimeOut=5000"), 20, "ProtocolTimeOut=300");  // its start's tries take 3.3 s
  rig.WriteConfigIni(rig.dir.Write("rig.zcf", "[Manipulator]\r\nAxesCount=3\r\nIsRotatoric2=1\r\n" +
                                                  rig.AxisSection(0) + y + rig.AxisSection(2)));
  TTManipulatorForm w;
  w.Show();
  Manipulator* m = w.GetManipulator();
  ASSERT_TRUE(WaitFor([&] { return ui_test::AllAtRest(m) && Settled(w); }));
  rig.sim->With(2, [](qsdsim::QsdController& c) { c.State().unheard = {'G'}; });
  for (int i : {0, 1, 2}) {
    ASSERT_NE(Current<TMoveAbsoluteForm>(w, i), nullptr);
    Current<TMoveAbsoluteForm>(w, i)->deTarget->SetValue(i == 2 ? 9.0 : 2.0);  // R in whole steps of 0.9 degrees
  }
  std::vector<size_t> heard;
  for (int a : {1, 2, 3}) heard.push_back(rig.sim->State(a).heard.size());
  rig.dialogs.Clear();
  w.StartAllAction->trigger();
  ASSERT_TRUE(WaitFor([&] { return !w.GetPanels()->Starts().Busy(); }, std::chrono::seconds(90)));
  EXPECT_TRUE(Shown(rig.dialogs.Shown(), "Can't start axis Y: No Answer"));
  for (int a : {1, 3}) {
    const auto s = rig.sim->State(a);
    EXPECT_NE(std::find(s.heard.begin() + static_cast<long>(heard[a - 1]), s.heard.end(), 'G'), s.heard.end())
        << "controller " << a << " was not started";
  }
  EXPECT_TRUE(WaitFor([&] {
    return std::fabs(m->GetAxis(0)->GetPosition(true) - 2.0) < 1e-6 && std::fabs(m->GetAxis(2)->GetPosition(true) - 9.0) < 1e-6;
  }));
  EXPECT_FALSE(rig.sim->State(2).moving);
}

// The owner's end waits for a start under way only within the gate's bound: a start that asks a
// question meanwhile (a move's confirmation) is answered as closed and waited for; one held up
// beyond the bound (a controller that does not answer) goes on by itself and, once its start
// returns, runs on its own thread what the owner handed it. The done of either is never run.
TEST(MoveStartGateEnd, TheOwnersEndWaitsForAStartWithinItsBound) {
  using Clock = std::chrono::steady_clock;
  const platform::DialogBackend previous = platform::SetDialogBackend(platform::QtDialogBackend());
  {
    MoveStartGate gate;
    std::promise<void> finishing;
    std::shared_future<void> finishBegun = finishing.get_future().share();
    std::atomic<int32_t> answer{0};
    bool doneRan = false;
    ASSERT_TRUE(gate.Start(
        [&answer, finishBegun] {
          finishBegun.wait();
          answer = platform::MessageBox(nullptr, "Move the axis?", "Question", platform::MB_YESNO | platform::MB_ICONQUESTION);
        },
        [&] { doneRan = true; }));
    // A box that opened anyway runs its own loop inside the wait: this ends it, so the test ends.
    bool nobodyCame = false;
    QTimer person;
    person.setSingleShot(true);
    QObject::connect(&person, &QTimer::timeout, [&] {
      nobodyCame = true;
      platform::DismissOpenDialogs();
    });
    person.start(std::chrono::seconds(10));
    const auto begun = Clock::now();
    finishing.set_value();
    EXPECT_FALSE(gate.Finish(std::chrono::seconds(30))) << "no start is left once its question is answered";
    person.stop();
    EXPECT_FALSE(nobodyCame) << "the question waited for a person";
    EXPECT_LT(Clock::now() - begun, std::chrono::seconds(5));
    EXPECT_EQ(answer.load(), platform::IDNO);
    platform::ServePendingEvents();
    EXPECT_FALSE(doneRan);
  }
  {
    MoveStartGate gate;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread::id startThread, lastThread;
    std::atomic<bool> lastRan{false};
    bool doneRan = false;
    ASSERT_TRUE(gate.Start(
        [&startThread, released] {
          startThread = std::this_thread::get_id();
          released.wait();
        },
        [&] { doneRan = true; }));
    const auto begun = Clock::now();
    MoveStartGate::Leftover left = gate.Finish(std::chrono::milliseconds(300));
    const auto waited = Clock::now() - begun;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(5));
    ASSERT_TRUE(left);
    left.ThenRun([&] {
      lastThread = std::this_thread::get_id();
      lastRan = true;
    });
    EXPECT_FALSE(lastRan.load()) << "the start still runs";
    release.set_value();
    ASSERT_TRUE(WaitFor([&] { return lastRan.load(); }));
    EXPECT_EQ(lastThread, startThread);
    platform::ServePendingEvents();
    EXPECT_FALSE(doneRan);
  }
  platform::SetDialogBackend(previous);
}

TEST_F(MainWindow, MovingDialogFollowsTheMoveAndItsButtonsAct) {
  auto w = Open();
  Manipulator* m = w->GetManipulator();
  TMovingDialog* dialog = w->GetMovingDialog();
  auto* absolute = Current<TMoveAbsoluteForm>(*w, 0);
  absolute->deTarget->SetValue(4.0);
  absolute->deVelocity->SetValue(0.5);
  w->StartAllAction->trigger();
  ASSERT_TRUE(WaitFor([&] { return m->GetState() == Manipulator::kMoving; }));
  w->FollowManipulator();
  ASSERT_TRUE(dialog->Visible());
  EXPECT_EQ(dialog->lbStatus->text(), "Moving ...");
  EXPECT_TRUE(dialog->btnStop->isVisibleTo(dialog));

  dialog->btnStop->click();  // pauses every axis
  ASSERT_TRUE(WaitFor([&] { return !m->IsMoving(); }));
  w->FollowManipulator();
  EXPECT_EQ(dialog->lbStatus->text(), "Stopped");
  EXPECT_TRUE(dialog->btnAbort->isVisibleTo(dialog));
  EXPECT_TRUE(dialog->btnCancel->isVisibleTo(dialog));
  EXPECT_FALSE(dialog->btnStop->isVisibleTo(dialog));

  dialog->btnCancel->click();  // resumes
  ASSERT_TRUE(WaitFor([&] { return m->GetState() == Manipulator::kMoving; }));
  EXPECT_EQ(dialog->lbStatus->text(), "Moving ...");

  dialog->btnStop->click();
  ASSERT_TRUE(WaitFor([&] { return !m->IsMoving(); }));
  dialog->btnAbort->click();  // stops for good and closes
  EXPECT_FALSE(dialog->Visible());
  ASSERT_TRUE(WaitFor([&] {
    w->FollowManipulator();
    return m->GetState() == Manipulator::kAtRest && !m->IsPaused() && w->StartAllAction->isVisible();
  }));
  EXPECT_FALSE(dialog->Visible());
  EXPECT_LT(m->GetAxis(0)->GetPosition(true), 4.0);
}

// A continuous move of the rotary axis (R: 400 steps a turn, 0..360 degrees) that has turned three
// times more, ended by its panel's Stop, or by the moving dialog's Stop (a pause) and then Abort:
// once R is at rest either way, the controller's counter is back within the axis's range.
TEST_F(MainWindow, AContinuousMoveEndedEitherWayLeavesTheCounterInRange) {
  auto w = Open();
  Manipulator* m = w->GetManipulator();
  Axis* r = m->GetAxis(2);
  TMovingDialog* dialog = w->GetMovingDialog();
  ChooseType(rig_, Panel(*w, 2), 2);
  auto* continuous = Current<TMoveContinousForm>(*w, 2);
  ASSERT_NE(continuous, nullptr);
  continuous->deVelocity->SetValue(20.0);
  constexpr double kStepsPerTurn = 400;
  const struct {
    const char* name;
    std::function<void()> stop;
  } ends[] = {
      {"the panel's Stop", [&] { Panel(*w, 2)->btnStopClick(); }},
      {"the moving dialog's Stop, then Abort",
       [&] {
         w->FollowManipulator();  // as the window's timer does
         ASSERT_TRUE(dialog->Visible());
         dialog->btnStop->click();
         ASSERT_TRUE(WaitFor([&] { return !m->IsMoving() && !rig_.sim->State(3).moving && r->IsPaused(); }));
         dialog->btnAbort->click();
         EXPECT_FALSE(r->IsPaused());
       }},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.name);
    Panel(*w, 2)->btnMoveClick();
    ASSERT_TRUE(WaitFor([&] { return r->GetState() == Axis::kMoving && m->GetState() == Manipulator::kMoving; }));
    // As after a long run: three turns on.
    rig_.sim->With(3, [&](qsdsim::QsdController& c) { c.State().position += 3 * kStepsPerTurn; });
    ASSERT_TRUE(WaitFor([&] { return r->GetPosition(true) > 3 * 360.0; }));
    end.stop();
    EXPECT_TRUE(WaitFor([&] {
      const auto s = rig_.sim->State(3);
      return !s.moving && !r->IsMoving() && s.position >= 0 && s.position < kStepsPerTurn &&
             r->GetPosition(true) == r->GetPosition(false);
    }, std::chrono::seconds(20)))
        << "counter at " << rig_.sim->State(3).position * 360 / kStepsPerTurn << " degrees, read back as "
        << r->GetPosition(false);
    std::printf("%s: counter at %.3f degrees, read back as %.3f\n", end.name,
                rig_.sim->State(3).position * 360 / kStepsPerTurn, r->GetPosition(false));
  }
}

TEST(MovingDialog, TheSpinnerTurnsAndDecelerationMovesTheWord) {
  QsdRig rig({});
  rig.WriteConfigIni(rig.WriteConfiguration());
  TTManipulatorForm w;
  TMovingDialog* d = w.GetMovingDialog();
  std::string frames;
  for (int i = 0; i < 12; ++i) {
    d->TurnSpinner();
    frames += d->lbSpinner->text().toStdString();
  }
  EXPECT_EQ(frames, "|/\u2013\\|/\u2013\\|/\u2013\\");
  d->ShowMoving(true);
  EXPECT_EQ(d->lbStatus->text(), "Decelerating ...");
  EXPECT_EQ(d->lbStatus->x(), 10);
  d->ShowLoading();
  EXPECT_EQ(d->lbStatus->text(), "Loading ...");
  EXPECT_EQ(d->lbStatus->x(), 48);
  EXPECT_FALSE(d->btnStop->isVisibleTo(d) || d->btnAbort->isVisibleTo(d) || d->btnCancel->isVisibleTo(d));
}

// A type taken from a panel and offered again gets a new form; the old one stays, hidden, until
// the panel goes. The window's panels and forms all go with it.
TEST_F(MainWindow, MoveFormsAndPanelsGoWithTheirWindow) {
  auto w = Open();
  TMoveFrameworkForm* panel = Panel(*w, 0);
  QPointer<TMoveFrameworkForm> guardedPanel(panel);
  QPointer<TAbstractMoveForm> first(panel->GetCurrentForm());
  ASSERT_EQ(first->TypeNumber(), TAbstractMoveForm::kAbsolute);
  rig_.dialogs.QueueForm([](platform::VclForm& form) {
    auto& chooser = dynamic_cast<TSelectMoveTypeForm&>(form);
    QListWidgetItem* absolute = chooser.checkListBoxAllMoveTypes->item(0);
    absolute->setCheckState(Qt::Unchecked);
    absolute->setCheckState(Qt::Checked);
    chooser.lboxMoveTypes->setCurrentRow(chooser.lboxMoveTypes->count() - 1);
    chooser.btnOk->click();
  });
  panel->btnSetupClick();
  TAbstractMoveForm* chosen = panel->GetCurrentForm();
  ASSERT_NE(chosen, nullptr);
  EXPECT_NE(chosen, first.data());
  EXPECT_EQ(chosen->TypeNumber(), TAbstractMoveForm::kAbsolute);
  EXPECT_TRUE(chosen->isVisible());
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isHidden());
  w.reset();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(guardedPanel.isNull());
}

// The panels are children of their parent widget: whichever of the parent and the framework goes
// first, each panel is deleted once.
TEST(PanelFramework, PanelsGoOnceWhicheverOwnerGoesFirst) {
  for (const bool parentFirst : {false, true}) {
    SCOPED_TRACE(parentFirst ? "parent first" : "framework first");
    auto parent = std::make_unique<QWidget>();
    auto framework = std::make_unique<PanelMoveFramework>(parent.get());
    framework->AddAxisPanel(nullptr, "");
    framework->AddAxisPanel(nullptr, "");
    ASSERT_EQ(framework->GetForms()->Count(), 2);
    QPointer<TMoveFrameworkForm> panel(framework->GetForms()->Get(1));
    EXPECT_EQ(panel->parentWidget(), parent.get());
    if (parentFirst) {
      parent.reset();
      EXPECT_TRUE(panel.isNull());
      int left = 0;
      framework->ForEachPanel([&left](TMoveFrameworkForm*) { ++left; });
      EXPECT_EQ(left, 0);
      framework.reset();
    } else {
      framework.reset();
      EXPECT_TRUE(panel.isNull());
      EXPECT_TRUE(parent->findChildren<TMoveFrameworkForm*>().isEmpty());
    }
  }
}

// On its own, without a main window: each button asks its commands, in order, and Abort closes.
TEST(MovingDialog, ButtonsAskTheirCommands) {
  std::string asked;
  TMovingDialog::Commands commands;
  commands.pauseAll = [&asked] { asked += "pause "; };
  commands.resumeAll = [&asked] { asked += "resume "; };
  commands.stopAll = [&asked] { asked += "stop "; };
  commands.abortAll = [&asked] { asked += "abort "; };
  TMovingDialog d(nullptr, std::move(commands));
  d.Show();
  d.btnStop->click();
  EXPECT_EQ(asked, "pause ");
  EXPECT_EQ(d.lbStatus->text(), "Stopped");
  EXPECT_FALSE(d.SpinnerTimer->isActive());
  d.btnCancel->click();
  EXPECT_EQ(asked, "pause resume ");
  EXPECT_TRUE(d.SpinnerTimer->isActive());
  d.btnStop->click();
  d.btnAbort->click();
  EXPECT_EQ(asked, "pause resume pause stop abort ");
  EXPECT_FALSE(d.Visible());
  // Commands left empty do nothing.
  TMovingDialog bare(nullptr, {});
  bare.Show();
  bare.btnStop->click();
  bare.btnAbort->click();
  EXPECT_FALSE(bare.Visible());
}

TEST(MainWindowParts, CaptionFromAnotherThreadHelpAndAbout) {
  QsdRig rig({});
  rig.WriteConfigIni(rig.WriteConfiguration());
  TTManipulatorForm w;
  // A caption sent from another thread reaches the window on the GUI thread.
  std::thread other([&] {
    Parameters p;
    p.Code = Parameters::kCaption;
    p.Text = "Manipulator - elsewhere";
    w.GetManipulator()->Notify(p);
  });
  other.join();
  ASSERT_TRUE(WaitFor([&] { return w.Caption() == "Manipulator - elsewhere"; }));

  // Help: a warning naming the missing manual, else the manual opened.
  w.HelpAction->trigger();
  EXPECT_EQ(rig.dialogs.Shown().back().text,
            "I can't find the instruction file in the path " + rig.dir.PathOf("Manual.pdf"));
  EXPECT_EQ(rig.dialogs.Shown().back().caption, "Warning");
  std::string opened;
  TTManipulatorForm::SetManualOpener([&](const std::string& path) {
    opened = path;
    return true;
  });
  rig.dir.Write("Manual.pdf", "%PDF-1.4\n");
  w.HelpAction->trigger();
  TTManipulatorForm::SetManualOpener(nullptr);
  EXPECT_EQ(opened, rig.dir.PathOf("Manual.pdf"));

  std::string version;
  rig.dialogs.QueueForm([&](platform::VclForm& form) {
    auto& about = dynamic_cast<TAboutForm&>(form);
    version = about.labVersion->text().toStdString();
    about.btnOK->click();
  });
  w.AboutAction->trigger();
  EXPECT_EQ(version, "Manipulator 5.1.27");

  // Where no setup or calibration window is installed, their entries say so.
  rig.dialogs.Clear();
  w.SetupAction->trigger();
  w.CalibrateAction->trigger();
  ASSERT_EQ(rig.dialogs.Shown().size(), 2u);
  EXPECT_EQ(rig.dialogs.Shown()[0].text, "The manipulator setup window is not available in this version");
  EXPECT_EQ(rig.dialogs.Shown()[1].text, "The calibration window is not available in this version");
}

}  // namespace

#if defined(ORVEX_HAS_XSCREEN)
namespace {

// The centre of a widget in its window's coordinates (a bare Xvfb draws no frames).
QPoint CentreInWindow(QWidget* widget) { return widget->mapTo(widget->window(), widget->rect().center()); }

}  // namespace

// On a real X screen, typed and clicked through the X server: a target typed without Enter is
// the one the play buttons (the tool bar's Start, which takes no focus, and the panel's Move) send
// the axis to.
TEST(MainWindowOnScreen, ATargetTypedWithoutEnterIsWhereThePlayButtonsSendTheAxis) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X screen (run under with_xvfb)";
  QsdRig rig({{"X"}});
  rig.WriteConfigIni(rig.WriteConfiguration());
  TTManipulatorForm w;
  w.Show();
  ASSERT_TRUE(WaitFor([&] { return ui_test::AllAtRest(w.GetManipulator()) && Settled(w); }));
  Axis* x = w.GetManipulator()->GetAxis(0);
  auto* absolute = Current<TMoveAbsoluteForm>(w, 0);
  ASSERT_NE(absolute, nullptr);
  xscreen::Screen screen;
  std::optional<xscreen::Window> window;
  ASSERT_TRUE(WaitFor([&] { return (window = screen.Find("Manipulator - ")).has_value(); }));

  const struct {
    const char* typed;
    double position;
    QWidget* play;
  } cases[] = {
      {"2.5", 2.5, w.tbarTools->widgetForAction(w.StartAllAction)},
      {"-1.25", -1.25, Panel(w, 0)->btnMove},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_NE(c.play, nullptr);
    const QPoint edit = CentreInWindow(absolute->deTarget);
    screen.Click(*window, edit.x(), edit.y());
    ASSERT_TRUE(WaitFor([&] { return !absolute->deTarget->isReadOnly() && absolute->deTarget->hasFocus(); }));
    screen.Keys(*window, {"ctrl+a"});
    screen.Type(*window, c.typed);
    ASSERT_TRUE(WaitFor([&] { return absolute->deTarget->text() == c.typed; }));
    const QPoint play = CentreInWindow(c.play);
    screen.Click(*window, play.x(), play.y());
    EXPECT_TRUE(WaitFor([&] { return x->GetPosition(true) == c.position && ui_test::AllAtRest(w.GetManipulator()); }))
        << "the axis stands at " << x->GetPosition(true);
    ASSERT_TRUE(WaitFor([&] { return c.play->isVisible() && c.play->isEnabled(); }));
  }
  for (const auto& d : rig.dialogs.Shown()) ADD_FAILURE() << "unexpected box: " << d.text;
}
#endif

namespace {

// The main window with six axes, as a picture kept in build/screenshots (run again under xvfb-run
// with real X11 windows).
TEST(MainWindowPicture, SixAxes) {
  ui_test::QsdRig rig({{"X"}, {"Y"}, {"Z"}, {"R1", true}, {"R2", true}, {"Tilt", true}});
  rig.WriteConfigIni(rig.WriteConfiguration());
  TTManipulatorForm w;
  w.Show();
  ASSERT_TRUE(ui_test::WaitFor([&] { return ui_test::AllAtRest(w.GetManipulator()) && Settled(w); }));
  ASSERT_EQ(w.GetPanels()->GetForms()->Count(), 6);
  ChooseType(rig, Panel(w, 1), 1);
  ChooseType(rig, Panel(w, 4), 2);
  ASSERT_TRUE(ui_test::WaitFor([&] { return Settled(w) && Panel(w, 5)->StatusColour() == MoveArithmetic::kBlue; }));
  EXPECT_EQ(Panel(w, 3)->stAxisName->text(), "R1");
  SavePicture(&w, "manipulator_main_window");
}

// The moving dialog in its phases and the small dialogs, as pictures beside the main window's.
TEST(MainWindowPicture, MovingDialogAndSmallDialogs) {
  QsdRig rig({{"X"}});
  rig.WriteConfigIni(rig.WriteConfiguration());
  TTManipulatorForm w;
  w.Show();
  ASSERT_TRUE(WaitFor([&] { return ui_test::AllAtRest(w.GetManipulator()) && Settled(w); }));
  auto grabModal = [&rig](const char* name) {
    rig.dialogs.QueueForm([name](platform::VclForm& form) { SavePicture(&form, name); });
  };

  TMovingDialog* moving = w.GetMovingDialog();
  moving->Show();
  moving->ShowMoving(true);
  SavePicture(moving, "manipulator_moving_decelerating");
  moving->ShowStopped();
  SavePicture(moving, "manipulator_moving_stopped");
  moving->Close();

  grabModal("manipulator_about");
  w.AboutAction->trigger();
  grabModal("manipulator_move_type_chooser");
  Panel(w, 0)->btnSetupClick();
  TPasswordDlg password;
  grabModal("manipulator_password");
  platform::ShowModalForm(password);
  TSelectConfigFileForm chooser;
  grabModal("manipulator_configuration_chooser");
  platform::ShowModalForm(chooser);
  int forms = 0;
  for (const auto& d : rig.dialogs.Shown()) forms += d.kind == "Form";
  EXPECT_EQ(forms, 4);
}

// A row offers only Stop while its controller runs a move, or may still run one: silent since a
// reading saw it moving. A backlash move waiting for its turn gives Move and Setup back, as every
// other state does (silence after a reading saw the controller stand among them).
TEST(MoveFrameworkRow, OnlyARunningMoveHidesMoveAndSetup) {
  LinearAxis axis;
  TMoveFrameworkForm row(nullptr, "", &axis);
  struct Case {
    int state;   // in this order
    int motion;  // what the reading that led to it said: 1 moving, 0 standing, -1 no answer
    bool running;
  } cases[] = {{Axis::kMoving, 1, true},           {Axis::kBacklashPending, 0, false}, {Axis::kBacklashMoving, 1, true},
               {Axis::kFinished, 0, false},        {Axis::kMoving, 1, true},           {Axis::kStopped, 0, false},
               {Axis::kBacklashMoving, 1, true},   {Axis::kError, 0, false},           {Axis::kNoCommunication, -1, false},
               {Axis::kMoving, 1, true},           {Axis::kNoCommunication, -1, true}, {Axis::kFinished, 0, false},
               {Axis::kBacklashPending, 0, false}, {Axis::kNoCommunication, -1, false}, {Axis::kMoving, 1, true},
               {Axis::kLocked, 0, false}};
  for (const Case& c : cases) {
    axis.SetDriverMoving(c.motion);
    axis.SetState(c.state);
    row.RefreshStatus();
    EXPECT_EQ(row.btnStop->isVisibleTo(&row), c.running) << c.state;
    EXPECT_EQ(row.btnMove->isVisibleTo(&row), !c.running) << c.state;
    EXPECT_EQ(row.btnSetup->isVisibleTo(&row), !c.running) << c.state;
  }
}

}  // namespace
