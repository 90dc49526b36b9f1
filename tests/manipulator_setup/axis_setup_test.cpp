// The axis setup window inside the setup window, offscreen, on QSD-simulator axes: the limit and
// position-window rules as entered in the edits, the motion lock, limit-switch distances of axes in
// a dependence, the hosted controller page, the access-code guarded flags, and the Compensation,
// Zalar and TCP pages with what they write to the file.
#include "tests/support/free_port.h"
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/motors/servo.h"
#include "drivers/manipulator/ui/panelmoveframework.h"
#include "drivers/manipulator/ui/tmoveabsoluteform.h"
#include "drivers/manipulator/ui/tmoveframeworkform.h"
#include "drivers/manipulator/ui/tpassworddlg.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"
#include "setup_test_support.h"

namespace {

using namespace setup_test;

class AxisSetup : public SetupFixture {
 protected:
  // Advanced mode with the axis's node selected.
  void ShowAxis(const std::string& name) {
    if (!setup_->IsAdvancedMode()) Advanced();
    Select(setup_, {name});
    ASSERT_EQ(axisForm_->GetAxis(), AxisNamed(name));
  }
  // The password dialog answers with this code (OK) or is cancelled (no code).
  void AnswerPassword(const char* code) {
    rig_.dialogs.QueueForm([code](platform::VclForm& form) {
      auto& dialog = dynamic_cast<TPasswordDlg&>(form);
      if (code == nullptr) return dialog.CancelBtn->click();
      dialog.Password->setText(code);
      dialog.OKBtn->click();
    });
  }
  bool Enabled(QGroupBox* group) {
    for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!w->isEnabled()) return false;
    return true;
  }
  bool OnPage(QWidget* sheet) { return Find<QTabWidget>("pcSetup")->indexOf(sheet) >= 0; }
};

// Tests and on-screen scripts find the controls by name: every control of every page has one, and
// no two share it. The hosted controller page is its driver's, not this window's.
TEST_F(AxisSetup, EveryControlHasANameOfItsOwn) {
  Configure();
  Open();
  ShowAxis("X");
  auto* host = Find<QGroupBox>("panelMotorSetup");
  std::set<QString> names;
  int controls = 0;
  for (QWidget* w : axisForm_->findChildren<QWidget*>()) {
    const bool control = dynamic_cast<QAbstractButton*>(w) != nullptr || dynamic_cast<QComboBox*>(w) != nullptr ||
                         dynamic_cast<QListWidget*>(w) != nullptr || dynamic_cast<QPlainTextEdit*>(w) != nullptr ||
                         dynamic_cast<TZMCustomEdit*>(w) != nullptr;
    if (!control || w->window() != axisForm_->window() || host->isAncestorOf(w)) continue;
    if (w->parentWidget() != nullptr && dynamic_cast<QTabBar*>(w->parentWidget()) != nullptr) continue;  // Qt's own
    ++controls;
    EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className() << " in "
                                            << w->parentWidget()->objectName().toStdString();
    EXPECT_TRUE(names.insert(w->objectName()).second) << "named twice: " << w->objectName().toStdString();
  }
  EXPECT_GE(controls, 80);  // the walk reached every page
}

// Every unit label of the Axis and User pages shows the shown axis's unit; only the currents keep
// their amperes.
TEST_F(AxisSetup, UnitLabelsShowTheShownAxisUnits) {
  Configure();
  Open();
  auto units = [&](const char* page) {
    std::multiset<std::string> shown;
    for (QLabel* label : Find<QWidget>(page)->findChildren<QLabel*>()) {
      const std::string text = label->text().toStdString();
      if (!text.empty() && text.front() == '[') shown.insert(text);
    }
    return shown;
  };
  for (const char* name : {"R", "X"}) {
    SCOPED_TRACE(name);
    ShowAxis(name);
    std::string position, velocity, acceleration;
    AxisNamed(name)->GetPositionUnit(&position);
    AxisNamed(name)->GetVelocityUnit(&velocity);
    AxisNamed(name)->GetAccelerationUnit(&acceleration);
    EXPECT_EQ(velocity, name == std::string("R") ? "\xC2\xB0/s" : "mm/s");
    const std::multiset<std::string> axisPage = units("tsAxis");
    EXPECT_EQ(axisPage.count("[" + velocity + "]"), 3u);
    EXPECT_EQ(axisPage.count("[" + position + "]"), 4u);
    EXPECT_EQ(axisPage.count("[" + acceleration + "]"), 4u);
    EXPECT_EQ(axisPage.count("[A]"), 2u);
    EXPECT_EQ(axisPage.size(), 13u);
    EXPECT_EQ(units("tsUser"), (std::multiset<std::string>{"[" + velocity + "]", "[" + velocity + "]",
                                                           "[" + position + "]", "[" + position + "]"}));
  }
}

// An entry beyond a limit is moved to the limit, with no message: the pairs keep their minimum
// below their maximum, the position window stays within the counter's reach from the other end.
TEST_F(AxisSetup, LimitsAndThePositionWindowFollowTheirRules) {
  Configure();
  Open();
  ShowAxis("X");
  Axis* x = AxisNamed("X");  // velocity 0.1 .. 20, position -100 .. 100, gear 1, 400 steps a turn
  EXPECT_TRUE(OnPage(Find<QWidget>("tsAxis")) && OnPage(Find<QWidget>("tsMotor")) && OnPage(Find<QWidget>("tsDependency")));
  rig_.dialogs.Clear();

  // A maximum below its minimum becomes the minimum; the default velocity cannot pass it then.
  Enter(Find<TZMDoubleEdit>("deVelocityMin"), "2");
  Enter(Find<TZMDoubleEdit>("deVelocityMax"), "1");
  EXPECT_EQ(x->GetMaxVelocity(), 2.0);
  EXPECT_EQ(x->GetMinVelocity(), 2.0);
  Enter(Find<TZMDoubleEdit>("deVelocity"), "5");
  EXPECT_EQ(x->GetVelocity(), 2.0);

  // A gear of 0 is taken: the counter range cannot be computed and is 2097.
  Enter(Find<TZMDoubleEdit>("deGear"), "0");
  EXPECT_EQ(x->GetGear(), 0.0);
  EXPECT_EQ(axisForm_->CounterRange(), 2097);
  // The position window: the counter of 400 steps a turn and gear 20 spans 2097 mm.
  Enter(Find<TZMDoubleEdit>("deGear"), "20");
  EXPECT_EQ(x->GetGear(), 20.0);
  EXPECT_EQ(axisForm_->CounterRange(), 2097);
  Enter(Find<TZMDoubleEdit>("dePositionMin"), "0");
  Enter(Find<TZMDoubleEdit>("dePositionMax"), "5000");
  EXPECT_EQ(x->GetMaxPosition(), 2097.0);
  // The move panels take the new limits at once.
  auto* absolute = dynamic_cast<TMoveAbsoluteForm*>(window_->GetPanels()->GetForms()->Get(0)->GetCurrentForm());
  ASSERT_NE(absolute, nullptr);
  EXPECT_EQ(absolute->deTarget->GetMaximum(), 2097.0);

  struct Case {
    TZMDoubleEdit* edit;
    const char* text;
    double max, min;
  } cases[] = {
      {Find<TZMDoubleEdit>("dePositionMin"), "10", 2097.0, 10.0},
      {Find<TZMDoubleEdit>("dePositionMax"), "10", 10.001, 10.0},  // equal to Min: just above
      {Find<TZMDoubleEdit>("dePositionMin"), "5", 10.001, 5.0},
      {Find<TZMDoubleEdit>("dePositionMax"), "10", 10.0, 5.0},
      {Find<TZMDoubleEdit>("dePositionMin"), "12", 10.0, 9.999},  // above Max: just below
      {Find<TZMDoubleEdit>("dePositionMin"), "-5000", 10.0, -2087.0},  // lo = trunc(10 - 2097)
  };
  for (const Case& c : cases) {
    Enter(c.edit, c.text);
    EXPECT_NEAR(x->GetMaxPosition(), c.max, 1e-9) << c.text;
    EXPECT_NEAR(x->GetMinPosition(), c.min, 1e-9) << c.text;
  }
  for (const auto& d : rig_.dialogs.Shown()) ADD_FAILURE() << "no message is due: " << d.text;

  // Positions whose step counts a controller cannot hold are refused, the entry undone.
  Enter(Find<TZMDoubleEdit>("deGear"), "100000000");
  EXPECT_EQ(x->GetGear(), 20.0);
  EXPECT_EQ(Find<TZMDoubleEdit>("deGear")->GetValue(), 20.0);
  Enter(Find<TZMDoubleEdit>("deGear"), "1");
  Enter(Find<TZMDoubleEdit>("dePositionMin"), "-100000000");
  EXPECT_NEAR(x->GetMinPosition(), -2087.0, 1e-9);
  EXPECT_EQ(rig_.dialogs.Shown().size(), 2u);
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(),
                    "Position Min -100000000.000 [mm] is not accepted: it needs more motor steps than a controller "
                    "counts (32 bits) with this gear and steps per revolution; at most 5368709.118 [mm] is accepted"));
}

TEST_F(AxisSetup, EditingIsLockedWhileTheAxisMovesAndADependenceClearsTheSwitchDistances) {
  Configure({"BLSDistance=1\r\nFLSDistance=2\r\nLSEnabled=1\r\n"});
  Open();
  ShowAxis("X");
  Axis* x = AxisNamed("X");
  ASSERT_EQ(x->GetBLSDistance(), 1.0);
  EXPECT_FALSE(Find<QLabel>("labNoMotorPage")->isHidden());  // no page in this build
  EXPECT_EQ(Find<QComboBox>("cBoxMotorDriver")->currentIndex(), 0);

  axisForm_->FollowLiveState();
  EXPECT_TRUE(Enabled(Find<QGroupBox>("gbVelocity")));
  StartSlowMove(x, 50.0);
  axisForm_->FollowLiveState();
  for (QGroupBox* g : {Find<QGroupBox>("gbDefaults"), Find<QGroupBox>("gbVelocity"), Find<QGroupBox>("gbPosition"), Find<QGroupBox>("gbGear"),
                       Find<QGroupBox>("gbAccessOption"), Find<QGroupBox>("gbMotor"), Find<QGroupBox>("gbDependence")})
    EXPECT_FALSE(Enabled(g)) << g->title().toStdString();
  for (QGroupBox* g : {Find<QGroupBox>("gbCurrent"), Find<QGroupBox>("gbOption")})
    EXPECT_TRUE(Enabled(g)) << g->title().toStdString();
  StopAll();
  axisForm_->FollowLiveState();
  EXPECT_TRUE(Enabled(Find<QGroupBox>("gbVelocity")));
  EXPECT_TRUE(Enabled(Find<QGroupBox>("gbMotor")));

  // X becomes Y's master on the Dependence page: X works without stop distances from now on.
  ASSERT_GE(Find<QListWidget>("lvAxis")->count(), 1);
  Find<QListWidget>("lvAxis")->setCurrentRow(0);
  Find<QPushButton>("btnSetDepend")->click();
  EXPECT_EQ(x->GetBLSDistance(), 0.0);
  EXPECT_EQ(x->GetFLSDistance(), 0.0);
  EXPECT_TRUE(WaitFor([&] { return rig_.sim->State(1).blsDistance == 0 && rig_.sim->State(1).flsDistance == 0; }));
  // Y shows its factor, X does not.
  EXPECT_TRUE(Find<TZMDoubleEdit>("deFactor")->isHidden());
  Select(setup_, {"Y"});
  EXPECT_FALSE(Find<TZMDoubleEdit>("deFactor")->isHidden());
  Enter(Find<TZMDoubleEdit>("deFactor"), "-1");
  EXPECT_EQ(AxisNamed("Y")->GetFactorDependency(), -1.0);
}

// A controller page as the page module makes one: a widget with its own timer.
class StandInPage : public QWidget, public MotorSetupPage {
 public:
  explicit StandInPage(int* alive) : alive_(alive) {
    ++*alive_;
    auto* timer = new QTimer(this);
    timer->setObjectName("Timer");
    timer->start(300);
  }
  ~StandInPage() override { --*alive_; }
  void SetMotor(MotorDriver* d, Axis* a) override {
    driver = d;
    axis = a;
  }
  void ShowValues() override { ++shown; }
  MotorDriver* driver = nullptr;
  Axis* axis = nullptr;
  int shown = 0;

 private:
  int* alive_;
};

int g_pagesAlive = 0;

TEST_F(AxisSetup, TheMotorPageHostsTheDriversOwnPage) {
  FactorMotors::SetSetupFormCreator([](int) {
    return MotorSetupFormPtr(new StandInPage(&g_pagesAlive), [](MotorSetupPage* p) { delete p; });
  });
  Configure();
  Open();
  ASSERT_EQ(g_pagesAlive, 3);
  ShowAxis("X");
  Axis* x = AxisNamed("X");
  auto* pageX = dynamic_cast<StandInPage*>(x->GetMotorDriver()->GetSetupForm());
  ASSERT_NE(pageX, nullptr);
  EXPECT_EQ(pageX->parentWidget(), Find<QGroupBox>("panelMotorSetup"));
  EXPECT_FALSE(pageX->isHidden());
  EXPECT_EQ(pageX->driver, x->GetMotorDriver());
  EXPECT_EQ(pageX->axis, x);
  EXPECT_GT(pageX->shown, 0);
  EXPECT_TRUE(Find<QLabel>("labNoMotorPage")->isHidden());

  Select(setup_, {"Y"});
  Axis* y = AxisNamed("Y");
  auto* pageY = dynamic_cast<StandInPage*>(y->GetMotorDriver()->GetSetupForm());
  EXPECT_TRUE(pageX->isHidden());
  EXPECT_FALSE(pageY->isHidden());

  // While Y moves its page is locked; the page's own timer keeps running.
  StartSlowMove(y, 50.0);
  axisForm_->FollowLiveState();
  EXPECT_FALSE(pageY->isEnabled());
  EXPECT_TRUE(pageY->findChild<QTimer*>("Timer")->isActive());
  StopAll();
  axisForm_->FollowLiveState();
  EXPECT_TRUE(pageY->isEnabled());

  // Choosing a type replaces the driver at once, with that type's page.
  Find<QComboBox>("cBoxMotorDriver")->setCurrentIndex(1);
  Q_EMIT Find<QComboBox>("cBoxMotorDriver")->activated(1);
  EXPECT_EQ(y->GetMotorDriverType(), 1);
  auto* nanotecPage = dynamic_cast<StandInPage*>(y->GetMotorDriver()->GetSetupForm());
  ASSERT_NE(nanotecPage, nullptr);
  EXPECT_FALSE(nanotecPage->isHidden());
  EXPECT_EQ(g_pagesAlive, 3);  // the old page went with the old driver
  // A type whose driver cannot be made replaces nothing.
  FactorMotors::RegisterDriver(MotorDriver::kServo, nullptr);
  rig_.dialogs.Clear();
  Find<QComboBox>("cBoxMotorDriver")->setCurrentIndex(2);
  Q_EMIT Find<QComboBox>("cBoxMotorDriver")->activated(2);
  Servo::RegisterDriver();
  EXPECT_EQ(y->GetMotorDriverType(), 1);
  EXPECT_EQ(Find<QComboBox>("cBoxMotorDriver")->currentIndex(), 1);
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(), "The motor driver cannot be changed: Motor driver Servo"));

  // A setup window that goes gives the pages back to their drivers.
  {
    TManipulatorSetupForm other;
    other.SetManipulator(M());
    other.Show();
    Select(&other, {"X"});
    EXPECT_EQ(pageX->parentWidget(), Child<QGroupBox>(other.GetAxisForm(), "panelMotorSetup"));
  }
  EXPECT_EQ(g_pagesAlive, 3);
  EXPECT_EQ(pageX->parentWidget(), nullptr);
  window_.reset();
  EXPECT_EQ(g_pagesAlive, 0);
  FactorMotors::SetSetupFormCreator(nullptr);
}

TEST_F(AxisSetup, GuardedFlagsAskForTheAccessCode) {
  Configure();
  Open();
  ShowAxis("X");
  Axis* x = AxisNamed("X");
  const bool before = x->GetFlagSufixLS();
  ASSERT_FALSE(Find<QCheckBox>("cBoxInformNoLS")->isHidden());
  AnswerPassword(nullptr);
  Find<QCheckBox>("cBoxInformNoLS")->click();
  EXPECT_EQ(Find<QCheckBox>("cBoxInformNoLS")->isChecked(), before);
  EXPECT_EQ(x->GetFlagSufixLS(), before);
  AnswerPassword("3827");
  Find<QCheckBox>("cBoxInformNoLS")->click();
  EXPECT_EQ(Find<QCheckBox>("cBoxInformNoLS")->isChecked(), !before);
  EXPECT_EQ(x->GetFlagSufixLS(), !before);
  AnswerPassword("3827");
  Find<QCheckBox>("cBoxShowMessage")->click();
  EXPECT_TRUE(x->GetFlagInformMove());

  // The message memo opens only with the code; its text stays on one line in the file.
  EXPECT_FALSE(Find<QPlainTextEdit>("msgMove")->isEnabled());
  AnswerPassword("1111");
  Find<QCheckBox>("cBoxModify")->click();
  EXPECT_FALSE(Find<QCheckBox>("cBoxModify")->isChecked());
  EXPECT_FALSE(Find<QPlainTextEdit>("msgMove")->isEnabled());
  AnswerPassword("3827");
  Find<QCheckBox>("cBoxModify")->click();
  EXPECT_TRUE(Find<QCheckBox>("cBoxModify")->isChecked());
  ASSERT_TRUE(Find<QPlainTextEdit>("msgMove")->isEnabled());
  Find<QPlainTextEdit>("msgMove")->setPlainText("Is the sample\nclear of the shield?");
  EXPECT_EQ(x->GetMessageBeforeMove(), "Is the sample clear of the shield?");
  Find<QCheckBox>("cBoxModify")->click();  // unticking closes it without a code
  EXPECT_FALSE(Find<QPlainTextEdit>("msgMove")->isEnabled());

  // Normal mode hides the expert flags and the expert pages.
  rig_.dialogs.QueueAnswer(platform::IDNO);
  setup_->AdvancedAction->trigger();
  EXPECT_TRUE(Find<QCheckBox>("cBoxInformNoLS")->isHidden());
  EXPECT_TRUE(OnPage(Find<QWidget>("tsUser")));
  EXPECT_FALSE(OnPage(Find<QWidget>("tsAxis")));
}

// The main window switches the compensation mode through the setup window only while the
// Compensation page shows.
TEST_F(AxisSetup, CompensationModeIsSwitchedOnlyWhileItsPageShows) {
  Configure({}, "", "[Compensation]\r\nCompensationXName=X\r\nCompensationYName=Y\r\nCompensationTetaName=R\r\n");
  Open();
  ASSERT_TRUE(WaitFor([&] { return M()->IsCompensationComplete(); }));
  Select(setup_, {"X"});
  EXPECT_FALSE(axisForm_->ShowsCompensation());
  const bool before = setup_->GetCompensationMode();
  before ? setup_->SetCompensationModeOff() : setup_->SetCompensationModeOn();
  EXPECT_EQ(setup_->GetCompensationMode(), before);
  Select(setup_, {});
  ASSERT_TRUE(axisForm_->ShowsCompensation());
  setup_->SetCompensationModeOn();
  EXPECT_TRUE(setup_->GetCompensationMode());
  EXPECT_TRUE(M()->GetModeCompensation());
  setup_->SetCompensationModeOff();
  EXPECT_FALSE(setup_->GetCompensationMode());
  EXPECT_FALSE(M()->GetModeCompensation());
}

TEST_F(AxisSetup, CompensationConfigurationsAreStoredInTheFile) {
  Configure({}, "", "[Compensation]\r\nCompensationXName=X\r\nCompensationYName=Y\r\nCompensationTetaName=R\r\n");
  Open();
  ASSERT_TRUE(WaitFor([&] { return M()->IsCompensationComplete(); }));
  Select(setup_, {});
  EXPECT_TRUE(OnPage(Find<QWidget>("tsZalar")) && OnPage(Find<QWidget>("tsCompensation")));
  EXPECT_FALSE(OnPage(Find<QWidget>("tsServer")));  // no request server runs
  axisForm_->FollowLiveState();
  ASSERT_TRUE(Find<QCheckBox>("cBoxCompensationMode")->isEnabled());
  Find<QCheckBox>("cBoxCompensationMode")->click();
  EXPECT_TRUE(M()->GetModeCompensation());
  EXPECT_FALSE(Find<QGroupBox>("gbParameters")->isHidden());
  EXPECT_EQ(Find<QComboBox>("cBoxAxisMain")->currentText(), "R");
  EXPECT_EQ(Find<QComboBox>("cBoxAxisX")->currentText(), "X");
  EXPECT_EQ(Find<TZMDoubleEdit>("deTeta0New")->GetMaximum(), 360.0);  // bounded by the rotation axis
  EXPECT_EQ(Find<QLabel>("labUnitX0")->text(), "[mm]");

  Axis* r = AxisNamed("R");
  EXPECT_FALSE(Find<QPushButton>("btnSetParameterX0")->isEnabled());  // until compensation moves are on
  Find<QCheckBox>("chBoxCompensation")->click();
  EXPECT_TRUE(M()->GetMoveCompensation());
  ASSERT_TRUE(Find<QPushButton>("btnSetParameterX0")->isEnabled());
  auto setX0 = [&](const char* value) {
    Enter(Find<TZMDoubleEdit>("deX0New"), value);
    Find<QPushButton>("btnSetParameterX0")->click();
  };
  setX0("1.5");
  EXPECT_EQ(M()->GetCompensationX0(), 1.5);
  EXPECT_EQ(r->GetCompensationX0(), 1.5);
  EXPECT_EQ(Find<QLabel>("lbX0Parameters")->text(), "1.500");

  auto add = [&](const char* name) {
    Find<QComboBox>("cBoxConfig")->setEditText(name);
    Find<QToolButton>("btnAddConfig")->click();
  };
  add("A");
  setX0("2.5");
  add("B");
  setX0("3.5");
  add("A");  // overwritten: no second entry, and still "added"
  EXPECT_EQ(Find<QComboBox>("cBoxConfig")->count(), 2);
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(), "Configuration A was added"));
  rig_.dialogs.Clear();
  add("");
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(), "Please enter a name for the compensation configuration"));
  EXPECT_EQ(Find<QComboBox>("cBoxConfig")->count(), 2);

  std::string error;
  auto file = ui_test::ReadWithConfigParser(ConfigPath(), &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(file["CompensationConfig"]["CountCompensationConfig"], "2");
  EXPECT_EQ(file["CompensationConfig0"]["NameConfigCompensation"], "A");
  EXPECT_EQ(file["CompensationConfig0"]["CompensationX0"], "3.5");
  EXPECT_EQ(file["CompensationConfig1"]["CompensationX0"], "2.5");

  // Removing the chosen one applies the one now first.
  Find<QComboBox>("cBoxConfig")->setCurrentIndex(0);
  Q_EMIT Find<QComboBox>("cBoxConfig")->activated(0);
  EXPECT_EQ(M()->GetCompensationX0(), 3.5);
  Find<QToolButton>("btnRemoveConfig")->click();
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(), "Configuration A was removed"));
  ASSERT_EQ(Find<QComboBox>("cBoxConfig")->count(), 1);
  EXPECT_EQ(Find<QComboBox>("cBoxConfig")->currentText(), "B");
  EXPECT_EQ(M()->GetCompensationX0(), 2.5);
  file = ui_test::ReadWithConfigParser(ConfigPath(), &error);
  EXPECT_EQ(file["CompensationConfig"]["CountCompensationConfig"], "1");
  EXPECT_EQ(file["CompensationConfig0"]["NameConfigCompensation"], "B");
  EXPECT_EQ(file["Compensation"]["CurrentPosSampleIndex"], "0");

  // The X axis's new limits bound its compensation edit.
  ShowAxis("X");
  Enter(Find<TZMDoubleEdit>("dePositionMax"), "50");
  EXPECT_EQ(Find<TZMDoubleEdit>("deX0New")->GetMaximum(), 50.0);

  // The main axis chosen anew takes the compensation with it.
  Select(setup_, {});
  Find<QCheckBox>("cBoxConfiguration")->click();
  EXPECT_FALSE(Find<QGroupBox>("gbConfigureAxes")->isHidden());
  Find<QComboBox>("cBoxAxisMain")->setCurrentIndex(0);  // None
  Q_EMIT Find<QComboBox>("cBoxAxisMain")->activated(0);
  EXPECT_EQ(M()->GetCompensationTetaName(), "");
  EXPECT_EQ(M()->GetCompensationMainAxis(), nullptr);
}

TEST_F(AxisSetup, ZalarRolesPivotPointAndSampleCentre) {
  Configure();
  Open();
  Axis* x = AxisNamed("X");
  Axis* y = AxisNamed("Y");
  x->SetMinPosition(0.0);
  x->SetMaxPosition(100.0);
  Select(setup_, {});
  EXPECT_FALSE(Find<QGroupBox>("gbZalarAxes")->findChildren<QComboBox*>()[0]->isEnabled());  // advanced mode only

  rig_.dialogs.Clear();
  Enter(Find<TZMDoubleEdit>("dvPktZ"), "1");  // no translation axis: nothing is reachable
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(),
                    "You can not set the coordinate Z point due to exceeded range of manipulator motion"));
  EXPECT_EQ(Find<TZMDoubleEdit>("dvPktZ")->GetValue(), 0.0);

  Advanced();
  Select(setup_, {});
  QComboBox* roleX = Find<QComboBox>("cBoxZalarRoleX");
  auto choose = [&](QComboBox* list, const char* text) {
    const int i = list->findText(text);
    ASSERT_GE(i, 0) << text;
    list->setCurrentIndex(i);
    Q_EMIT list->activated(i);
  };
  choose(roleX, "X");
  EXPECT_EQ(x->GetZalarTypeAxis(), Axis::kZalarX);
  choose(roleX, "Y");  // the other keeps its role
  EXPECT_EQ(x->GetZalarTypeAxis(), Axis::kZalarX);
  EXPECT_EQ(y->GetZalarTypeAxis(), Axis::kZalarX);
  choose(roleX, "None");  // None clears both
  EXPECT_EQ(x->GetZalarTypeAxis(), Axis::kZalarNone);
  EXPECT_EQ(y->GetZalarTypeAxis(), Axis::kZalarNone);
  choose(roleX, "X");

  // X spans 0..100: a pivot at 49 sweeps 98 and stays, 50 sweeps 100 and is refused.
  Enter(Find<TZMDoubleEdit>("dvPktX"), "49");
  EXPECT_EQ(Find<TZMDoubleEdit>("dvPktX")->GetValue(), 49.0);
  Find<QPushButton>("btnSetPointX")->click();
  double px = 0, py = 0, pz = 0;
  M()->GetZalarPoint(&px, &py, &pz);
  EXPECT_EQ(px, 49.0);
  rig_.dialogs.Clear();
  Enter(Find<TZMDoubleEdit>("dvPktX"), "50");
  EXPECT_EQ(Find<TZMDoubleEdit>("dvPktX")->GetValue(), 49.0);
  EXPECT_TRUE(Shown(rig_.dialogs.Shown(),
                    "You can not set the coordinate X point due to exceeded range of manipulator motion"));

  Find<QCheckBox>("cBoxZalarCCWX")->click();
  EXPECT_TRUE(x->GetRotationCCW());
  Find<QCheckBox>("cBoxZalarMove")->click();
  EXPECT_TRUE(M()->GetZalarMove());
  Find<QCheckBox>("cBoxZalarMove")->click();

  // The sample centre follows the X axis's position.
  x->SetTargetPosition(5.0);
  x->SetVelocity(10.0);
  ASSERT_TRUE(M()->StartAxis(x));
  ASSERT_TRUE(WaitFor([&] { return x->GetPosition(false) == 5.0 && !M()->IsMoving(); }));
  axisForm_->FollowLiveState();
  EXPECT_EQ(Find<QLabel>("labNewCenterPointX")->text(), "X: 5.000");
  EXPECT_EQ(Find<QLabel>("labNewCenterPointY")->text(), "Y: 0.000");
  EXPECT_EQ(Find<QLabel>("labPosXZalar")->text(), "-5.000");
  Find<QPushButton>("btnSetCenter")->click();
  EXPECT_EQ(M()->GetCenterSamplePosX(), 5.0);
  axisForm_->FollowLiveState();
  EXPECT_EQ(Find<QLabel>("labCenterPointX")->text(), "X: 5.000");
}

TEST_F(AxisSetup, TheServerPortPageShowsInAdvancedModeWhileTheServerRuns) {
  Configure({}, "PortTCP=" + std::to_string(FreePort()) + "\r\n");
  Open();
  Advanced();
  Select(setup_, {});
  EXPECT_FALSE(OnPage(Find<QWidget>("tsServer")));
  ASSERT_TRUE(M()->StartServer());
  Select(setup_, {"X"});
  Select(setup_, {});
  ASSERT_TRUE(OnPage(Find<QWidget>("tsServer")));
  const int port = FreePort();
  Enter(Find<TZMIntegerEdit>("ivPortSocket"), std::to_string(port));
  EXPECT_EQ(M()->GetPortTCP(), port);
  EXPECT_EQ(Find<TZMIntegerEdit>("ivPortSocket")->GetMinimum(), 1025);
  EXPECT_EQ(Find<TZMIntegerEdit>("ivPortSocket")->GetMaximum(), 65000);
}

}  // namespace
