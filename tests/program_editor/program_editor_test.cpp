#include <gtest/gtest.h>

#include <QTimer>

#include "panels/programeditorhook.h"
#include "panels/tsaveconfigurationform.h"
#include "panels/tzmabstractlayereddeviceform.h"
#include "platform/dialog_service.h"

using namespace platform;

namespace {

struct EditorTest : ::testing::Test {
  ScriptedDialogs dialogs;
  TZMSignal1<double> setpoint;
  TZMSignal2<int, int> mode;
  Zelmar::List<TZMSignal*> signalList;
  Zelmar::List<AnsiString> valueNames;
  TZMList<TZMConfig*> programs;

  void SetUp() override {
    setpoint.SetName("Setpoint");
    mode.SetName("Mode");
    signalList.PushBack(&setpoint);
    signalList.PushBack(&mode);
    valueNames.PushBack("");
    valueNames.PushBack("Off\nOn");
    auto* program = new TZMConfig();
    program->Name = "Bake";
    program->Timeout = 5000;
    program->CorrectRangeTime = 2;
    auto* p = new TZMConfigSignal();
    p->Name = "Setpoint";
    p->Value = 150;
    p->Checked = true;
    program->Parameters.Add(p);
    auto* r = new TZMConfigRange();
    r->Name = "T1";
    r->MIN = 140;
    r->MAX = 160;
    program->Ranges.Add(r);
    programs.Add(program);
  }
  void TearDown() override {
    for (int i = 0; i < programs.Count(); ++i) DiscardConfig(programs.Get(i));
  }
  void Open(TSaveConfigurationForm& form) {
    form.SetSignals(&signalList, &valueNames);
    form.SetPrograms(&programs, &valueNames, &signalList);
    form.SetProgramNames("Bake");
  }
  bool Shown(const std::string& text) {
    for (const DialogRecord& record : dialogs.Shown())
      if (record.text == text) return true;
    return false;
  }
};

TEST_F(EditorTest, NewProgramStoresEveryRowWithNamedValues) {
  TSaveConfigurationForm form;
  Open(form);
  form.SelectEntry(0);
  EXPECT_EQ(form.windowTitle(), "Manage Programs*");
  QTreeWidget* rows = form.ParametersListView;
  ASSERT_EQ(rows->topLevelItemCount(), 2);
  rows->topLevelItem(0)->setText(2, "42.5");
  rows->topLevelItem(0)->setCheckState(0, Qt::Checked);
  rows->topLevelItem(1)->setText(1, "3");
  rows->topLevelItem(1)->setText(2, "on");  // the second value name, other letter case

  form.Button2Click();  // no name yet
  EXPECT_EQ(form.ErrorLabel->text(), "Please type configuration name");
  form.cbProgramName->setEditText("BAKE");
  form.Button2Click();
  EXPECT_EQ(form.ErrorLabel->text(), "Name already exist");
  EXPECT_FALSE(form.IsModified());

  form.cbProgramName->setEditText("Pump");
  form.TimeEditWaitingTime->SetTime(7);
  form.Button2Click();
  EXPECT_TRUE(Shown("Program was added successfully"));
  std::unique_ptr<TZMList<TZMConfig*>> edited(form.TakePrograms());
  ASSERT_EQ(edited->Count(), 2);
  TZMConfig* added = edited->Get(1);
  EXPECT_EQ(added->Name, "Pump");
  EXPECT_EQ(added->Timeout, 7000);
  ASSERT_EQ(added->Parameters.Count(), 2);
  EXPECT_TRUE(added->Parameters.Get(0)->Checked);
  EXPECT_DOUBLE_EQ(added->Parameters.Get(0)->Value, 42.5);
  EXPECT_EQ(added->Parameters.Get(0)->SignalType, 0);
  TZMConfigSignal* second = added->Parameters.Get(1);
  EXPECT_FALSE(second->Checked);  // unchecked rows are stored too
  EXPECT_EQ(second->SignalType, 7);
  EXPECT_EQ(second->ChannelID, 2);
  EXPECT_DOUBLE_EQ(second->Value, 1);
  EXPECT_TRUE(second->StringValue.empty());
  for (int i = 0; i < edited->Count(); ++i) DiscardConfig(edited->Get(i));
}

TEST_F(EditorTest, ChangingAProgramEditsTheCopyNotTheCaller) {
  TSaveConfigurationForm form;
  Open(form);
  form.SelectEntry(1);
  EXPECT_EQ(form.TimeEditWaitingTime->GetTime(), 5u);
  ASSERT_EQ(form.RangeListView->topLevelItemCount(), 1);
  form.ParametersListView->topLevelItem(0)->setText(2, "180");
  form.RangeListView->topLevelItem(0)->setText(1, "170");
  form.RangeListView->topLevelItem(0)->setText(2, "190");
  form.TimeEditCorrectRangeTime->SetTime(10);
  form.TimeEditCorrectRangeTimeAccess();
  EXPECT_EQ(form.TimeEditWaitingTime->GetTime(), 11u);
  form.Button2Click();
  EXPECT_TRUE(Shown("Program was modified successfully"));

  EXPECT_DOUBLE_EQ(programs.Get(0)->Parameters.Get(0)->Value, 150);  // the caller's program is untouched
  std::unique_ptr<TZMList<TZMConfig*>> edited(form.TakePrograms());
  TZMConfig* saved = edited->Get(0);
  EXPECT_DOUBLE_EQ(saved->Parameters.Get(0)->Value, 180);
  EXPECT_DOUBLE_EQ(saved->Ranges.Get(0)->MIN, 170);
  EXPECT_DOUBLE_EQ(saved->Ranges.Get(0)->MAX, 190);
  EXPECT_EQ(saved->Timeout, 11000);
  EXPECT_EQ(saved->CorrectRangeTime, 10);
  for (int i = 0; i < edited->Count(); ++i) DiscardConfig(edited->Get(i));
}

TEST_F(EditorTest, DuplicateThenRemoveAndRefusals) {
  TSaveConfigurationForm form;
  Open(form);
  form.RemoveProgClick();
  EXPECT_TRUE(Shown("None of the available programs was chosen"));
  form.SelectEntry(1);
  form.DuplicateProgClick();
  EXPECT_EQ(form.ErrorLabel->text(), "Program was duplicated, specify name of the new program");
  form.DuplicateProgClick();
  EXPECT_TRUE(Shown("You have already duplicated a program. At first save your changes and then duplicate again."));
  form.cbProgramName->setEditText("Bake 2");
  form.Button2Click();
  EXPECT_EQ(form.cbProgramName->count(), 3);
  EXPECT_EQ(form.cbProgramName->currentIndex(), 2);

  // Removing both leaves "<enter new program>" alone and every row unchecked.
  dialogs.QueueAnswer(IDYES);
  form.RemoveProgClick();
  form.SelectEntry(1);
  dialogs.QueueAnswer(IDYES);
  form.RemoveProgClick();
  EXPECT_EQ(form.cbProgramName->count(), 1);
  EXPECT_EQ(form.ParametersListView->topLevelItem(0)->checkState(0), Qt::Unchecked);
  std::unique_ptr<TZMList<TZMConfig*>> edited(form.TakePrograms());
  EXPECT_EQ(edited->Count(), 0);
}

// A panel as a driver derives it.
class TestPanel : public TZMAbstractLayeredDeviceForm {
 public:
  TestPanel() : TZMAbstractLayeredDeviceForm(nullptr, "Oven", "", nullptr, false) {}
};

struct PanelEditorTest : ::testing::Test {
  ScriptedDialogs dialogs;
  TZMSignal1<double> setpoint;
  std::unique_ptr<TestPanel> panel = std::make_unique<TestPanel>();

  void SetUp() override {
    setpoint.SetName("Setpoint");
    panel->Programs().AddConfigSignal(&setpoint, "");
    auto* program = new TZMConfig();
    program->Name = "Bake";
    auto* p = new TZMConfigSignal();
    p->Name = "Setpoint";
    p->Value = 150;
    program->Parameters.Add(p);
    panel->Programs().ReplacePrograms(nullptr);
    TZMList<TZMConfig*> list;
    list.Add(program);
    panel->Programs().ReplacePrograms(&list);
  }
  void TearDown() override { panel.reset(); }
  double SavedValue() { return panel->Programs().GetConfigList()->Get(0)->Parameters.Get(0)->Value; }
};

TEST_F(PanelEditorTest, SavedEditsReachThePanelAndClosingWithoutSavingChangesNothing) {
  bool edit = false;
  InstallProgramEditor(panel.get(), [&edit](TSaveConfigurationForm* form) {
    QTimer::singleShot(0, form, [form, &edit] {
      form->SelectEntry(1);
      form->ParametersListView->topLevelItem(0)->setText(2, "175");
      if (edit) form->Button2Click();
      form->Close();
    });
  });
  TZMConfig* before = panel->Programs().GetConfigList()->Get(0);
  panel->EditPrograms();  // closed without saving
  EXPECT_EQ(panel->Programs().GetConfigList()->Get(0), before);
  EXPECT_DOUBLE_EQ(SavedValue(), 150);

  edit = true;
  panel->EditPrograms();
  ASSERT_EQ(panel->Programs().GetConfigList()->Count(), 1);
  EXPECT_DOUBLE_EQ(SavedValue(), 175);
  EXPECT_EQ(panel->Programs().GetProgramNames(), std::vector<AnsiString>{"Bake"});
}

}  // namespace
