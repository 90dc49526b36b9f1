// The manipulator setup window opened from the main window, offscreen, on QSD-simulator axes: the
// axes tree and its context menu, adding, renaming and removing axes, the advanced mode, and
// New, Save As and Open with the file read back by Python's configparser.
#include <QAction>
#include <QDir>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/listtypemove.h"
#include "drivers/manipulator/ui/panelmoveframework.h"
#include "drivers/manipulator/ui/tmoveframeworkform.h"
#include "drivers/manipulator/ui/tselectmovetypeform.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzminifile.h"
#include "platform/named_mutex.h"
#include "setup_test_support.h"
#include "tests/support/xscreen/screen_picture.h"
#include "tests/support/save_files.h"

namespace {

using namespace setup_test;

std::vector<std::string> Texts(QMenu* menu) {
  std::vector<std::string> texts;
  for (QAction* a : menu->actions()) texts.push_back(a->text().toStdString());
  return texts;
}

bool Held(const std::string& path) { return platform::NamedMutex::Exists(Manipulator::MutexNameOf(path)); }

class SetupWindow : public SetupFixture {};

TEST_F(SetupWindow, TheTreeListsADependantTwiceAndOffersItsRemovalBelowTheMaster) {
  Configure({"CountAxisDependence=1\r\nAxisDependence0=Y\r\n"});
  Open();
  EXPECT_EQ(setup_->tvAxis->topLevelItem(0)->text(0), "Manipulator");
  ASSERT_NE(Node(setup_, {"X", "Y"}), nullptr);
  ASSERT_NE(Node(setup_, {"Y"}), nullptr);
  EXPECT_EQ(setup_->tvAxis->contextMenuPolicy(), Qt::NoContextMenu);  // only in advanced mode
  Advanced();
  EXPECT_EQ(setup_->tvAxis->contextMenuPolicy(), Qt::CustomContextMenu);

  Select(setup_, {"Y"});  // first level, no dependants: nothing to remove
  setup_->PrepareAxesMenu();
  EXPECT_FALSE(setup_->miRemoveDependenceOfNode->isVisible());
  EXPECT_FALSE(setup_->miRemoveDependence->menuAction()->isVisible());
  EXPECT_TRUE(setup_->miRemoveAxis->isVisible());

  Select(setup_, {"X"});  // a master: its dependants to choose from
  setup_->PrepareAxesMenu();
  EXPECT_TRUE(setup_->miRemoveDependence->menuAction()->isVisible());
  EXPECT_EQ(Texts(setup_->miRemoveDependence), std::vector<std::string>{"Y"});
  EXPECT_EQ(Texts(setup_->miSetDependence), std::vector<std::string>{"R"});  // Y has a master already

  Select(setup_, {"X", "Y"});  // the leaf under its master: the entry is a command
  setup_->PrepareAxesMenu();
  ASSERT_TRUE(setup_->miRemoveDependenceOfNode->isVisible());
  setup_->miRemoveDependenceOfNode->trigger();
  EXPECT_FALSE(AxisNamed("X")->HasDependants());
  EXPECT_EQ(Node(setup_, {"X", "Y"}), nullptr);

  Select(setup_, {});  // the root
  setup_->PrepareAxesMenu();
  EXPECT_FALSE(setup_->miRemoveAxis->isVisible());
  EXPECT_FALSE(setup_->miRenameAxis->isVisible());
  EXPECT_FALSE(setup_->miSetDependence->menuAction()->isVisible());
  EXPECT_TRUE(setup_->miLinear->isVisible());

  Select(setup_, {"X"});
  ASSERT_EQ(Texts(setup_->miSetDependence), (std::vector<std::string>{"Y", "R"}));
  setup_->miSetDependence->actions()[1]->trigger();
  EXPECT_NE(Node(setup_, {"X", "R"}), nullptr);
  Select(setup_, {"R"});  // R follows X now: X is no longer offered to it, nor anything of X's tree
  EXPECT_EQ(Texts(setup_->miSetDependence), std::vector<std::string>{"Y"});
  EXPECT_EQ(rig_.dialogs.Shown().size(), 1u);  // the advanced question only
}

TEST_F(SetupWindow, AxesAreAddedUnderUniqueNamesRenamedAndRemoved) {
  Configure({}, "", "[Compensation]\r\nCompensationXName=X\r\nCompensationYName=Y\r\nCompensationTetaName=R\r\n");
  Open();
  ASSERT_TRUE(WaitFor([&] { return M()->IsCompensationComplete(); }));
  Advanced();

  Select(setup_, {"X"});
  setup_->miLinear->trigger();  // below the selected axis
  Axis* added = AxisNamed("Linear");
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(AxisNamed("X")->GetConnectedObjectList()->Contains(added));
  EXPECT_NE(Node(setup_, {"X", "Linear"}), nullptr);
  EXPECT_EQ(window_->GetPanels()->GetForms()->Count(), 4);
  EXPECT_TRUE(listener_.Heard(Parameters::kRefreshCalibration));
  Select(setup_, {});
  setup_->miLinear->trigger();  // the same kind again: a name of its own
  ASSERT_NE(AxisNamed("Linear 2"), nullptr);
  EXPECT_FALSE(AxisNamed("Linear 2")->HasMasters());
  setup_->miRotatoric->trigger();
  EXPECT_NE(AxisNamed("Rotatoric"), nullptr);
  EXPECT_EQ(M()->AxisCount(), 6);

  // Renaming: a used name and an empty one are undone, a free one is taken.
  QTreeWidgetItem* node = Node(setup_, {"Linear 2"});
  node->setText(0, "Y");
  EXPECT_EQ(node->text(0), "Linear 2");
  EXPECT_EQ(AxisNamed("Y"), M()->GetAxis(1));
  node->setText(0, "");
  EXPECT_EQ(node->text(0), "Linear 2");
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(), "An axis needs a name"));
  node->setText(0, "Z");
  EXPECT_NE(AxisNamed("Z"), nullptr);
  // The compensation follows its X axis to the new name.
  Node(setup_, {"X"})->setText(0, "Xs");
  EXPECT_EQ(M()->GetCompensationXName(), "Xs");
  EXPECT_EQ(Node(setup_, {"Xs", "Linear"})->text(0), "Linear");  // every node of the axis renamed
  ASSERT_TRUE(WaitFor([&] { return M()->IsCompensationComplete(); }));

  // An axis in motion stays.
  StartSlowMove(AxisNamed("Y"), 50.0);
  Select(setup_, {"Y"});
  setup_->miRemoveAxis->trigger();
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(), "Axis in motion. You can not remove axis"));
  EXPECT_EQ(M()->AxisCount(), 6);
  StopAll();

  // An idle one goes, with its panel; the manipulator polls again afterwards.
  listener_.heard.clear();
  Select(setup_, {"Z"});
  setup_->miRemoveAxis->trigger();
  EXPECT_EQ(AxisNamed("Z"), nullptr);
  EXPECT_EQ(M()->AxisCount(), 5);
  EXPECT_EQ(window_->GetPanels()->GetForms()->Count(), 5);
  EXPECT_TRUE(listener_.Heard(Parameters::kRefreshCalibration));
  EXPECT_TRUE(axisForm_->IsManipulatorMode());
  EXPECT_EQ(axisForm_->GetAxis(), nullptr);
  EXPECT_EQ(Node(setup_, {"Z"}), nullptr);
  EXPECT_TRUE(M()->IsRunning());
}

TEST_F(SetupWindow, AdvancedModeFollowsTheAnswerAndReachesThePanels) {
  Configure();
  Open();
  EXPECT_FALSE(setup_->NewAction->isVisible());
  Advanced();
  EXPECT_TRUE(setup_->NewAction->isVisible());
  EXPECT_TRUE(window_->GetPanels()->IsAdvanced());
  ASSERT_FALSE(listener_.heard.empty());
  EXPECT_EQ(listener_.heard.back().Code, Parameters::kAdvancedMode);
  EXPECT_TRUE(listener_.heard.back().Flag);

  rig_.dialogs.QueueAnswer(platform::IDNO);  // No switches it off, also when it was on
  setup_->AdvancedAction->trigger();
  EXPECT_FALSE(setup_->IsAdvancedMode());
  EXPECT_FALSE(window_->GetPanels()->IsAdvanced());
  EXPECT_FALSE(setup_->NewAction->isVisible());
  const auto shown = rig_.dialogs.Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text, "This is an option for advanced users if you want to continue despite");
  EXPECT_EQ(shown.back().caption, "");
  EXPECT_EQ(shown.back().flags, platform::MB_YESNO | platform::MB_ICONQUESTION);

  Advanced();
  setup_->btnClose->click();  // closing leaves advanced mode
  EXPECT_FALSE(setup_->Visible());
  EXPECT_FALSE(setup_->IsAdvancedMode());
}

TEST_F(SetupWindow, NewSaveAsAndOpenKeepEverythingInTheFile) {
  Configure();
  Open();
  Advanced();
  Select(setup_, {"X"});
  Enter(Find<TZMDoubleEdit>("deVelocityMax"), "15");
  Find<QListWidget>("lvAxis")->setCurrentRow(0);  // Y, from the Dependence page
  ASSERT_EQ(Find<QListWidget>("lvAxis")->currentItem()->text(), "Y");
  Find<QPushButton>("btnSetDepend")->click();
  EXPECT_NE(Node(setup_, {"X", "Y"}), nullptr);  // the tree heard code 2

  const std::string first = ConfigPath();
  EXPECT_TRUE(Held(first));
  const std::string saved = rig_.dir.PathOf("saved");
  rig_.dialogs.QueueText(saved);
  setup_->SaveAsAction->trigger();
  const std::string path = saved + ".zcf";  // the default extension
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(), "Settings are correctly saved in file: " + path));
  EXPECT_EQ(ConfigPath(), path);
  EXPECT_TRUE(Held(path));  // the instance guards the file it now works on
  EXPECT_FALSE(Held(first));
  ASSERT_TRUE(listener_.Heard(Parameters::kConfigurationSaved));

  std::string error;
  auto file = ui_test::ReadWithConfigParser(path, &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(file["Manipulator"]["AxesCount"], "3");
  EXPECT_EQ(file["Manipulator"]["IsRotatoric2"], "1");
  EXPECT_EQ(file["Axis0"]["Name"], "X");
  EXPECT_EQ(file["Axis0"]["MaxVelocity"], "15");
  EXPECT_EQ(file["Axis0"]["CountAxisDependence"], "1");
  EXPECT_EQ(file["Axis0"]["AxisDependence0"], "Y");
  EXPECT_EQ(file["Axis2"]["Name"], "R");
  EXPECT_EQ(file["CompensationConfig"]["CountCompensationConfig"], "0");
  auto ini = ui_test::ReadWithConfigParser(rig_.dir.PathOf("config.ini"), &error);
  EXPECT_EQ(ini["Manipulator"]["Path"], path);

  // New: no axis, no file, no guard; the next Save asks for a name.
  setup_->NewAction->trigger();
  EXPECT_EQ(M()->AxisCount(), 0);
  EXPECT_EQ(window_->GetPanels()->GetForms()->Count(), 0);
  EXPECT_EQ(ConfigPath(), "0");
  EXPECT_FALSE(Held(path));
  rig_.dialogs.Clear();
  rig_.dialogs.QueueText("");  // cancelled
  setup_->SaveAction->trigger();
  ASSERT_EQ(rig_.dialogs.Shown().size(), 1u);
  EXPECT_EQ(rig_.dialogs.Shown()[0].kind, "SaveFile");
  EXPECT_EQ(rig_.dialogs.Shown()[0].text, "Zelmar Config File|*.zcf");

  // Open brings the axes back as they were saved.
  listener_.heard.clear();
  rig_.dialogs.QueueText(path);
  setup_->OpenAction->trigger();
  ASSERT_EQ(M()->AxisCount(), 3);
  EXPECT_EQ(AxisNamed("X")->GetMaxVelocity(), 15.0);
  EXPECT_TRUE(AxisNamed("X")->GetConnectedObjectList()->Contains(AxisNamed("Y")));
  EXPECT_EQ(window_->GetPanels()->GetForms()->Count(), 3);
  EXPECT_TRUE(listener_.Heard(Parameters::kReloadPresets));
  EXPECT_TRUE(listener_.Heard(Parameters::kRefreshCalibration));
  EXPECT_NE(Node(setup_, {"X", "Y"}), nullptr);
  EXPECT_TRUE(Held(path));
  EXPECT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()); }));
}

// Save As onto a file that cannot be written: one message naming it and why, the new file not
// left behind, and the configuration in use (its path, config.ini, its guard) as it was.
TEST_F(SetupWindow, AFailedSaveAsKeepsTheConfigurationInUse) {
  Configure();
  Open();
  const std::string first = ConfigPath();
  const std::string ini = ui_test::ReadFile(rig_.dir.PathOf("config.ini"));
  const std::string path = rig_.dir.PathOf("blocked.zcf");
  listener_.heard.clear();
  rig_.dialogs.Clear();
  rig_.dialogs.QueueText(path);
  {
    save_files::FileSizeLimit full(64);  // the new text does not fit, even for root
    setup_->SaveAsAction->trigger();
  }
  std::vector<std::string> boxes;
  for (const auto& shown : rig_.dialogs.Shown())
    if (shown.kind == "MessageBox") boxes.push_back(shown.text);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Occurred problem with saved settings: the file '" + path + "' could not be written: File too large");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(ConfigPath(), first);
  EXPECT_TRUE(Held(first));
  EXPECT_EQ(ui_test::ReadFile(rig_.dir.PathOf("config.ini")), ini);
  // The main window was asked for its preset index only into the store that was not written,
  // never into a file of its own.
  for (const Parameters& p : listener_.heard) {
    if (p.Code == Parameters::kConfigurationSaved) {
      EXPECT_NE(p.Store, nullptr);
    }
  }
}

const char* const kCompensationSections =
    "[CompensationConfig]\r\nCountCompensationConfig=2\r\n"
    "[CompensationConfig0]\r\nCompensationX0=1\r\nCompensationY0=0\r\nCompensationTeta0=0\r\nSimpleThiskness=0\r\n"
    "NameConfigCompensation=A\r\n"
    "[CompensationConfig1]\r\nCompensationX0=2\r\nCompensationY0=0\r\nCompensationTeta0=0\r\nSimpleThiskness=0\r\n"
    "NameConfigCompensation=B\r\n"
    "[Compensation]\r\nCompensationXName=X\r\nCompensationYName=Y\r\nCompensationTetaName=R\r\nCurrentPosSampleIndex=0\r\n";

// What the windows keep beside the configuration: position presets (Park, Load, then P2, P3 ...),
// two compensation configurations.
std::string WindowSections(int presets) {
  std::string text = "[ManipulatorForm]\r\nPosCount=" + std::to_string(presets) + "\r\n";
  for (int i = 0; i < presets; ++i)
    text += "Position" + std::to_string(i) + "=" + (i == 0 ? "Park" : i == 1 ? "Load" : "P" + std::to_string(i)) + "\r\n";
  return text + "CurrentposIndex=0\r\n" + kCompensationSections;
}

std::vector<std::string> Offered(TMoveFrameworkForm* panel) {
  std::vector<std::string> names;
  for (TAbstractMoveForm* form : panel->GetOfferedTypes()->GetForms()) names.push_back(form->GetTypeName());
  return names;
}

TMoveFrameworkForm* PanelOf(TTManipulatorForm& window, Axis* axis) {
  auto* panels = window.GetPanels()->GetForms();
  for (int i = 0; i < panels->Count(); ++i)
    if (TMoveFrameworkForm* p = panels->Get(i); p != nullptr && p->GetAxis() == axis) return p;
  return nullptr;
}

// Save writes what the windows keep with the configuration, and a fresh main window shows it again:
// the preset chosen, the compensation configuration chosen, the move types each panel offers.
TEST_F(SetupWindow, SaveKeepsThePresetTheCompensationAndTheMoveTypesChosen) {
  Configure({}, "", WindowSections(2));
  Open();
  window_->cboxPosition->setCurrentIndex(1);  // Load
  Select(setup_, {});
  auto* configs = Find<QComboBox>("cBoxConfig");
  ASSERT_EQ(configs->count(), 2);
  configs->setCurrentIndex(1);  // B
  Q_EMIT configs->activated(1);
  Advanced();
  TMoveFrameworkForm* y = PanelOf(*window_, AxisNamed("Y"));
  ASSERT_NE(y, nullptr);
  ASSERT_EQ(Offered(y), (std::vector<std::string>{"Absolute Move", "Relative Move"}));
  rig_.dialogs.QueueForm([](platform::VclForm& form) {
    auto& chooser = dynamic_cast<TSelectMoveTypeForm&>(form);
    chooser.tBtnShowAllMoveTypes->click();
    chooser.checkListBoxAllMoveTypes->item(2)->setCheckState(Qt::Checked);  // Continous Move
    chooser.lboxMoveTypes->setCurrentRow(0);
    chooser.btnOk->click();
  });
  y->btnSetupClick();
  ASSERT_EQ(Offered(y), (std::vector<std::string>{"Absolute Move", "Relative Move", "Continous Move"}));

  rig_.dialogs.Clear();
  listener_.heard.clear();
  setup_->SaveAction->trigger();
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(), "Settings are correctly saved in file: " + ConfigPath()));
  EXPECT_TRUE(listener_.Heard(Parameters::kConfigurationSaved));
  std::string error;
  auto file = ui_test::ReadWithConfigParser(ConfigPath(), &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(file["ManipulatorForm"]["CurrentposIndex"], "1");
  EXPECT_EQ(file["ManipulatorForm"]["Position1"], "Load");
  EXPECT_EQ(file["Compensation"]["CurrentPosSampleIndex"], "1");
  EXPECT_EQ(file["CompensationConfig1"]["NameConfigCompensation"], "B");
  EXPECT_EQ(file["Axis1"]["Absolute Move"], "1");
  EXPECT_EQ(file["Axis1"]["Continous Move"], "1");
  EXPECT_EQ(file["Axis0"]["Continous Move"], "0");

  setup_->Detach(&listener_);
  window_.reset();
  setup_ = nullptr;
  Open();
  EXPECT_EQ(window_->cboxPosition->currentText(), "Load");
  Select(setup_, {});
  EXPECT_EQ(Find<QComboBox>("cBoxConfig")->currentText(), "B");
  EXPECT_EQ(M()->GetCompensationX0(), 2.0);
  TMoveFrameworkForm* again = PanelOf(*window_, AxisNamed("Y"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Offered(again), (std::vector<std::string>{"Absolute Move", "Relative Move", "Continous Move"}));
}

// A Save the disk has no room for: the file keeps every byte it had (what the windows keep as
// well as the axes), and one message says the save failed.
TEST_F(SetupWindow, AFailedSaveLeavesTheWholeOldFileAndSaysSo) {
  Configure({}, "", WindowSections(11));
  Open();
  setup_->SaveAction->trigger();  // every key in place: the next save changes only what is changed below
  ASSERT_TRUE(Shown(rig_.dialogs.Shown(), "Settings are correctly saved in file: " + ConfigPath()));
  const std::string old = ui_test::ReadFile(ConfigPath());

  Select(setup_, {"X"});
  Enter(Find<TZMDoubleEdit>("deVelocity"), "12");  // as long as the 10 it replaces
  ASSERT_EQ(AxisNamed("X")->GetVelocity(), 12.0);
  window_->cboxPosition->setCurrentIndex(10);  // one digit more than the 0 in the file
  ASSERT_EQ(ui_test::ReadFile(ConfigPath()), old);

  // Room for a file of the old size, not one byte more.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit room = saved;
  room.rlim_cur = old.size();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &room), 0);
  rig_.dialogs.Clear();
  setup_->SaveAction->trigger();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(ui_test::ReadFile(ConfigPath()), old);
  std::vector<std::string> boxes;
  for (const auto& shown : rig_.dialogs.Shown())
    if (shown.kind == "MessageBox") boxes.push_back(shown.text);
  ASSERT_EQ(boxes.size(), 1u) << boxes.back();
  EXPECT_EQ(boxes[0].rfind("Occurred problem with saved settings: the file '" + ConfigPath() + "' could not be written", 0),
            0u)
      << boxes[0];

  // With room again the same Save writes both changes.
  rig_.dialogs.Clear();
  setup_->SaveAction->trigger();
  auto file = ui_test::ReadWithConfigParser(ConfigPath());
  EXPECT_EQ(file["Axis0"]["Velocity"], "12");
  EXPECT_EQ(file["ManipulatorForm"]["CurrentposIndex"], "10");
}

// Save As to a writable place while config.ini cannot be written (another program writes it):
// config.ini's own failure is told, and the confirmation of the save says that the next start
// opens the file config.ini still names, not the one saved; so does the next Save's.
TEST_F(SetupWindow, ASaveAsThatConfigIniCannotFollowSaysWhichFileTheNextStartOpens) {
  Configure();
  Open();
  const std::string first = ConfigPath();
  const std::string iniPath = rig_.dir.PathOf("config.ini");
  const std::string ini = ui_test::ReadFile(iniPath);
  const std::string saved = rig_.dir.PathOf("saved.zcf");
  const std::string confirmation = "Settings are correctly saved in file: " + saved +
                                   ".\nconfig.ini could not be written: the next start opens " + first +
                                   ", not this file.";
  auto boxes = [&] {
    std::vector<std::string> texts;
    for (const auto& shown : rig_.dialogs.Shown())
      if (shown.kind == "MessageBox") texts.push_back(shown.text);
    return texts;
  };
  {
    TZMIniFile writer(iniPath);  // held as any program of ours holds it while it writes it
    rig_.dialogs.Clear();
    rig_.dialogs.QueueText(saved);
    setup_->SaveAsAction->trigger();
    const std::vector<std::string> told = boxes();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find(iniPath), std::string::npos) << told[0];
    EXPECT_EQ(told[1], confirmation);
  }
  EXPECT_EQ(ui_test::ReadFile(iniPath), ini);
  EXPECT_EQ(ConfigPath(), saved);
  EXPECT_TRUE(std::filesystem::exists(saved));
  rig_.dialogs.Clear();
  setup_->SaveAction->trigger();
  EXPECT_EQ(boxes(), std::vector<std::string>{confirmation});
  // Once config.ini follows (the same file chosen again), the confirmation is the plain one.
  rig_.dialogs.Clear();
  rig_.dialogs.QueueText(saved);
  setup_->SaveAsAction->trigger();
  EXPECT_EQ(boxes(), std::vector<std::string>{"Settings are correctly saved in file: " + saved});
  EXPECT_EQ(ui_test::ReadWithConfigParser(iniPath)["Manipulator"]["Path"], saved);
}

TEST_F(SetupWindow, OpeningWhileAnAxisMovesIsRefused) {
  Configure();
  Open();
  StartSlowMove(AxisNamed("X"), 50.0);
  rig_.dialogs.Clear();
  setup_->OpenAction->trigger();
  const auto shown = rig_.dialogs.Shown();
  ASSERT_EQ(shown.size(), 1u);  // no file dialog
  EXPECT_EQ(shown[0].text, "Manipulator in motion. You can't load configuration file");
  EXPECT_EQ(shown[0].caption, "Error");
  EXPECT_EQ(M()->AxisCount(), 3);
  StopAll();

  // At rest when Open is chosen, moving by the time a file is: a remote client starts a move while
  // the file dialog is open. The axes it runs on are not replaced under it: the same refusal.
  const std::string other = rig_.dir.Write("other.zcf", "[Manipulator]\r\nAxesCount=0\r\n");
  Axis* x = AxisNamed("X");
  std::vector<std::string> boxes;
  platform::DialogBackend answering;
  answering.openFile = [&](const std::string&, const std::string&, const std::string&) -> std::optional<std::string> {
    std::thread([&] { StartSlowMove(x, -50.0); }).join();
    return other;
  };
  answering.messageBox = [&](HWND, const std::string& text, const std::string&, uint32_t) -> int32_t {
    boxes.push_back(text);
    return platform::IDOK;
  };
  const platform::DialogBackend scripted = platform::SetDialogBackend(answering);
  setup_->OpenAction->trigger();
  platform::SetDialogBackend(scripted);
  EXPECT_EQ(boxes, std::vector<std::string>{"Manipulator in motion. You can't load configuration file"});
  EXPECT_EQ(M()->AxisCount(), 3);
  EXPECT_EQ(AxisNamed("X"), x);
  EXPECT_TRUE(x->IsInMotion());
  EXPECT_NE(ConfigPath(), other);
  StopAll();
}

// Pictures of the window for a person to look at: an axis on its Axis page, the manipulator on its
// Compensation page, each on the platform the test runs on.
TEST_F(SetupWindow, Pictures) {
  Configure({"CountAxisDependence=1\r\nAxisDependence0=Y\r\n"}, "",
            "[Compensation]\r\nCompensationXName=X\r\nCompensationYName=Y\r\nCompensationTetaName=R\r\n");
  Open();
  Advanced();
  Select(setup_, {"X"});
  setup_->resize(setup_->sizeHint());
  Find<QTabWidget>("pcSetup")->setCurrentWidget(Find<QWidget>("tsAxis"));
  QCoreApplication::processEvents();  // layouts settled before the grab
  screen_picture::Expect(setup_, "manipulator_setup_axis");
  Find<QTabWidget>("pcSetup")->setCurrentWidget(Find<QWidget>("tsUser"));
  screen_picture::Expect(setup_, "manipulator_setup_user");
  Select(setup_, {});
  Find<QCheckBox>("cBoxCompensationMode")->click();
  Find<QCheckBox>("cBoxConfiguration")->click();
  Find<QTabWidget>("pcSetup")->setCurrentWidget(Find<QWidget>("tsCompensation"));
  QCoreApplication::processEvents();
  screen_picture::Expect(setup_, "manipulator_setup_compensation");
  Find<QTabWidget>("pcSetup")->setCurrentWidget(Find<QWidget>("tsZalar"));
  screen_picture::Expect(setup_, "manipulator_setup_zalar");
}

}  // namespace
