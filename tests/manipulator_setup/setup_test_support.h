#pragma once
// What the setup window tests share: the main window on QSD-simulator axes with the real setup
// window installed, a configuration written with extra keys per axis, entries typed as a person
// types them, and the tree's nodes found by their text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "drivers/manipulator/core/kernel/observer.h"
#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/ui/controllers/motor_setup_pages.h"
#include "drivers/manipulator/ui/controllers/tqsdsetupform.h"
#include "drivers/manipulator/ui/secondary_windows.h"
#include "drivers/manipulator/ui/setup/setup_window_factory.h"
#include "drivers/manipulator/ui/setup/taxissetupform.h"
#include "drivers/manipulator/ui/setup/tmanipulatorsetupform.h"
#include "drivers/manipulator/ui/ttmanipulatorform.h"
#include "framework/tzmcustomedit.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"
#include "named_widgets.h"
#include "platform/win_messages.h"
#include "qsd_rig.h"

namespace setup_test {

using ui_test::QsdRig;
using ui_test::WaitFor;

// Ends an entry as a person does: clicks into the edit, types the text, presses Enter.
inline void Enter(TZMCustomEdit* edit, const std::string& text) {
  edit->SetEditMode();
  edit->setText(QString::fromStdString(text));
  WORD key = platform::VK_RETURN;
  edit->OnKeyDown(edit, key, Qt::NoModifier);
}

inline bool Shown(const std::vector<platform::DialogRecord>& shown, const std::string& text) {
  for (const auto& d : shown)
    if (d.text.find(text) != std::string::npos) return true;
  return false;
}

// The node reached from the root through these texts ({} is the root).
inline QTreeWidgetItem* Node(TManipulatorSetupForm* setup, const std::vector<std::string>& path) {
  QTreeWidgetItem* node = setup->tvAxis->topLevelItem(0);
  for (const std::string& text : path) {
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; node != nullptr && i < node->childCount() && next == nullptr; ++i)
      if (node->child(i)->text(0).toStdString() == text) next = node->child(i);
    node = next;
  }
  return node;
}

inline void Select(TManipulatorSetupForm* setup, const std::vector<std::string>& path) {
  QTreeWidgetItem* node = Node(setup, path);
  ASSERT_NE(node, nullptr);
  setup->tvAxis->setCurrentItem(node);
}

// Records the codes an observer hears.
class Listener : public Observer {
 public:
  void Update(Parameters p) override { heard.push_back(p); }
  bool Heard(int code) const {
    for (const auto& p : heard)
      if (p.Code == code) return true;
    return false;
  }
  std::vector<Parameters> heard;
};

class SetupFixture : public ::testing::Test {
 protected:
  explicit SetupFixture(std::vector<ui_test::AxisSpec> axes = {{"X"}, {"Y"}, {"R", true}})
      : axes_(axes), rig_(axes) {
    SetupWindowFactory::Register();
  }
  ~SetupFixture() override { SecondaryWindows::SetSetupFactory(nullptr); }

  // The rig's configuration with extra keys in the axes' sections and more sections after them.
  void Configure(const std::vector<std::string>& axisKeys = {}, const std::string& manipulatorKeys = "",
                 const std::string& moreSections = "") {
    std::string text = "[Manipulator]\r\nAxesCount=" + std::to_string(axes_.size()) + "\r\n" + manipulatorKeys;
    for (size_t i = 0; i < axes_.size(); ++i)
      if (axes_[i].rotary) text += "IsRotatoric" + std::to_string(i) + "=1\r\n";
    for (size_t i = 0; i < axes_.size(); ++i)
      text += rig_.AxisSection(int(i)) + (i < axisKeys.size() ? axisKeys[i] : std::string());
    text += moreSections;
    rig_.configPath = rig_.dir.Write("rig.zcf", text);
    rig_.WriteConfigIni(rig_.configPath);
  }

  // The main window with every axis answering, and its setup window shown.
  void Open() {
    window_ = std::make_unique<TTManipulatorForm>();
    window_->Show();
    ASSERT_TRUE(WaitFor([&] { return ui_test::AllAtRest(window_->GetManipulator()); }));
    setup_ = dynamic_cast<TManipulatorSetupForm*>(window_->GetSetupForm());
    ASSERT_NE(setup_, nullptr);
    window_->SetupAction->trigger();
    ASSERT_TRUE(setup_->Visible());
    axisForm_ = setup_->GetAxisForm();
    setup_->Attach(&listener_);
  }
  void TearDown() override {
    if (window_ != nullptr && setup_ != nullptr) setup_->Detach(&listener_);
    window_.reset();
  }

  // A widget of the axis setup window, by its object name.
  template <typename T>
  T* Find(const char* name) {
    return Child<T>(axisForm_, name);
  }
  Manipulator* M() { return window_->GetManipulator(); }
  Axis* AxisNamed(const std::string& name) { return M()->FindAxisByName(name); }
  void Advanced() {
    rig_.dialogs.QueueAnswer(platform::IDYES);
    setup_->AdvancedAction->trigger();
    ASSERT_TRUE(setup_->IsAdvancedMode());
  }
  // Starts a slow move of the axis so it stays in motion until stopped.
  void StartSlowMove(Axis* axis, double target) {
    axis->SetTargetPosition(target);
    axis->SetVelocity(0.1);
    ASSERT_TRUE(M()->StartAxis(axis));
    // Seen moving by a reading of its controller (a start alone leaves the motion not known).
    ASSERT_TRUE(WaitFor([&] { return axis->Motion().is == KnownMotion::Is::kMoving; }));
  }
  void StopAll() {
    M()->StopAll(false);
    ASSERT_TRUE(WaitFor([&] { return !M()->IsMoving(); }));
  }
  std::string ConfigPath() { return M()->GetConfigPath(); }

  std::vector<ui_test::AxisSpec> axes_;
  QsdRig rig_;
  std::unique_ptr<TTManipulatorForm> window_;
  TManipulatorSetupForm* setup_ = nullptr;
  TAxisSetupForm* axisForm_ = nullptr;
  Listener listener_;
};

// The setup window with the controllers' own pages: an axis shown, and its QSD page.
class ControllerPagesFixture : public SetupFixture {
 protected:
  explicit ControllerPagesFixture(std::vector<ui_test::AxisSpec> axes = {{"X"}, {"Y"}, {"R", true}})
      : SetupFixture(std::move(axes)) {
    MotorSetupPages::Register();
  }
  ~ControllerPagesFixture() override { FactorMotors::SetSetupFormCreator(nullptr); }

  void ShowAxis(const std::string& name) {
    if (!setup_->IsAdvancedMode()) Advanced();
    Select(setup_, {name});
    ASSERT_EQ(axisForm_->GetAxis(), AxisNamed(name));
  }
  TQSDSetupForm* Page(const std::string& name) {
    return dynamic_cast<TQSDSetupForm*>(AxisNamed(name)->GetMotorDriver()->GetSetupForm());
  }
};

}  // namespace setup_test
