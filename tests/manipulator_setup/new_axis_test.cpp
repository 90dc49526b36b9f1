// An axis built in the windows as a new user builds one, offscreen on the QSD simulator: the
// start without a file ("Configure"), Setup > Advanced, Add New Axis, the Motor page's QSD on a
// port and address. The controller gets the axis's settings as at a load, the main window's panel
// offers move types (and, while the setup window is in advanced mode, all of them), the axis moves
// on the simulator, and Save As then a fresh main window on the file bring back the axis, its
// controller, its move types and its limit switches as they were shown; another program loading
// the file moves the axis as well.
#include <QComboBox>
#include <QListWidget>
#include <QToolButton>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "drivers/manipulator/ui/listtypemove.h"
#include "drivers/manipulator/ui/panelmoveframework.h"
#include "drivers/manipulator/ui/tmoveframeworkform.h"
#include "drivers/manipulator/ui/tmoverelativeform.h"
#include "drivers/manipulator/ui/tselectconfigfileform.h"
#include "drivers/manipulator/ui/tselectmovetypeform.h"
#include "setup_test_support.h"

namespace {

using namespace setup_test;

// Two controllers on the simulator's line (addresses 1 and 2); no configuration file at start.
class NewAxis : public ControllerPagesFixture {
 protected:
  NewAxis() : ControllerPagesFixture({{"X"}, {"R", true}}) {}

  // The main window as "Configure" in the start's chooser leaves it, and its setup window shown.
  void OpenWithoutFile() {
    rig_.dialogs.QueueForm([](platform::VclForm& form) { dynamic_cast<TSelectConfigFileForm&>(form).Button1->click(); });
    OpenWindow();
  }
  void OpenWindow() {
    window_ = std::make_unique<TTManipulatorForm>();
    window_->Show();
    setup_ = dynamic_cast<TManipulatorSetupForm*>(window_->GetSetupForm());
    ASSERT_NE(setup_, nullptr);
    window_->SetupAction->trigger();
    axisForm_ = setup_->GetAxisForm();
    setup_->Attach(&listener_);
  }
  // A new axis of that kind at the root, with a QSD driver on COM7 at that address, as the Motor
  // page sets it.
  Axis* AddQsdAxis(QAction* kind, const std::string& name, int address) {
    Select(setup_, {});
    kind->trigger();
    Axis* axis = AxisNamed(name);
    EXPECT_NE(axis, nullptr);
    if (axis == nullptr) return nullptr;
    Select(setup_, {name});
    auto* types = Find<QComboBox>("cBoxMotorDriver");
    types->setCurrentIndex(MotorDriver::kQSD);
    emit types->activated(MotorDriver::kQSD);
    TQSDSetupForm* page = Page(name);
    EXPECT_NE(page, nullptr);
    if (page == nullptr) return nullptr;
    page->cboxPortNo->setCurrentIndex(page->cboxPortNo->findData(QsdRig::kCom));
    emit page->cboxPortNo->activated(page->cboxPortNo->currentIndex());
    Enter(page->ieMotorAddress, std::to_string(address));
    Enter(page->ieMotorGroup, "1");
    return axis;
  }
  TMoveFrameworkForm* PanelOf(Axis* axis) {
    auto* panels = window_->GetPanels()->GetForms();
    for (int i = 0; i < panels->Count(); ++i)
      if (TMoveFrameworkForm* p = panels->Get(i); p != nullptr && p->GetAxis() == axis) return p;
    return nullptr;
  }
  static std::vector<std::string> Offered(TMoveFrameworkForm* panel) {
    std::vector<std::string> names;
    for (TAbstractMoveForm* form : panel->GetOfferedTypes()->GetForms()) names.push_back(form->GetTypeName());
    return names;
  }
  int32_t Steps(Axis* axis, double distance) {
    int steps = 0;
    EXPECT_EQ(axis->ToSteps(distance, &steps), 0);
    return steps;
  }
};

TEST_F(NewAxis, BuiltInTheWindowsItIsSetUpMovesAndComesBackFromItsFile) {
  OpenWithoutFile();
  Advanced();
  Axis* axis = AddQsdAxis(setup_->miLinear, "Linear", 1);
  ASSERT_NE(axis, nullptr);

  // The controller is set up with what the pages show, as after a load.
  ASSERT_TRUE(WaitFor([&] { return axis->IsDriverInSync() && ui_test::AllAtRest(M()); }));
  const qsdsim::QsdControllerState set = rig_.sim->State(1);
  EXPECT_EQ(set.normalCurrent, 5) << "1.0 A in units of 0.2 A";
  EXPECT_EQ(set.motionCurrent, 5);
  EXPECT_EQ(set.blsDistance, Steps(axis, axis->GetBLSDistance()));
  EXPECT_EQ(set.flsDistance, Steps(axis, axis->GetFLSDistance()));
  EXPECT_GT(set.blsDistance, 0);
  EXPECT_EQ(set.windowSize, Steps(axis, axis->GetEncoderWindowSize()));
  EXPECT_EQ(set.stepMode, axis->GetMotorStepsPerRev() / 100);
  // The switches are as the controller has them, and the page says so.
  TQSDSetupForm* page = Page("Linear");
  page->TimerTimer();
  EXPECT_TRUE(page->rdBtnLSOn->isChecked());
  EXPECT_TRUE(axis->IsLSEnabledKnown());

  // Another address on the page reaches another controller: it is set up the same way, with a
  // value entered meanwhile; and so is the first one once the address is back.
  Enter(page->ieNormalCurrent, "0.6");
  EXPECT_EQ(rig_.sim->State(1).normalCurrent, 5) << "an entry alone sends nothing";
  Enter(page->ieMotorAddress, "2");
  // The deceleration goes last.
  ASSERT_TRUE(WaitFor([&] { return rig_.sim->State(2).decelWord == set.decelWord; }));
  EXPECT_NE(set.decelWord, qsdsim::QsdControllerState().decelWord);
  EXPECT_EQ(rig_.sim->State(2).normalCurrent, 3);
  EXPECT_EQ(rig_.sim->State(2).blsDistance, set.blsDistance);
  Enter(page->ieMotorAddress, "1");
  ASSERT_TRUE(WaitFor([&] { return rig_.sim->State(1).normalCurrent == 3 && !axis->IsReinitialisationRequested(); }));

  // The main window's panel offers move types at once; in advanced mode its chooser lists all
  // types, and the user adds the continuous one and picks the relative one.
  TMoveFrameworkForm* panel = PanelOf(axis);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(Offered(panel), (std::vector<std::string>{"Absolute Move", "Relative Move"}));
  ASSERT_NE(panel->GetCurrentForm(), nullptr);
  EXPECT_TRUE(panel->IsAdvanced());
  bool allTypesShown = false;
  rig_.dialogs.QueueForm([&](platform::VclForm& form) {
    auto& chooser = dynamic_cast<TSelectMoveTypeForm&>(form);
    allTypesShown = chooser.tBtnShowAllMoveTypes->isVisible();
    chooser.tBtnShowAllMoveTypes->click();
    QListWidget* all = chooser.checkListBoxAllMoveTypes;
    for (int i = 0; i < all->count(); ++i)
      if (all->item(i)->text() == "Continous Move") all->item(i)->setCheckState(Qt::Checked);
    QListWidget* used = chooser.lboxMoveTypes;
    for (int i = 0; i < used->count(); ++i)
      if (used->item(i)->text() == "Relative Move") used->setCurrentRow(i);
    chooser.btnOk->click();
  });
  panel->btnSetupClick();
  EXPECT_TRUE(allTypesShown);
  EXPECT_EQ(Offered(panel), (std::vector<std::string>{"Absolute Move", "Relative Move", "Continous Move"}));
  auto* relative = dynamic_cast<TMoveRelativeForm*>(panel->GetCurrentForm());
  ASSERT_NE(relative, nullptr);

  // ▶ on the axis at rest moves it on the simulator.
  const double from = rig_.sim->State(1).position;
  Enter(relative->deDistance, "0.5");
  rig_.dialogs.Clear();
  panel->btnMoveClick();
  EXPECT_TRUE(rig_.dialogs.Shown().empty()) << rig_.dialogs.Shown()[0].text;
  ASSERT_TRUE(WaitFor([&] { return rig_.sim->State(1).position == from + Steps(axis, 0.5) && !M()->IsMoving(); }));
  EXPECT_NEAR(axis->GetPosition(true), 0.5, 1e-9);

  // Save As names the file written; the file holds the axis whole.
  const std::string saved = rig_.dir.PathOf("new.zcf");
  rig_.dialogs.Clear();
  rig_.dialogs.QueueText(saved);
  setup_->SaveAsAction->trigger();
  ASSERT_TRUE(Shown(rig_.dialogs.Shown(), "Settings are correctly saved in file: " + saved));
  std::string error;
  ui_test::IniView file = ui_test::ReadWithConfigParser(saved, &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(file["Axis0"]["Name"], "Linear");
  EXPECT_EQ(file["Axis0"]["MotorDriverType"], "0");
  EXPECT_EQ(file["Axis0"]["MotorDeviceAddress"], "1");
  EXPECT_EQ(file["Axis0"]["AxisPortNo"], std::to_string(QsdRig::kCom));
  EXPECT_EQ(file["Axis0"]["NormalCurrent"], "0.6");
  EXPECT_EQ(file["Axis0"]["LSEnabled"], "1");
  EXPECT_EQ(file["Axis0"]["Relative Move"], "1");
  EXPECT_EQ(file["Axis0"]["Continous Move"], "1");

  // A fresh main window on the file: the axis, its controller and its move types come back.
  window_.reset();
  setup_ = nullptr;
  rig_.dialogs.Clear();
  OpenWindow();
  ASSERT_EQ(M()->AxisCount(), 1);
  Axis* again = AxisNamed("Linear");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()); }));
  for (const auto& d : rig_.dialogs.Shown()) EXPECT_NE(d.caption, "Error") << d.text;
  EXPECT_EQ(again->GetMotorDriver()->GetAddress(), 1);
  EXPECT_EQ(again->GetNormalCurrent(), 0.6);
  EXPECT_TRUE(again->GetLSEnabled());
  EXPECT_EQ(rig_.sim->State(1).lockedLS, 'N');
  TMoveFrameworkForm* reopened = PanelOf(again);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(Offered(reopened), (std::vector<std::string>{"Absolute Move", "Relative Move", "Continous Move"}));
  ASSERT_NE(reopened->GetCurrentForm(), nullptr);
  reopened->btnMoveClick();  // the absolute form's target 0: back where it started
  EXPECT_TRUE(rig_.dialogs.Shown().empty() || rig_.dialogs.Shown().back().caption != "Information - Axis Linear");
  ASSERT_TRUE(WaitFor([&] { return rig_.sim->State(1).position == from && !M()->IsMoving(); }));

  // Another program on the file (a C caller of the library, in a process of its own) finds the
  // axis on its controller and moves it.
  const int32_t quarter = Steps(again, 0.25);
  window_.reset();
  setup_ = nullptr;
  const std::string script = rig_.dir.Write("fresh.py",
      "import ctypes, os, sys, time\n"
      "lib = ctypes.CDLL(os.path.join(os.environ['ORVEX_RUN_DIR'], 'Kinetra.so'), mode=os.RTLD_NOW | os.RTLD_LOCAL)\n"
      "lib.LV_MoveToAxis.argtypes = [ctypes.c_int32, ctypes.c_double]\n"
      "def wait(condition, what):\n"
      "    end = time.monotonic() + 60\n"
      "    while not condition():\n"
      "        if time.monotonic() > end: sys.exit('timed out waiting for ' + what)\n"
      "        time.sleep(0.02)\n"
      "assert lib.QLN_MA_Initialize(0) == 0\n"
      "assert lib.LV_GetCountAxisOfManip() == 1\n"
      "wait(lambda: lib.QLN_MA_Status() == 1, 'the axis at rest')\n"
      "assert lib.LV_MoveToAxis(0, 0.25) == 0\n"
      "positions, velocities = (ctypes.c_double * 6)(), (ctypes.c_double * 6)()\n"
      "def arrived():\n"
      "    return lib.LV_ReadPosManip(positions, velocities) == 0 and positions[0] == 0.25 and lib.QLN_MA_Status() == 1\n"
      "wait(arrived, 'the move to 0.25')\n"
      "import _ctypes\n"
      "_ctypes.dlclose(lib._handle)\n");
  const std::string preload = ORVEX_PYTHON_PRELOAD;
  const char* inherited = std::getenv("LD_PRELOAD");
  const std::string environment =
      "ORVEX_RUN_DIR='" ORVEX_RUN_DIR "' ASAN_OPTIONS=detect_leaks=0 " +
      (preload.empty() ? std::string() : "LD_PRELOAD='" + preload + (inherited ? std::string(":") + inherited : "") + "' ");
  const std::string run = "cd '" + rig_.dir.Path() + "' && " + environment + "/usr/bin/python3 " + script + " > '" +
                          rig_.dir.PathOf("fresh.log") + "' 2>&1";
  EXPECT_EQ(std::system(run.c_str()), 0) << ui_test::ReadFile(rig_.dir.PathOf("fresh.log"));
  EXPECT_EQ(rig_.sim->State(1).position, from + quarter);
}

// An axis whose file offers it no move type: Move says that, not that its branch moves; the
// chooser lists nothing until, with the setup window in advanced mode, All types offers them all.
TEST_F(NewAxis, AnAxisWithoutAMoveTypeGetsOneThroughAllTypes) {
  Configure({"Absolute Move=0\r\nRelative Move=0\r\nContinous Move=0\r\n"});
  Open();
  Axis* x = AxisNamed("X");
  TMoveFrameworkForm* panel = PanelOf(x);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(Offered(panel).empty());
  rig_.dialogs.Clear();
  panel->btnMoveClick();
  ASSERT_EQ(rig_.dialogs.Shown().size(), 1u);
  EXPECT_EQ(rig_.dialogs.Shown()[0].text, "Axis X has no move type chosen: choose one with the Move type button");
  EXPECT_EQ(rig_.dialogs.Shown()[0].caption, "Information - Axis X");

  // Outside advanced mode the chooser has only the (empty) list of used types.
  struct Seen {
    int used = -1;
    bool allTypesButton = true;
  };
  auto look = [](Seen* seen) {
    return [seen](platform::VclForm& form) {
      auto& chooser = dynamic_cast<TSelectMoveTypeForm&>(form);
      seen->used = chooser.lboxMoveTypes->count();
      seen->allTypesButton = chooser.tBtnShowAllMoveTypes->isVisible();
    };
  };
  Seen plain;
  rig_.dialogs.QueueForm(look(&plain));
  panel->btnSetupClick();
  EXPECT_EQ(plain.used, 0);
  EXPECT_FALSE(plain.allTypesButton);

  // Setup > Advanced: the same chooser shows All types; the absolute type ticked there is offered
  // and chosen.
  Advanced();
  rig_.dialogs.QueueForm([](platform::VclForm& form) {
    auto& chooser = dynamic_cast<TSelectMoveTypeForm&>(form);
    ASSERT_TRUE(chooser.tBtnShowAllMoveTypes->isVisible());
    chooser.tBtnShowAllMoveTypes->click();
    ASSERT_TRUE(chooser.checkListBoxAllMoveTypes->isVisible());
    chooser.checkListBoxAllMoveTypes->item(0)->setCheckState(Qt::Checked);  // Absolute Move
    ASSERT_EQ(chooser.lboxMoveTypes->count(), 1);
    chooser.lboxMoveTypes->setCurrentRow(0);
    chooser.btnOk->click();
  });
  panel->btnSetupClick();
  EXPECT_EQ(Offered(panel), (std::vector<std::string>{"Absolute Move"}));
  ASSERT_NE(panel->GetCurrentForm(), nullptr);
  EXPECT_EQ(panel->GetCurrentForm()->GetTypeName(), "Absolute Move");

  // Taken off again (and the chooser cancelled), it no longer moves the axis.
  rig_.dialogs.QueueForm([](platform::VclForm& form) {
    auto& chooser = dynamic_cast<TSelectMoveTypeForm&>(form);
    chooser.tBtnShowAllMoveTypes->click();
    chooser.checkListBoxAllMoveTypes->item(0)->setCheckState(Qt::Unchecked);
    chooser.btnCancel->click();
  });
  panel->btnSetupClick();
  EXPECT_TRUE(Offered(panel).empty());
  EXPECT_EQ(panel->GetCurrentForm(), nullptr);

  // Closing the setup window ends advanced mode: All types is hidden again.
  setup_->btnClose->click();
  Seen closed;
  rig_.dialogs.QueueForm(look(&closed));
  panel->btnSetupClick();
  EXPECT_FALSE(closed.allTypesButton);
}

}  // namespace
