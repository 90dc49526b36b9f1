/*
 * Edits private copies of a panel's programs. SetPrograms fills programs_ with the copies, the
 * selector picks one as current_, and ShowProgram turns it into rows of two lists. The rows hold
 * the edit state: in-place editors laid over the selected row write straight into its cells, and
 * only Save reads the cells back into a program. Signals and channel descriptions should be set
 * before a program is shown, since they decide how its cells read. newMode_ and duplicatePending_
 * mark a new or duplicated program not yet saved. TakePrograms hands the copies over; otherwise
 * the form frees them.
 */
#include "panels/tsaveconfigurationform.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <limits>

#include "device/tzmabstractacq20.h"
#include "platform/dialog_service.h"
#include "platform/runtime_text.h"

namespace {

using namespace ProgramEditRules;

// Always entry 0 of the selector, so program i of programs_ stands at entry i + 1.
const char kNewEntry[] = "<enter new program>";

QString Q(const AnsiString& text) { return QString::fromStdString(text); }
AnsiString A(const QString& text) { return text.toStdString(); }

// Empties the program but keeps the object itself, so SaveInto can refill it while programs_ and
// the selector still point to it.
void FreeProgram(TZMConfig* program) {
  program->Parameters.FreeAll();
  program->Ranges.FreeAll();
}

// Every parameter and range gets an object of its own, so editing the copy leaves the source
// alone. EditedFrom is not carried over: SetPrograms sets it for copies of panel programs, and a
// duplicate goes without.
TZMConfig* CopyProgram(TZMConfig* source) {
  auto* copy = new TZMConfig();
  copy->Name = source->Name;
  copy->Timeout = source->Timeout;
  copy->CorrectRangeTime = source->CorrectRangeTime;
  for (int i = 0; i < source->Parameters.Count(); ++i)
    if (TZMConfigSignal* p = source->Parameters.Get(i)) copy->Parameters.Add(new TZMConfigSignal(*p));
  for (int i = 0; i < source->Ranges.Count(); ++i)
    if (TZMConfigRange* r = source->Ranges.Get(i)) copy->Ranges.Add(new TZMConfigRange(*r));
  return copy;
}

// A row of a list: caption, then the cells; check box unchecked; edited only in place.
QTreeWidgetItem* NewRow(QTreeWidget* list, const QStringList& cells, QTreeWidgetItem* after = nullptr) {
  // With `after` the row goes directly below that row, otherwise to the end of the list.
  auto* item = after != nullptr ? new QTreeWidgetItem(list, after, QTreeWidgetItem::Type) : new QTreeWidgetItem(list);
  for (int i = 0; i < cells.size(); ++i) item->setText(i, cells[i]);
  item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
  // Setting a state is also what makes Qt draw the check box; the checkable flag alone does not.
  item->setCheckState(0, Qt::Unchecked);
  return item;
}

// A number edit that takes any finite value: a program sets and supervises temperatures of
// hundreds of degrees and negative values, which the edit's own 0 to 100 would cut.
TZMDoubleEdit* NumberEdit(QWidget* parent) {
  auto* edit = new TZMDoubleEdit(parent);
  // The lower bound is minus the largest double, because numeric_limits<double>::min() is the
  // smallest positive normal value.
  edit->SetMinimum(-std::numeric_limits<double>::max());
  edit->SetMaximum(std::numeric_limits<double>::max());
  edit->SetMask(kDefaultMask);
  edit->hide();
  return edit;
}

}  // namespace

// Builds all widgets first and the program list last. The in-place editors are children of the
// list viewports, so the cell rectangles Qt reports in viewport coordinates can be used for them
// directly.
TSaveConfigurationForm::TSaveConfigurationForm(QWidget* owner) : TAbstractForm(owner) {
  SetCaption("Manage Programs");
  setWindowFlag(Qt::Tool);
  resize(377, 455);
  auto* layout = new QGridLayout(this);
  NameLabel = new QLabel("Name:", this);
  cbProgramName = new QComboBox(this);
  layout->addWidget(NameLabel, 0, 0);
  layout->addWidget(cbProgramName, 0, 1, 1, 2);
  // activated comes only from a choice by the user. The setCurrentIndex calls in this form
  // therefore do not start the selection handling.
  QObject::connect(cbProgramName, &QComboBox::activated, this, [this] { cbProgramNameSelect(); });

  auto makeList = [this](const QStringList& columns, const std::vector<int>& widths) {
    auto* list = new QTreeWidget(this);
    list->setColumnCount(int(columns.size()));
    list->setHeaderLabels(columns);
    for (size_t i = 0; i < widths.size(); ++i) list->setColumnWidth(int(i), widths[i]);
    list->setRootIsDecorated(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One set of editors serves each list, so only one row may be selected at a time.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
  };
  layout->addWidget(new QLabel("  Parameters:", this), 1, 0, 1, 3);
  ParametersListView = makeList({"Name", "Channel", "Value", "Description"}, {161, 70, 52, 75});
  layout->addWidget(ParametersListView, 2, 0, 1, 3);
  layout->addWidget(new QLabel("  Correct range:", this), 3, 0, 1, 3);
  RangeListView = makeList({"Name", "Min", "Max"}, {148, 71, 71});
  layout->addWidget(RangeListView, 4, 0, 1, 3);

  // The in-place editors of parameter rows.
  QWidget* parameterArea = ParametersListView->viewport();
  ChannelEdit = new TZMIntegerEdit(parameterArea);
  ChannelEdit->SetMinimum(kChannelMinimum);
  ChannelEdit->SetMaximum(kChannelMaximum);
  ChannelEdit->hide();
  ChannelEdit->OnAccess = [this](QObject*) { ChannelEditAccess(); };
  ValueEdit = NumberEdit(parameterArea);
  ValueEdit->OnAccess = [this](QObject*) { ValueEditAccess(); };
  NameComboBox = new QComboBox(parameterArea);
  NameComboBox->hide();
  QObject::connect(NameComboBox, &QComboBox::activated, this, [this] { NameComboBoxChange(); });
  DescEdit = new TZMCustomEdit(parameterArea);
  DescEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  DescEdit->hide();
  DescEdit->OnAccess = [this](QObject*) { DescEditAccess(); };
  QObject::connect(ParametersListView, &QTreeWidget::itemSelectionChanged, this,
                   [this] { ParametersListViewSelectItem(); });
  PopupMenu1 = new QMenu(ParametersListView);
  Duplicate1 = PopupMenu1->addAction("Duplicate");
  Remove1 = PopupMenu1->addAction("Remove");
  QObject::connect(Duplicate1, &QAction::triggered, this, [this] { Duplicate1Click(); });
  QObject::connect(Remove1, &QAction::triggered, this, [this] { Remove1Click(); });
  ParametersListView->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(ParametersListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The entries are enabled or disabled for the selected row just before the menu appears.
    PopupMenu1Popup();
    PopupMenu1->popup(ParametersListView->viewport()->mapToGlobal(at));
  });

  // The in-place editors of range rows.
  EditRangePanel = new QWidget(RangeListView->viewport());
  MinDoubleEdit = NumberEdit(EditRangePanel);
  MaxDoubleEdit = NumberEdit(EditRangePanel);
  // NumberEdit hides its edits, and a child hidden explicitly stays hidden when its parent is
  // shown. Showing both here lets the panel alone switch them on and off.
  MinDoubleEdit->show();
  MaxDoubleEdit->show();
  EditRangePanel->hide();
  MinDoubleEdit->OnAccess = [this](QObject*) { MinMaxDoubleEditAccess(); };
  MaxDoubleEdit->OnAccess = [this](QObject*) { MinMaxDoubleEditAccess(); };
  RangeComboBox = new QComboBox(RangeListView->viewport());
  RangeComboBox->hide();
  QObject::connect(RangeComboBox, &QComboBox::activated, this, [this] { RangeComboBoxChange(); });
  QObject::connect(RangeListView, &QTreeWidget::itemSelectionChanged, this, [this] { RangeListViewSelectItem(); });

  // The editors follow their row when the lists scroll or a column is resized.
  for (QTreeWidget* list : {ParametersListView, RangeListView}) {
    // Only positions are worked out again; the editors keep their contents, and those of a row
    // scrolled out of view are hidden until it returns.
    auto place = [this, list] {
      if (list == ParametersListView) {
        PlaceParameterEditors();
      } else {
        PlaceRangeEditors();
      }
    };
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, place);
    QObject::connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, this, place);
    QObject::connect(list->header(), &QHeaderView::sectionResized, this, place);
  }

  TimeEditCorrectRangeTime = new TZMTimeEdit(this);
  TimeEditCorrectRangeTime->setToolTip("Type hint for \"Correct range time:\"");
  TimeEditWaitingTime = new TZMTimeEdit(this);
  TimeEditWaitingTime->setToolTip("Type hint for \"Program Timeout:\"");
  layout->addWidget(new QLabel("Correct Range Time:", this), 5, 0);
  layout->addWidget(TimeEditCorrectRangeTime, 5, 1, 1, 2);
  layout->addWidget(new QLabel("Program Timeout:", this), 6, 0);
  layout->addWidget(TimeEditWaitingTime, 6, 1, 1, 2);
  // The time edits place their parts themselves: the layout must leave them their full size.
  for (TZMTimeEdit* edit : {TimeEditCorrectRangeTime, TimeEditWaitingTime}) edit->setMinimumSize(edit->size());
  // The starting values already keep the rule of TimeEditCorrectRangeTimeAccess: the timeout is at
  // least one above the correct range time.
  TimeEditCorrectRangeTime->SetTime(1);
  TimeEditWaitingTime->SetTime(2);
  TimeEditCorrectRangeTime->OnAccess = [this](QObject*) { TimeEditCorrectRangeTimeAccess(); };

  ErrorLabel = new QLabel(this);
  ErrorLabel->setAlignment(Qt::AlignCenter);
  ErrorLabel->hide();
  layout->addWidget(ErrorLabel, 7, 0, 1, 3);

  Button2 = new QToolButton(this);
  Button2->setText("Save");
  // A click on the button itself saves; its arrow opens the menu with Duplicate and Remove.
  Button2->setPopupMode(QToolButton::MenuButtonPopup);
  auto* menu = new QMenu(Button2);
  QObject::connect(menu->addAction("Duplicate"), &QAction::triggered, this, [this] { DuplicateProgClick(); });
  QObject::connect(menu->addAction("Remove"), &QAction::triggered, this, [this] { RemoveProgClick(); });
  Button2->setMenu(menu);
  QObject::connect(Button2, &QToolButton::clicked, this, [this] { Button2Click(); });
  Button1 = new QPushButton("Close", this);
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Close(); });
  layout->addWidget(Button2, 8, 1);
  layout->addWidget(Button1, 8, 2);

  // Must exist before RefillSelector, which counts its entries.
  programs_ = new TZMList<TZMConfig*>();
  RefillSelector();
}

TSaveConfigurationForm::~TSaveConfigurationForm() { FreeList(); }

// Frees the programs as well as the list. After TakePrograms only the fresh, empty list is left to
// free.
void TSaveConfigurationForm::FreeList() {
  if (programs_ == nullptr) return;
  for (int i = 0; i < programs_->Count(); ++i) DiscardConfig(programs_->Get(i));
  delete programs_;
  programs_ = nullptr;
}

// The caller gets both the list and the programs in it. A new empty list takes its place so the
// form stays usable, and current_ is cleared because it points into the list given away. Refilling
// removes the selector entries that still carry those pointers.
TZMList<TZMConfig*>* TSaveConfigurationForm::TakePrograms() {
  TZMList<TZMConfig*>* taken = programs_;
  programs_ = new TZMList<TZMConfig*>();
  current_ = nullptr;
  RefillSelector();
  return taken;
}

// Each entry of valueNames_ holds the names of one signal, separated by line breaks: "Off\nOn"
// gives "Off" for 0 and "On" for 1. No list or a negative index means the signal shows plain
// numbers.
std::vector<AnsiString> TSaveConfigurationForm::ValueNamesOf(int signalIndex) const {
  if (valueNames_ == nullptr || valueNames_->Count() == 0 || signalIndex < 0) return {};
  return Split(valueNames_->Get(signalIndex), '\n');  // beyond the list: the last entry
}

// Fills the parameter rows from the signals' present values, the starting point for a new program.
// Null signals get no row, so a row's position may differ from its signal's index.
void TSaveConfigurationForm::SetSignals(Zelmar::List<TZMSignal*>* signalList, Zelmar::List<AnsiString>* valueNames) {
  signals_ = signalList;
  valueNames_ = valueNames;
  HideEditors();
  ParametersListView->clear();
  if (signals_ == nullptr) return;
  for (int i = 0; i < signals_->Count(); ++i) {
    TZMSignal* signal = signals_->Get(i);
    if (signal == nullptr) continue;
    const std::vector<AnsiString> names = ValueNamesOf(i);
    auto shown = [&names](double v) { return names.empty() ? platform::FloatToStr(v) : ByName(names, v); };
    // A signal of none of the classes below keeps both cells empty. Channels count from 0 in the
    // signal and from 1 in the cell, so a first value of 0 shows as "1".
    AnsiString channel, value;
    if (auto* s = dynamic_cast<TZMSignal1<double>*>(signal)) value = shown(s->GetValue());
    else if (auto* s = dynamic_cast<TZMSignal1<int>*>(signal)) value = shown(s->GetValue());
    else if (auto* s = dynamic_cast<TZMSignal1<bool>*>(signal)) value = shown(s->GetValue() ? 1 : 0);
    else if (auto* s = dynamic_cast<TZMSignal2<int, double>*>(signal)) channel = std::to_string(s->GetValue1() + 1), value = shown(s->GetValue2());
    else if (auto* s = dynamic_cast<TZMSignal2<int, int>*>(signal)) channel = std::to_string(s->GetValue1() + 1), value = shown(s->GetValue2());
    else if (auto* s = dynamic_cast<TZMSignal2<int, bool>*>(signal)) channel = std::to_string(s->GetValue1() + 1), value = shown(s->GetValue2() ? 1 : 0);
    else if (auto* s = dynamic_cast<TZMSignal1<AnsiString>*>(signal)) {
      value = s->GetValue();
      // A text signal without a value starts with the first name it allows.
      if (value.empty() && !names.empty()) value = names.front();
    }
    QTreeWidgetItem* item = NewRow(ParametersListView, {Q(signal->GetName()), Q(channel), Q(value), QString()});
    // Keeps the index in signals_ with the row; RowSignal, ValueNamesOf and SaveInto find the
    // signal by it, not by the row's position or caption.
    item->setData(0, Qt::UserRole, i);
  }
}

// Null for a row without a channel description; callers then show plain numbers or offer no
// editor.
const ProgramEditRules::Channel* TSaveConfigurationForm::ChannelOf(int row) const {
  return row >= 0 && row < int(channels_.size()) ? &channels_[size_t(row)] : nullptr;
}

AnsiString TSaveConfigurationForm::RangeText(int row, double value) const {
  const Channel* channel = ChannelOf(row);
  return channel != nullptr ? channel->Text(value) : platform::FloatToStr(value);
}

// Needs both slots; with either one null, the rows and descriptions stay as they were.
void TSaveConfigurationForm::SetChannelInfo(TZMSlot1<TZMList<TZMAcquisitor20ChannelsInfo*>*>* channelSlot,
                                            TZMSlot1<TZMList<int64_t*>*>* valueSlot) {
  if (channelSlot == nullptr || valueSlot == nullptr) return;
  HideEditors();
  RangeListView->clear();
  channels_.clear();
  if (TZMList<TZMAcquisitor20ChannelsInfo*>* infos = channelSlot->GetValue()) {
    // Held while the list is read. Names, masks and descriptions are copied into channels_, so the
    // list is not needed afterwards.
    TZMRWSync::ReadScope hold(infos);
    for (int i = 0; i < infos->Count(); ++i) {
      TZMAcquisitor20ChannelsInfo* info = infos->Get(i);
      if (info == nullptr) continue;
      // Description and row are added together, which is why ChannelOf can look a description up
      // by row number.
      channels_.push_back(Channel{info->GetName(), info->GetMask(), info->GetDescription()});
      NewRow(RangeListView, {Q(info->GetName()), QString(), QString()});
    }
  }
  if (TZMList<int64_t*>* values = valueSlot->GetValue()) {
    TZMRWSync::ReadScope hold(values);
    // Stops at the shorter of the two, so surplus values or surplus rows are left alone.
    for (int i = 0; i < values->Count() && i < RangeListView->topLevelItemCount(); ++i) {
      int64_t* cell = values->Get(i);
      if (cell == nullptr) continue;
      const AnsiString text = RangeText(i, TZMAbstractAcq20::Convert__INT64ToDouble(uint64_t(*cell)));
      // Min and Max both start at the channel's present value; the user widens the range from
      // there.
      RangeListView->topLevelItem(i)->setText(1, Q(text));
      RangeListView->topLevelItem(i)->setText(2, Q(text));
    }
  }
}

// Adds copies to those already held. A null valueNames or signalList keeps the one set before. The
// read lock covers the copying, so the source list cannot change halfway through.
void TSaveConfigurationForm::SetPrograms(TZMList<TZMConfig*>* programs, Zelmar::List<AnsiString>* valueNames,
                                         Zelmar::List<TZMSignal*>* signalList) {
  if (valueNames != nullptr) valueNames_ = valueNames;
  if (signalList != nullptr) signals_ = signalList;
  if (programs != nullptr) {
    TZMRWSync::ReadScope hold(programs);
    for (int i = 0; i < programs->Count(); ++i)
      if (TZMConfig* program = programs->Get(i)) {
        TZMConfig* copy = CopyProgram(program);
        // Ties the copy to the panel's program it will replace.
        copy->EditedFrom = program;
        programs_->Add(copy);
      }
  }
  RefillSelector();
}

void TSaveConfigurationForm::SetProgramNames(AnsiString names) { existingNames_ = std::move(names); }

// Rebuilds both lists from the program, so cell changes not yet saved are lost. Null only clears
// current_ and leaves the rows standing.
void TSaveConfigurationForm::ShowProgram(TZMConfig* program) {
  current_ = program;
  if (program == nullptr) return;
  // Timeout is stored in milliseconds and edited in seconds: 90500 shows as 90, and a save then
  // writes 90000. Negative values become 0 first, since the cast to unsigned would make them huge.
  TimeEditWaitingTime->SetTime(uint32_t(std::max(0, program->Timeout / 1000)));
  TimeEditCorrectRangeTime->SetTime(uint32_t(std::max(0, program->CorrectRangeTime)));
  // Must come before the lists are cleared, because the editors remember rows that are deleted
  // there.
  HideEditors();
  ParametersListView->clear();
  for (int i = 0; i < program->Parameters.Count(); ++i) {
    TZMConfigSignal* p = program->Parameters.Get(i);
    if (p == nullptr) continue;
    QStringList cells{Q(p->Name), QString(), QString(), QString()};
    // Type 4 has no value to show, so such a row carries only its caption and check box.
    if (p->SignalType != 4) {
      const std::vector<AnsiString> names = ValueNamesOf(p->ID);
      // Stored channels count from 0, with -1 for none: 2 shows as "3", and -1 leaves the cell
      // empty.
      cells[1] = p->ChannelID == -1 ? QString() : QString::number(p->ChannelID + 1);
      if (names.empty()) cells[2] = Q(platform::FloatToStr(p->Value));
      else cells[2] = Q(!p->StringValue.empty() ? p->StringValue : ByName(names, p->Value));
      cells[3] = Q(p->DescriptionSignal);
    }
    QTreeWidgetItem* item = NewRow(ParametersListView, cells);
    item->setCheckState(0, p->Checked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, Qt::UserRole, p->ID);
  }
  RangeListView->clear();
  for (int k = 0; k < program->Ranges.Count(); ++k) {
    TZMConfigRange* r = program->Ranges.Get(k);
    if (r == nullptr) continue;
    const Channel* channel = ChannelOf(k);
    const QString min = Q(RangeText(k, r->MIN));
    // An enumeration range is a single item, so the Max cell repeats Min.
    const QString max = channel != nullptr && channel->IsEnum() ? min : Q(RangeText(k, r->MAX));
    QTreeWidgetItem* item = NewRow(RangeListView, {Q(r->Name), min, max});
    item->setCheckState(0, r->Checked ? Qt::Checked : Qt::Unchecked);
  }
}

// Null for no selection (-1) and for entry 0, which stands for a new program.
TZMConfig* TSaveConfigurationForm::EntryProgram(int index) const {
  if (index <= 0 || index >= cbProgramName->count()) return nullptr;
  return static_cast<TZMConfig*>(cbProgramName->itemData(index).value<void*>());
}

// Rebuilds the selector from programs_ and ends name typing. The entries hold raw program
// pointers, so this has to follow whenever a listed program is freed or given away.
void TSaveConfigurationForm::RefillSelector() {
  cbProgramName->setEditable(false);
  cbProgramName->clear();
  cbProgramName->addItem(kNewEntry);
  for (int i = 0; i < programs_->Count(); ++i) {
    TZMConfig* program = programs_->Get(i);
    cbProgramName->addItem(Q(program->Name), QVariant::fromValue(static_cast<void*>(program)));
  }
  // Adding the first entry to an empty combo box selects it, so the selection is taken back here.
  // Callers that want an entry selected must set it after this call.
  cbProgramName->setCurrentIndex(-1);
  // Shows the current program as it is stored, which discards unsaved cell edits. Callers that
  // freed it must have cleared current_ first.
  if (current_ != nullptr && signals_ != nullptr && valueNames_ != nullptr) ShowProgram(current_);
  HideEditors();
  ErrorLabel->hide();
}

void TSaveConfigurationForm::SelectEntry(int index) {
  cbProgramName->setCurrentIndex(index);
  // Called directly, because setting the index from code does not emit activated.
  Timer1Timer();
}

void TSaveConfigurationForm::cbProgramNameSelect() {
  // Handled once the selector has closed its drop-down.
  QTimer::singleShot(0, this, [this] { Timer1Timer(); });
}

void TSaveConfigurationForm::ShowError(const AnsiString& text, bool red) {
  ErrorLabel->setText(Q(text));
  ErrorLabel->setStyleSheet(red ? "color: red" : "color: black");
  ErrorLabel->show();
}

void TSaveConfigurationForm::HideError() {
  // isHidden reports the label's own hidden state, so this also works while the form itself is not
  // on screen.
  if (!ErrorLabel->isHidden()) {
    ErrorLabel->hide();
    NameLabel->setStyleSheet("color: black");
  }
}

// Clears the check marks only; the cell texts stay.
void TSaveConfigurationForm::UncheckAll() {
  for (QTreeWidget* list : {ParametersListView, RangeListView})
    for (int i = 0; i < list->topLevelItemCount(); ++i) list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

// Carries out the choice in the selector. Entry 0 starts a new program, a higher entry shows that
// program, and -1 only ends new mode. A pending duplicate must be given up first, or nothing
// happens.
void TSaveConfigurationForm::Timer1Timer() {
  const int index = cbProgramName->currentIndex();
  if (duplicatePending_) {
    if (platform::MessageBox(nullptr,
                             "Your duplicated program was not saved and all changes will be lost. Are you sure, "
                             "you want to continue? ",
                             "Manage Programs", platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
      return;
    // The duplicate is still the last entry: DuplicateProgClick appended it, and nothing else adds
    // or removes programs while it is pending.
    TZMConfig* duplicate = programs_->Get(programs_->Count() - 1);
    programs_->DeleteLast();
    DiscardConfig(duplicate);
    // Cleared before the refill, which would otherwise show the freed duplicate.
    current_ = nullptr;
    duplicatePending_ = false;
    const int keep = index;
    RefillSelector();  // the selector no longer offers the duplicate
    // The refill reset the selection. The old index still means the same program, because only the
    // last one went.
    cbProgramName->setCurrentIndex(keep < cbProgramName->count() ? keep : -1);
  }
  const int chosen = cbProgramName->currentIndex();
  if (chosen != 0) {
    if (chosen != -1) {
      cbProgramName->setEditable(false);
      ShowProgram(EntryProgram(chosen));
      HideError();
    }
    newMode_ = false;
    SetCaption("Manage Programs");
    return;
  }
  // A new program gets its name typed into the selector. The rows keep the texts last shown, now
  // unchecked, as a template.
  cbProgramName->setEditable(true);
  cbProgramName->setEditText(QString());
  UncheckAll();
  HideError();
  newMode_ = true;
  SetCaption("Manage Programs*");
}

// Saves the rows in one of three ways: into the selected program, into a pending duplicate, or
// into a new program. Nothing is written until the name has passed its checks.
void TSaveConfigurationForm::Button2Click() {
  NameLabel->setStyleSheet("color: black");
  // An editable selector means a new or duplicated program, whose name must be filled in and not
  // yet taken. "heat" is refused when "Heat" exists.
  if (cbProgramName->isEditable()) {
    const AnsiString name = A(cbProgramName->currentText());
    AnsiString error;
    if (name.empty()) error = "Please type configuration name";
    else if (IndexOfName(Split(existingNames_, '\n'), name) >= 0) error = "Name already exist";
    if (!error.empty()) {
      NameLabel->setStyleSheet("color: red");
      ShowError(error, true);
      return;
    }
  }
  // A pending duplicate has an editable name but is already in programs_, so it is saved like an
  // existing program and not added a second time.
  const bool existing = !cbProgramName->isEditable() || duplicatePending_;
  if (existing && current_ == nullptr) {
    platform::ShowMessage("None of the available programs was chosen");
    return;
  }
  TZMConfig* program = existing ? current_ : new TZMConfig();
  // Read before RefillSelector, which clears the selector. For an existing program this is the
  // name of its entry, so the name stays.
  const AnsiString name = A(cbProgramName->currentText());
  SaveInto(program);
  program->Name = name;
  modified_ = true;
  // Recorded at once, so a second new program in the same session cannot take this name.
  if (cbProgramName->isEditable()) existingNames_ += (existingNames_.empty() ? "" : "\n") + name;
  if (existing) {
    platform::ShowMessage("Program was modified successfully");
    duplicatePending_ = false;
  } else {
    programs_->Add(program);
    // Lets the refill show the new program and IndexOf find its entry below.
    current_ = program;
    platform::ShowMessage("Program was added successfully");
    newMode_ = false;
  }
  RefillSelector();
  // One further than the list position because of entry 0: the third program, index 2, is entry 3.
  cbProgramName->setCurrentIndex(programs_->IndexOf(current_) + 1);
  SetCaption("Manage Programs");
}

// Rebuilds the program from the rows alone. Its old parameters and ranges are freed first, which
// is fine because every text needed is held in the cells. The caller sets the name.
void TSaveConfigurationForm::SaveInto(TZMConfig* program) {
  // Capped at 2147483 seconds, so that the product, 2147483000 ms, still fits in an int.
  program->Timeout = int(std::min<uint32_t>(TimeEditWaitingTime->GetTime(), INT32_MAX / 1000)) * 1000;
  program->CorrectRangeTime = int(std::min<uint32_t>(TimeEditCorrectRangeTime->GetTime(), INT32_MAX));
  FreeProgram(program);
  for (int i = 0; i < ParametersListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ParametersListView->topLevelItem(i);
    auto* p = new TZMConfigSignal();
    p->Name = A(row->text(0));
    p->Checked = row->checkState(0) == Qt::Checked;
    p->DescriptionSignal = A(row->text(3));
    p->ID = row->data(0, Qt::UserRole).toInt();
    // Taken from the class of the signal behind the row; a row without a signal is stored as type
    // 4.
    p->SignalType = SignalTypeOf(RowSignal(row));
    const AnsiString channel = A(row->text(1).trimmed());
    bool ok = false;
    const int channelNumber = row->text(1).trimmed().toInt(&ok);
    // The reverse of ShowProgram: "3" is stored as 2, while an empty or non-numeric cell becomes
    // -1, no channel.
    p->ChannelID = channel.empty() || !ok ? -1 : channelNumber - 1;
    const AnsiString value = A(row->text(2));
    // A cell that matches one of the signal's names is stored by position, so "On" in "Off", "On"
    // gives 1. A text signal keeps the name itself.
    const int named = IndexOfName(ValueNamesOf(p->ID), value);
    if (named >= 0) {
      if (p->SignalType == 5) p->StringValue = value;
      else p->Value = named;
    } else if (!value.empty()) {
      if (std::optional<double> number = platform::TryStrToFloat(value)) p->Value = *number;
      else if (p->SignalType == 5) p->StringValue = value;  // free text of a text signal
    }
    program->Parameters.Add(p);
  }
  for (int i = 0; i < RangeListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = RangeListView->topLevelItem(i);
    auto* r = new TZMConfigRange();
    r->ID = i;
    r->Name = A(row->text(0));
    r->Checked = row->checkState(0) == Qt::Checked;
    if (const Channel* channel = ChannelOf(i); channel != nullptr && channel->IsEnum()) {
      // Both bounds get the item's position, or -1 when the cell matches no item.
      r->MIN = r->MAX = IndexOfName(channel->Items(), A(row->text(1)));
    } else {
      // A cell that cannot be read as a number counts as 0.
      r->MIN = platform::TryStrToFloat(A(row->text(1))).value_or(0.0);
      r->MAX = platform::TryStrToFloat(A(row->text(2))).value_or(0.0);
    }
    program->Ranges.Add(r);
  }
}

// Refused while another duplicate or a new program is unsaved, so at most one unfinished program
// exists at a time.
void TSaveConfigurationForm::DuplicateProgClick() {
  if (duplicatePending_)
    return platform::ShowMessage(
        "You have already duplicated a program. At first save your changes and then duplicate again.");
  if (newMode_) return platform::ShowMessage("You have some unsaved changes. Save them first or cancel those changes");
  if (current_ == nullptr || cbProgramName->currentIndex() <= 0)
    return platform::ShowMessage("None of the available programs was chosen");
  TZMConfig* copy = CopyProgram(current_);  // a new program: it replaces none of the panel's
  copy->Name.clear();
  // Has to stay the last entry until it is saved: Timer1Timer and CloseQuery discard it from the
  // end of the list.
  programs_->Add(copy);
  // Also makes the copy current_, so Save writes into the duplicate and not into its source.
  ShowProgram(copy);
  cbProgramName->setEditable(true);
  cbProgramName->setEditText(QString());
  duplicatePending_ = true;
  ShowError("Program was duplicated, specify name of the new program", false);
}

// Unsaved work blocks removal, so the entry selected here is a program in programs_ and not one
// half finished.
void TSaveConfigurationForm::RemoveProgClick() {
  if (duplicatePending_ || newMode_)
    return platform::ShowMessage("You cannot remove a program, since you have unsaved changes");
  TZMConfig* program = EntryProgram(cbProgramName->currentIndex());
  if (program == nullptr) return platform::ShowMessage("None of the available programs was chosen");
  if (platform::MessageBox(nullptr, "Are you sure, you want to remove this program?", "Manage Programs",
                           platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
    return;
  std::vector<AnsiString> names = Split(existingNames_, '\n');
  const int at = IndexOfName(names, program->Name);
  // The removed name becomes free for a later program.
  if (at >= 0) names.erase(names.begin() + at);
  existingNames_.clear();
  for (const AnsiString& n : names) existingNames_ += (existingNames_.empty() ? "" : "\n") + n;
  // The editor owns its copies: a removed program is freed, not left allocated.
  programs_->Delete(programs_->IndexOf(program));
  DiscardConfig(program);
  // Cleared before the refill, which would otherwise show the program just freed.
  current_ = nullptr;
  modified_ = true;
  RefillSelector();
  if (programs_->Count() == 0) {
    UncheckAll();
    return;
  }
  current_ = programs_->Get(programs_->Count() - 1);
  // Count() is the entry of the last program, because entry 0 comes before them. The selector
  // sends no signal for this, so the program is shown explicitly.
  cbProgramName->setCurrentIndex(programs_->Count());
  ShowProgram(current_);
}

// Keeps the program timeout at least one above the correct range time: with 10 entered and a
// timeout of 8, the timeout becomes 11. A longer timeout is never shortened.
void TSaveConfigurationForm::TimeEditCorrectRangeTimeAccess() {
  const uint32_t correct = TimeEditCorrectRangeTime->GetTime();
  if (TimeEditWaitingTime->GetTime() < correct + 1) TimeEditWaitingTime->SetTime(correct + 1);
}

// ---- in-place editing ----

TZMSignal* TSaveConfigurationForm::RowSignal(QTreeWidgetItem* row) const {
  const int id = row->data(0, Qt::UserRole).toInt();
  // An index outside the list, for instance one stored with an older program, gives null instead
  // of a wrong signal.
  return signals_ != nullptr && id >= 0 && id < signals_->Count() ? signals_->Get(id) : nullptr;
}

// Returns the remembered row only while it is still in the list. Otherwise it returns null, and
// SetCell and the placing methods then leave the list alone.
QTreeWidgetItem* TSaveConfigurationForm::EditedRow(QTreeWidget* list, QTreeWidgetItem* row) const {
  return row != nullptr && list->indexOfTopLevelItem(row) >= 0 ? row : nullptr;
}

void TSaveConfigurationForm::SetCell(QTreeWidgetItem* row, int column, const QString& text) {
  if (row != nullptr) row->setText(column, text);
}

// Forgets the edited rows as well as hiding the widgets, so no later edit or scroll touches a
// deleted row. To be called before rows are cleared or deleted.
void TSaveConfigurationForm::HideEditors() {
  parameterRow_ = nullptr;
  rangeRow_ = nullptr;
  parameterEditors_ = {};
  rangeEditors_ = {};
  for (QWidget* editor : {static_cast<QWidget*>(ChannelEdit), static_cast<QWidget*>(ValueEdit),
                          static_cast<QWidget*>(NameComboBox), static_cast<QWidget*>(DescEdit), EditRangePanel,
                          static_cast<QWidget*>(RangeComboBox)})
    if (editor != nullptr) editor->hide();
}

namespace {
// Puts an editor over a cell when it is wanted there and the row is fully in view.
void PlaceOver(QWidget* editor, const QRect& cell, bool shown) {
  if (shown) {
    editor->setGeometry(cell);
    editor->show();
    // Keeps the editor above its siblings on the same viewport.
    editor->raise();
  } else {
    editor->hide();
  }
}

// A cell of the row in the list's viewport coordinates (scrolling included); whether the row is
// fully in view.
QRect CellRect(QTreeWidget* list, QTreeWidgetItem* row, int firstColumn, int lastColumn) {
  const QRect rowRect = list->visualItemRect(row);
  QHeaderView* header = list->header();
  int width = 0;
  for (int c = firstColumn; c <= lastColumn; ++c) width += header->sectionSize(c);
  // Takes horizontal scrolling from the header and vertical scrolling from the row. Several
  // columns make one rectangle, as for Min and Max together.
  return QRect(header->sectionViewportPosition(firstColumn), rowRect.top(), width, rowRect.height());
}

bool RowInView(QTreeWidget* list, QTreeWidgetItem* row) {
  const QRect rowRect = list->visualItemRect(row);
  // QRect's bottom is the last pixel inside: a 20-pixel row at 180 ends at 199 and just fits a
  // viewport of 200. An empty rectangle means the row is not laid out.
  return !rowRect.isEmpty() && rowRect.top() >= 0 && rowRect.bottom() < list->viewport()->height();
}
}  // namespace

// Puts the editors chosen at selection over their cells. The number edit and the name list share
// the Value column, which works because ForParameter asks for at most one of them. The description
// can be edited in any row.
void TSaveConfigurationForm::PlaceParameterEditors() {
  QTreeWidgetItem* row = EditedRow(ParametersListView, parameterRow_);
  const bool inView = row != nullptr && RowInView(ParametersListView, row);
  const ProgramEditRules::ParameterEditors& wanted = parameterEditors_;
  PlaceOver(ChannelEdit, inView ? CellRect(ParametersListView, row, 1, 1) : QRect(), inView && wanted.channel);
  PlaceOver(ValueEdit, inView ? CellRect(ParametersListView, row, 2, 2) : QRect(), inView && wanted.value);
  PlaceOver(NameComboBox, inView ? CellRect(ParametersListView, row, 2, 2) : QRect(), inView && wanted.names);
  PlaceOver(DescEdit, inView ? CellRect(ParametersListView, row, 3, 3) : QRect(), inView);
}

void TSaveConfigurationForm::PlaceRangeEditors() {
  QTreeWidgetItem* row = EditedRow(RangeListView, rangeRow_);
  const bool inView = row != nullptr && RowInView(RangeListView, row);
  const QRect both = inView ? CellRect(RangeListView, row, 1, 2) : QRect();
  PlaceOver(RangeComboBox, both, inView && rangeEditors_.combo);
  PlaceOver(EditRangePanel, both, inView && rangeEditors_.panel);
  // The two edits are placed relative to the panel, so Min starts at 0 and Max takes the width
  // left over. For a row out of view the rectangle is empty, and max keeps that width from going
  // negative.
  const int minWidth = RangeListView->header()->sectionSize(1);
  MinDoubleEdit->setGeometry(0, 0, minWidth, both.height());
  MaxDoubleEdit->setGeometry(minWidth, 0, std::max(0, both.width() - minWidth), both.height());
}

// Chooses the editors for the new row and loads its cells into them before they are placed. An
// empty selection leaves nothing wanted, so placing then hides them all.
void TSaveConfigurationForm::ParametersListViewSelectItem() {
  const QList<QTreeWidgetItem*> selected = ParametersListView->selectedItems();
  parameterRow_ = selected.isEmpty() ? nullptr : selected.first();
  parameterEditors_ = {};
  if (QTreeWidgetItem* row = parameterRow_) {
    TZMSignal* signal = RowSignal(row);
    parameterEditors_ =
        ForParameter(A(row->text(1)), A(row->text(2)), SignalTypeOf(signal), signal ? signal->GetDescription() : "",
                     ValueNamesOf(row->data(0, Qt::UserRole).toInt()));
    if (parameterEditors_.channel) ChannelEdit->SetValueStr(A(row->text(1)));
    if (parameterEditors_.value) {
      ValueEdit->SetMask(parameterEditors_.valueMask);
      ValueEdit->SetValueStr(A(row->text(2)));
    }
    NameComboBox->clear();
    for (const AnsiString& name : parameterEditors_.valueNames) NameComboBox->addItem(Q(name));
    // -1 leaves the box blank when the cell matches none of the names; the cell itself stays
    // unchanged until the user picks one.
    NameComboBox->setCurrentIndex(parameterEditors_.nameIndex);
    DescEdit->SetValueStr(A(row->text(3)));
  }
  PlaceParameterEditors();
}

// Like the other edit handlers, this changes only the cell; the program gets the value on Save.
void TSaveConfigurationForm::ValueEditAccess() {
  SetCell(EditedRow(ParametersListView, parameterRow_), 2, ValueEdit->text());
}

void TSaveConfigurationForm::NameComboBoxChange() {
  SetCell(EditedRow(ParametersListView, parameterRow_), 2, NameComboBox->currentText());
}

void TSaveConfigurationForm::ChannelEditAccess() {
  SetCell(EditedRow(ParametersListView, parameterRow_), 1, ChannelEdit->text());
}

void TSaveConfigurationForm::DescEditAccess() {
  SetCell(EditedRow(ParametersListView, parameterRow_), 3, DescEdit->text());
}

// Only rows with a channel can be duplicated or removed. Of two rows captioned "Temp", the second
// can be removed and the first cannot, since the loop looks only at rows above the selected one.
void TSaveConfigurationForm::PopupMenu1Popup() {
  const QList<QTreeWidgetItem*> selected = ParametersListView->selectedItems();
  QTreeWidgetItem* row = selected.isEmpty() ? nullptr : selected.first();
  const bool perChannel = row != nullptr && !row->text(1).isEmpty();
  bool earlierOfCaption = false;
  for (int i = 0; perChannel && i < ParametersListView->indexOfTopLevelItem(row); ++i)
    if (ParametersListView->topLevelItem(i)->text(0) == row->text(0)) earlierOfCaption = true;
  // The first row of a caption stays: a program keeps every signal at least once.
  Duplicate1->setEnabled(perChannel);
  Remove1->setEnabled(perChannel && earlierOfCaption);
}

void TSaveConfigurationForm::Duplicate1Click() {
  const QList<QTreeWidgetItem*> selected = ParametersListView->selectedItems();
  if (selected.isEmpty()) return;
  QTreeWidgetItem* row = selected.first();
  QTreeWidgetItem* copy = NewRow(ParametersListView, {row->text(0), row->text(1), row->text(2), row->text(3)}, row);
  // The new row refers to the same signal, so it gets the same editors and value names. It starts
  // unchecked, and its channel can then be changed.
  copy->setData(0, Qt::UserRole, row->data(0, Qt::UserRole));
  PlaceParameterEditors();
}

void TSaveConfigurationForm::Remove1Click() {
  const QList<QTreeWidgetItem*> selected = ParametersListView->selectedItems();
  if (selected.isEmpty()) return;
  QTreeWidgetItem* row = selected.first();
  // Done first, because parameterRow_ points to the row about to be deleted. Deleting a tree item
  // also takes it out of its list.
  HideEditors();
  delete row;
}

void TSaveConfigurationForm::RangeListViewSelectItem() {
  const QList<QTreeWidgetItem*> selected = RangeListView->selectedItems();
  rangeRow_ = selected.isEmpty() ? nullptr : selected.first();
  rangeEditors_ = {};
  if (QTreeWidgetItem* row = rangeRow_) {
    // The row number doubles as the channel number; a row without a description gets no editor.
    rangeEditors_ = ForRange(ChannelOf(RangeListView->indexOfTopLevelItem(row)), A(row->text(1)));
    if (rangeEditors_.combo) {
      RangeComboBox->clear();
      for (const AnsiString& item : rangeEditors_.items) RangeComboBox->addItem(Q(item));
      // -1 leaves the box blank when the Min cell names no item of the channel.
      RangeComboBox->setCurrentIndex(rangeEditors_.itemIndex);
    }
    if (rangeEditors_.panel) {
      MinDoubleEdit->SetMask(rangeEditors_.mask);
      MaxDoubleEdit->SetMask(rangeEditors_.mask);
      MinDoubleEdit->SetValueStr(A(row->text(1)));
      MaxDoubleEdit->SetValueStr(A(row->text(2)));
    }
  }
  PlaceRangeEditors();
}

void TSaveConfigurationForm::MinMaxDoubleEditAccess() {
  // Either edit writes both cells, which is harmless because both were loaded from this row when
  // it was selected.
  QTreeWidgetItem* row = EditedRow(RangeListView, rangeRow_);
  SetCell(row, 1, MinDoubleEdit->text());
  SetCell(row, 2, MaxDoubleEdit->text());
}

void TSaveConfigurationForm::RangeComboBoxChange() {
  QTreeWidgetItem* row = EditedRow(RangeListView, rangeRow_);
  SetCell(row, 1, RangeComboBox->currentText());
  // Both cells take the same item, matching how SaveInto stores an enumeration range.
  SetCell(row, 2, RangeComboBox->currentText());
}

// Asks only while a new or duplicated program is pending. False refuses the close and leaves the
// pending state as it was.
bool TSaveConfigurationForm::CloseQuery() {
  if (duplicatePending_ || newMode_) {
    const bool yes = platform::MessageBox(nullptr,
                                          "You you have some unsaved changes. Are you sure you want to close this "
                                          "window?",
                                          "Manage Programs", platform::MB_YESNO | platform::MB_ICONQUESTION) ==
                     platform::IDYES;
    ErrorLabel->hide();
    if (!yes) return false;
    if (duplicatePending_) {
      TZMConfig* duplicate = programs_->Get(programs_->Count() - 1);
      // Taken out before the form closes, so TakePrograms does not hand a nameless duplicate to
      // the panel.
      programs_->DeleteLast();
      DiscardConfig(duplicate);
      current_ = nullptr;
      duplicatePending_ = false;
    }
    newMode_ = false;
  }
  ErrorLabel->hide();
  return true;
}
