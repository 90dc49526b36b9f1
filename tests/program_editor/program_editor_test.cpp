/*
 * Drives the program editor as a person would, by filling rows and calling click handlers, and
 * then reads back the programs it hands over. The first tests give the form a hand-made signal
 * list; the next open it from a device panel, which must take over saved edits even while a
 * program runs. The last ones check the rules that choose an in-place editor, first as plain
 * functions and then on the form. Entry 0 of the program list is the new program and stored
 * programs follow from entry 1. Scripted dialogs record messages and give queued answers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTimer>

#include "../device_panel/device_panel_test_support.h"
#include "device/tzmabstractacq20.h"
#include "panels/programeditorhook.h"
#include "panels/programeditrules.h"
#include "panels/tsaveconfigurationform.h"
#include "panels/tzmabstractlayereddeviceform.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"
#include "tests/support/xscreen/screen_picture.h"

using namespace platform;

namespace {

// Two signals and one stored program for a form on its own. The form is given pointers to these
// lists, and each test's form is a local that is gone before TearDown frees the programs.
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
    // The value names run parallel to the signal list: the empty entry belongs to Setpoint, and
    // the names divided by a line break belong to Mode.
    valueNames.PushBack("");
    valueNames.PushBack("Off\nOn");
    auto* program = new TZMConfig();
    program->Name = "Bake";
    // The timeout is kept in milliseconds while the form shows seconds, so 5000 appears as 5.
    // CorrectRangeTime is in the form's own unit and stays 2.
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
    // The fixture still owns its programs after an edit, because the form works on copies. The
    // copies are freed by the tests that take them.
    for (int i = 0; i < programs.Count(); ++i) DiscardConfig(programs.Get(i));
  }
  void Open(TSaveConfigurationForm& form) {
    form.SetSignals(&signalList, &valueNames);
    form.SetPrograms(&programs, &valueNames, &signalList);
    form.SetProgramNames("Bake");
  }
  // Looks for the exact text among all dialogs recorded so far, so a message from an earlier step
  // of the same test matches too.
  bool Shown(const std::string& text) {
    for (const DialogRecord& record : dialogs.Shown())
      if (record.text == text) return true;
    return false;
  }
};

// Follows a new program from two refused saves to a stored one. A name is refused when it is empty
// or differs from an existing one only in letter case.
TEST_F(EditorTest, NewProgramStoresEveryRowWithNamedValues) {
  TSaveConfigurationForm form;
  Open(form);
  form.SelectEntry(0);
  // Choosing the new-program entry is enough to bring up the star in the title, though
  // IsModified() is still false after the refused saves below.
  EXPECT_EQ(form.windowTitle(), "Manage Programs*");
  QTreeWidget* rows = form.ParametersListView;
  ASSERT_EQ(rows->topLevelItemCount(), 2);
  // Column 0 holds the caption and the check box, column 1 the channel and column 2 the value.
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
  // The caller takes over the returned list. The pointer frees the list object only, so the
  // programs in it are discarded one by one at the end.
  std::unique_ptr<TZMList<TZMConfig*>> edited(form.TakePrograms());
  ASSERT_EQ(edited->Count(), 2);
  TZMConfig* added = edited->Get(1);
  EXPECT_EQ(added->Name, "Pump");
  // Seven seconds in the form are stored as 7000 milliseconds.
  EXPECT_EQ(added->Timeout, 7000);
  ASSERT_EQ(added->Parameters.Count(), 2);
  EXPECT_TRUE(added->Parameters.Get(0)->Checked);
  EXPECT_DOUBLE_EQ(added->Parameters.Get(0)->Value, 42.5);
  // The type number follows the signal's kind: 0 for the single double here, and 7 for the pair of
  // ints below.
  EXPECT_EQ(added->Parameters.Get(0)->SignalType, 0);
  TZMConfigSignal* second = added->Parameters.Get(1);
  EXPECT_FALSE(second->Checked);  // unchecked rows are stored too
  EXPECT_EQ(second->SignalType, 7);
  // Channels count from 1 on the screen and from 0 in the program, so the typed 3 is stored as 2.
  EXPECT_EQ(second->ChannelID, 2);
  // The text "on" matches the second of "Off" and "On", so its index 1 is stored as the number and
  // the text field stays empty.
  EXPECT_DOUBLE_EQ(second->Value, 1);
  EXPECT_TRUE(second->StringValue.empty());
  for (int i = 0; i < edited->Count(); ++i) DiscardConfig(edited->Get(i));
}

// Saving replaces values in the form's own copy. The fixture's program has to keep its old value
// until somebody takes the edited list.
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
  // The waiting time of 5 was too short for a range time of 10, so the handler called above raises
  // it to 11. That is why the stored timeout is 11000.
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

// Duplicating fills in a new program that exists only once it is saved under a name of its own, so
// a second duplicate is refused until then.
TEST_F(EditorTest, DuplicateThenRemoveAndRefusals) {
  TSaveConfigurationForm form;
  Open(form);
  // The new-program entry is still current here, so there is nothing to remove and a message is
  // shown instead of a question.
  form.RemoveProgClick();
  EXPECT_TRUE(Shown("None of the available programs was chosen"));
  form.SelectEntry(1);
  form.DuplicateProgClick();
  EXPECT_EQ(form.ErrorLabel->text(), "Program was duplicated, specify name of the new program");
  form.DuplicateProgClick();
  EXPECT_TRUE(Shown("You have already duplicated a program. At first save your changes and then duplicate again."));
  form.cbProgramName->setEditText("Bake 2");
  form.Button2Click();
  // The three entries are the new-program entry, "Bake" and "Bake 2", and the one just saved
  // becomes current.
  EXPECT_EQ(form.cbProgramName->count(), 3);
  EXPECT_EQ(form.cbProgramName->currentIndex(), 2);

  // Removing both leaves "<enter new program>" alone and every row unchecked.
  dialogs.QueueAnswer(IDYES);
  // Removing asks for confirmation, so an answer has to be queued before each click. This one
  // removes "Bake 2", which the save left current; the next needs "Bake" to be selected first.
  form.RemoveProgClick();
  form.SelectEntry(1);
  dialogs.QueueAnswer(IDYES);
  form.RemoveProgClick();
  EXPECT_EQ(form.cbProgramName->count(), 1);
  EXPECT_EQ(form.ParametersListView->topLevelItem(0)->checkState(0), Qt::Unchecked);
  std::unique_ptr<TZMList<TZMConfig*>> edited(form.TakePrograms());
  // The list is empty but still handed over, so only the list object has to be freed.
  EXPECT_EQ(edited->Count(), 0);
}

// A panel as a driver derives it.
class TestPanel : public TZMAbstractLayeredDeviceForm {
 public:
  TestPanel() : TZMAbstractLayeredDeviceForm(nullptr, "Oven", "", nullptr, false) {}
};

// The same editor opened through a panel that owns the programs. The panel is dropped in TearDown,
// while the signal it was given is still alive.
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
  // Reads through the panel's current list each time, because a save can put another program
  // object in the place of the old one.
  double SavedValue() { return panel->Programs().GetConfigList()->Get(0)->Parameters.Get(0)->Value; }
};

TEST_F(PanelEditorTest, SavedEditsReachThePanelAndClosingWithoutSavingChangesNothing) {
  bool edit = false;
  // The flag is captured by reference, so one installed editor serves both runs: it closes without
  // saving at first and saves once the test sets the flag.
  InstallProgramEditor(panel.get(), [&edit](TSaveConfigurationForm* form) {
    // EditPrograms returns only after the form has closed, so the steps are left to a zero timer
    // that fires inside the form's event loop. With the form as its context, the timer cannot fire
    // after the form is gone.
    QTimer::singleShot(0, form, [form, &edit] {
      form->SelectEntry(1);
      form->ParametersListView->topLevelItem(0)->setText(2, "175");
      if (edit) form->Button2Click();
      form->Close();
    });
  });
  TZMConfig* before = panel->Programs().GetConfigList()->Get(0);
  panel->EditPrograms();  // closed without saving
  // Compares the pointers and not the contents: closing without saving must leave the very same
  // object, not an equal copy.
  EXPECT_EQ(panel->Programs().GetConfigList()->Get(0), before);
  EXPECT_DOUBLE_EQ(SavedValue(), 150);

  edit = true;
  panel->EditPrograms();
  ASSERT_EQ(panel->Programs().GetConfigList()->Count(), 1);
  EXPECT_DOUBLE_EQ(SavedValue(), 175);
  EXPECT_EQ(panel->Programs().GetProgramNames(), std::vector<AnsiString>{"Bake"});
}


// The panel has to move its supervision to the edited program without stopping the run. The fake
// clock keeps the time in the test's hands.
TEST_F(PanelEditorTest, SavingWhileTheProgramRunsKeepsSupervisingTheEditedCopy) {
  FakeClock clock;
  ScopedClock scope(clock);
  TZMConfig* bake = panel->Programs().GetConfigList()->Get(0);
  auto* range = new TZMConfigRange();
  range->Name = "T1";
  range->MIN = 140;
  range->MAX = 160;
  range->Checked = true;
  // The range is added directly to the panel's program before the run starts, so supervision has a
  // limit to judge from the first measurement.
  bake->Ranges.Add(range);
  auto* trigger = panel->Named<TZMSignal2<AnsiString, unsigned char>>("ConfigTrigger");
  Recorder2<unsigned char> hosts(trigger);
  Recorder2<TZMList<AnsiString>*> lists(panel->Named<TZMSignal2<AnsiString, TZMList<AnsiString>*>>("ConfigList"));
  panel->ReceiveStatus(0);
  panel->RunProgram("Oven", "Bake");
  // 150 lies between 140 and 160, which brings the run to the in-range state before anything is
  // edited.
  ValueList inRange{150};
  panel->ReceiveMeasureData(&inRange.list);
  ASSERT_EQ(panel->Programs().GetState(), TZMPanelPrograms::kInRange);
  ASSERT_EQ(hosts.Values(), (std::vector<unsigned char>{2, 1}));
  // Forgets the lists announced so far, so that the check at the end counts only what the edit
  // sends.
  lists.Clear();

  InstallProgramEditor(panel.get(), [](TSaveConfigurationForm* form) {
    QTimer::singleShot(0, form, [form] {
      form->SelectEntry(1);
      form->ParametersListView->topLevelItem(0)->setText(2, "155");
      // Raises the upper limit from 160 to 170 and leaves the lower one at 140.
      form->RangeListView->topLevelItem(0)->setText(2, "170");
      form->Button2Click();
      form->Close();
    });
  });
  panel->EditPrograms();
  EXPECT_DOUBLE_EQ(SavedValue(), 155);
  EXPECT_TRUE(panel->Programs().IsRunning());
  EXPECT_EQ(panel->Programs().GetState(), TZMPanelPrograms::kInRange);
  clock.Advance(1000);
  // 165 is above the old limit of 160 and below the new one of 170. Staying in range therefore
  // shows that the edited program is judged and not the old one.
  ValueList stillInRange{165};  // in the edited range only
  panel->ReceiveMeasureData(&stillInRange.list);
  EXPECT_EQ(panel->Programs().GetState(), TZMPanelPrograms::kInRange);
  EXPECT_EQ(hosts.Values(), (std::vector<unsigned char>{2, 1}));  // the hosts saw no change
  ASSERT_EQ(lists.Texts(), std::vector<AnsiString>{"Oven"});    // once per edit
  EXPECT_EQ(lists.Seen()[0].second->Get(0), "Bake");
}

// Nothing is installed here, so the editor must come from the panel itself. It is found as the
// active modal window, and its caption has no star because no entry was chosen.
TEST_F(PanelEditorTest, EveryPanelsProgramButtonOpensTheEditor) {
  AnsiString seen;
  QTimer::singleShot(0, [&] {
    if (auto* editor = dynamic_cast<TSaveConfigurationForm*>(QApplication::activeModalWidget())) {
      seen = editor->Caption();
      editor->Close();
    }
  });
  panel->EditPrograms();  // the editor the panel installs for itself
  EXPECT_EQ(seen, "Manage Programs");
}

// ---- the in-place editors ----

TEST(EditRules, EditorsOfARowByItsCellsSignalAndChannel) {
  using namespace ProgramEditRules;
  // One row's cell texts, signal type, description and value names, followed by the editors
  // expected for it. Exactly which of the number edit and the name list appears depends on these
  // alone, without a form.
  struct Case {
    const char* name;
    AnsiString channel, value;
    int type;
    AnsiString description, names;
    bool channelEdit, valueEdit, nameCombo;
    AnsiString mask;
    int nameIndex;
  };
  // A filled channel cell brings the channel edit, and an empty description gives the mask "0.00".
  // Value names win over a number edit: "ON" finds index 1 of "Off" and "On" whatever its case,
  // while "Hold" is not in its list, so the list is still offered with index -1.
  const Case cases[] = {
      {"number of a zone", "2", "150", 3, "0.0", "", true, true, false, "0.0", -1},
      {"number without a mask", "", "150", 0, "", "", false, true, false, "0.00", -1},
      {"empty value cell", "", "", 0, "", "", false, false, false, "0.00", -1},
      {"named values", "1", "ON", 2, "", "Off\nOn", true, false, true, "0.00", 1},
      {"named value not in the list", "", "Hold", 6, "", "Timer\nManual", false, false, true, "0.00", -1},
      {"free text stays text", "", "north", 5, "", "", false, false, false, "0.00", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParameterEditors e = ForParameter(c.channel, c.value, c.type, c.description, Split(c.names, '\n'));
    EXPECT_EQ(e.channel, c.channelEdit);
    EXPECT_EQ(e.value, c.valueEdit);
    EXPECT_EQ(e.names, c.nameCombo);
    EXPECT_EQ(e.valueMask, c.mask);
    EXPECT_EQ(e.nameIndex, c.nameIndex);
  }
  const Channel temperature{"T1", "0.0", "Zone 1"};
  const Channel pressure{"P", "0.00E+00", ""};
  // With the mask ENUM the description is no longer a label but the list of state names, divided
  // by semicolons.
  const Channel state{"S", "ENUM", "Idle;Heating;Cooling"};
  const Channel bare{"X", "", ""};
  EXPECT_TRUE(ForRange(&temperature, "150").panel);
  EXPECT_EQ(ForRange(&temperature, "150").mask, "0.0");
  EXPECT_EQ(ForRange(&bare, "1").mask, "0.00");
  EXPECT_EQ(ForRange(&pressure, "1").mask, "0.00E+00");
  // An enumeration takes a drop-down list in place of the number panel, and "heating" finds its
  // item at index 1 in spite of the letter case.
  const RangeEditors enumeration = ForRange(&state, "heating");
  EXPECT_TRUE(enumeration.combo);
  EXPECT_FALSE(enumeration.panel);
  EXPECT_EQ(enumeration.items, (std::vector<AnsiString>{"Idle", "Heating", "Cooling"}));
  EXPECT_EQ(enumeration.itemIndex, 1);
  EXPECT_FALSE(ForRange(nullptr, "1").panel);  // a range without a channel description
  EXPECT_EQ(pressure.Text(0.00012), "1.20E-04");
  // The value is used as an index into the state names: 2 gives the third one, and 7 is past the
  // end and gives an empty text.
  EXPECT_EQ(state.Text(2), "Cooling");
  EXPECT_EQ(state.Text(7), "");
}

// The form with a two-zone set-point, a named switch and three channel descriptions.
struct InPlaceTest : ::testing::Test {
  ScriptedDialogs dialogs;
  TZMSignal2<int, double> setpoint;
  TZMSignal2<int, bool> regulator;
  TZMSignal1<AnsiString> label;
  Zelmar::List<TZMSignal*> signalList;
  Zelmar::List<AnsiString> valueNames;
  TZMSlot1<TZMList<TZMAcquisitor20ChannelsInfo*>*> channelSlot;
  TZMSlot1<TZMList<int64_t*>*> valueSlot;
  TZMList<TZMAcquisitor20ChannelsInfo*> channels;
  // One measured value for each channel, in the same order. The last one, 1, is the index of
  // "Heating" and not a quantity.
  ValueList values{21.5, 3.0e-7, 1};
  TZMList<TZMConfig*> none;
  // Declared last so that it is destroyed first, before the signals, slots and lists it was given
  // pointers to.
  TSaveConfigurationForm form;

  void SetUp() override {
    setpoint.SetName("Set-point");
    setpoint.SetDescription("0.0");
    // Sent before the form sees the signals, so that the row can start from a current value of 20
    // on channel 0.
    setpoint.Emit(0, 20.0);
    regulator.SetName("Regulator");
    label.SetName("Label");
    label.Emit("north");
    // This order fixes the row numbers used in the tests: 0 for the set-point, 1 for the regulator
    // and 2 for the label. The value names below follow the same order.
    for (TZMSignal* s : std::initializer_list<TZMSignal*>{&setpoint, &regulator, &label}) signalList.PushBack(s);
    for (const char* names : {"", "Off\nOn", ""}) valueNames.PushBack(names);
    const char* specs[][3] = {{"T1", "0.0", "Zone 1"}, {"P", "0.00E+00", "Pressure"}, {"S", "enum", "Idle;Heating"}};
    for (auto& spec : specs) {
      auto* info = new TZMAcquisitor20ChannelsInfo();
      info->SetName(spec[0]);
      info->SetMask(spec[1]);
      info->SetDescription(spec[2]);
      channels.Add(info);
    }
    channelSlot.Push(&channels);
    valueSlot.Push(&values.list);
    form.SetSignals(&signalList, &valueNames);
    form.SetChannelInfo(&channelSlot, &valueSlot);
    form.SetPrograms(&none, &valueNames, &signalList);
    // The size is fixed because the form is compared with a stored picture.
    form.resize(377, 455);
  }
  void TearDown() override { channels.FreeAll(); }
  QTreeWidgetItem* Parameter(int row) { return form.ParametersListView->topLevelItem(row); }
  QTreeWidgetItem* Range(int row) { return form.RangeListView->topLevelItem(row); }
  // A person types into an in-place edit and leaves it.
  static void Type(TZMCustomEdit* edit, const char* text) {
    // The typed text reaches the row when the edit is left, so the exit handler is called directly
    // and the test does not depend on keyboard focus.
    edit->SetEditMode();
    edit->setText(text);
    edit->OnExitEdit(edit);
  }
  // Asks for the editor's own hidden flag. isVisible() would be false for every editor as long as
  // the form itself is not shown, as in the test of duplicated rows.
  static bool Shown(QWidget* editor) { return !editor->isHidden(); }
};

// Walks through each kind of row, checks which editors appear and what they write into the cells,
// and finally saves to see the same values stored.
TEST_F(InPlaceTest, EditorsFollowTheSelectedRowWithTheirBoundsMasksAndNames) {
  form.show();
  ASSERT_EQ(form.ParametersListView->topLevelItemCount(), 3);
  EXPECT_EQ(Parameter(0)->text(1), "1");
  EXPECT_EQ(Parameter(0)->text(2), "20");

  // Set-point: channel and number editors, the signal's own mask, no clamp at 100.
  form.ParametersListView->setCurrentItem(Parameter(0));
  EXPECT_TRUE(Shown(form.ChannelEdit));
  EXPECT_TRUE(Shown(form.ValueEdit));
  EXPECT_FALSE(Shown(form.NameComboBox));
  EXPECT_TRUE(Shown(form.DescEdit));
  EXPECT_EQ(form.ValueEdit->GetMask(), "0.0");
  struct Entry {
    TZMCustomEdit* edit;
    const char* typed;
    int column;
    const char* cell;
  };
  // The entries run in order on the same row, each starting from the cell the last one left.
  // Channels are held between 1 and 100, so 0 becomes 1 and 250 becomes 100; "two" is no number
  // and leaves that 100. Values are only rounded to the mask, so 200 stays and -12.25 becomes
  // -12.3.
  const Entry entries[] = {
      {form.ChannelEdit, "2", 1, "2"},     {form.ChannelEdit, "0", 1, "1"},   {form.ChannelEdit, "250", 1, "100"},
      {form.ChannelEdit, "two", 1, "100"}, {form.ValueEdit, "200", 2, "200.0"}, {form.ValueEdit, "-12.25", 2, "-12.3"},
      {form.DescEdit, "ramp slowly", 3, "ramp slowly"},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.typed);
    Type(e.edit, e.typed);
    EXPECT_EQ(Parameter(0)->text(e.column), e.cell);
  }

  // Regulator: its value names in a drop-down list instead of a number.
  form.ParametersListView->setCurrentItem(Parameter(1));
  EXPECT_TRUE(Shown(form.NameComboBox));
  EXPECT_FALSE(Shown(form.ValueEdit));
  ASSERT_EQ(form.NameComboBox->count(), 2);
  EXPECT_EQ(form.NameComboBox->currentText(), "Off");
  form.NameComboBox->setCurrentIndex(1);
  // The handler copies the current choice into the row, so it is called after the index has been
  // set.
  form.NameComboBoxChange();
  EXPECT_EQ(Parameter(1)->text(2), "On");

  // A text signal keeps its text: no number editor over it.
  form.ParametersListView->setCurrentItem(Parameter(2));
  EXPECT_FALSE(Shown(form.ValueEdit));
  EXPECT_FALSE(Shown(form.ChannelEdit));
  // With no row selected there is nothing to edit, so the editors have to go as well.
  form.ParametersListView->clearSelection();
  EXPECT_FALSE(Shown(form.DescEdit));

  // Ranges: number edits with the channel's mask, or the items of an enumeration channel.
  EXPECT_EQ(Range(0)->text(1), "21.5");
  EXPECT_EQ(Range(1)->text(1), "3.00E-07");
  // The measured value 1 is shown as the second of "Idle" and "Heating".
  EXPECT_EQ(Range(2)->text(1), "Heating");
  form.RangeListView->setCurrentItem(Range(0));
  EXPECT_TRUE(Shown(form.EditRangePanel));
  EXPECT_FALSE(Shown(form.RangeComboBox));
  Type(form.MinDoubleEdit, "180");
  Type(form.MaxDoubleEdit, "220.04");
  EXPECT_EQ(Range(0)->text(1), "180.0");
  // The mask "0.0" rounds 220.04 to 220.0, and the rounded text is what gets saved further down.
  EXPECT_EQ(Range(0)->text(2), "220.0");
  form.RangeListView->setCurrentItem(Range(1));
  EXPECT_EQ(form.MinDoubleEdit->GetMask(), "0.00E+00");
  Type(form.MaxDoubleEdit, "0.0005");
  EXPECT_EQ(Range(1)->text(2), "5.00E-04");
  form.RangeListView->setCurrentItem(Range(2));
  EXPECT_TRUE(Shown(form.RangeComboBox));
  EXPECT_FALSE(Shown(form.EditRangePanel));
  EXPECT_EQ(form.RangeComboBox->currentText(), "Heating");
  form.RangeComboBox->setCurrentIndex(0);
  form.RangeComboBoxChange();
  // One choice fills both the lower and the upper cell, so the range of an enumeration covers a
  // single state.
  EXPECT_EQ(Range(2)->text(1), "Idle");
  EXPECT_EQ(Range(2)->text(2), "Idle");

  // A picture with both lists' editors over their rows.
  form.ParametersListView->setCurrentItem(Parameter(0));
  form.RangeListView->setCurrentItem(Range(0));
  // Row 0 is current in both lists, so the picture shows the number editors in place together with
  // every cell edited above.
  screen_picture::Expect(&form, "program_editor");

  // What was edited is what a new program stores.
  form.SelectEntry(0);
  form.cbProgramName->setEditText("Bake");
  form.Button2Click();
  std::unique_ptr<TZMList<TZMConfig*>> edited(form.TakePrograms());
  ASSERT_EQ(edited->Count(), 1);
  TZMConfig* bake = edited->Get(0);
  // The last valid channel on the screen was 100, which is stored as 99.
  EXPECT_EQ(bake->Parameters.Get(0)->ChannelID, 99);
  // The value is read back from the rounded cell, so it is -12.3 and not the -12.25 that was
  // typed.
  EXPECT_DOUBLE_EQ(bake->Parameters.Get(0)->Value, -12.3);
  EXPECT_EQ(bake->Parameters.Get(0)->DescriptionSignal, "ramp slowly");
  EXPECT_DOUBLE_EQ(bake->Parameters.Get(1)->Value, 1);
  EXPECT_EQ(bake->Parameters.Get(2)->StringValue, "north");
  EXPECT_DOUBLE_EQ(bake->Ranges.Get(0)->MAX, 220.0);
  EXPECT_DOUBLE_EQ(bake->Ranges.Get(1)->MAX, 5.0e-4);
  // "Idle" is the first state name, so it is stored as the number 0.
  EXPECT_DOUBLE_EQ(bake->Ranges.Get(2)->MIN, 0);
  for (int i = 0; i < edited->Count(); ++i) DiscardConfig(edited->Get(i));
}

// A signal with channels can have several rows, one for each zone. The menu offers a copy only for
// such a signal, and offers removal only for the added rows.
TEST_F(InPlaceTest, ARowDuplicatedPerZoneIsStoredOncePerZone) {
  QTreeWidget* rows = form.ParametersListView;
  // The popup handler judges the current row, so the row is selected first. It stays selected
  // afterwards, and later steps build on that.
  const auto menuState = [&](int row) {
    rows->setCurrentItem(Parameter(row));
    form.PopupMenu1Popup();
    return std::pair(form.Duplicate1->isEnabled(), form.Remove1->isEnabled());
  };
  EXPECT_EQ(menuState(0), std::pair(true, false));  // the first row of its caption stays
  EXPECT_EQ(menuState(2), std::pair(false, false));  // no channel: one row only
  Parameter(0)->setCheckState(0, Qt::Checked);
  rows->setCurrentItem(Parameter(0));
  // The copy goes in directly below its source and starts unchecked although the source is
  // checked.
  form.Duplicate1Click();
  ASSERT_EQ(rows->topLevelItemCount(), 4);
  EXPECT_EQ(Parameter(1)->text(0), "Set-point");
  EXPECT_EQ(Parameter(1)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(menuState(1), std::pair(true, true));
  // Row 1 is still current from the menu check above, so both entries go to the copy and not to
  // the original.
  Type(form.ChannelEdit, "2");
  Type(form.ValueEdit, "180");
  Parameter(1)->setCheckState(0, Qt::Checked);
  form.Duplicate1Click();  // a third one, removed again
  ASSERT_EQ(rows->topLevelItemCount(), 5);
  rows->setCurrentItem(Parameter(2));
  form.Remove1Click();
  EXPECT_EQ(rows->topLevelItemCount(), 4);
  // Removing the current row also takes away the editors that lay over it.
  EXPECT_FALSE(Shown(form.ChannelEdit));

  form.SelectEntry(0);
  form.cbProgramName->setEditText("Both zones");
  // Both boxes are ticked here, after the entry has been chosen, so the result does not depend on
  // what choosing an entry does to them.
  Parameter(0)->setCheckState(0, Qt::Checked);
  Parameter(1)->setCheckState(0, Qt::Checked);
  form.Button2Click();
  std::unique_ptr<TZMList<TZMConfig*>> edited(form.TakePrograms());
  ASSERT_EQ(edited->Count(), 1);
  TZMConfig* program = edited->Get(0);
  // Two set-point rows, the regulator and the label: the removed third copy must not be stored.
  ASSERT_EQ(program->Parameters.Count(), 4);
  for (int zone : {0, 1}) {
    TZMConfigSignal* p = program->Parameters.Get(zone);
    // Both rows refer to the same signal and differ only in the channel, where 1 and 2 on the
    // screen are stored as 0 and 1.
    EXPECT_EQ(p->ID, 0);
    EXPECT_EQ(p->SignalType, 3);
    EXPECT_EQ(p->ChannelID, zone);
    EXPECT_TRUE(p->Checked);
  }
  EXPECT_DOUBLE_EQ(program->Parameters.Get(1)->Value, 180);
  for (int i = 0; i < edited->Count(); ++i) DiscardConfig(edited->Get(i));
}
}  // namespace
