#include "panels/tsaveconfigurationform.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "device/tzmabstractacq20.h"
#include "platform/dialog_service.h"
#include "platform/runtime_text.h"

namespace {

const char kNewEntry[] = "<enter new program>";

QString Q(const AnsiString& text) { return QString::fromStdString(text); }
AnsiString A(const QString& text) { return text.toStdString(); }

std::vector<AnsiString> Split(const AnsiString& text, char separator) {
  std::vector<AnsiString> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start));
    if (end == AnsiString::npos) break;
    start = end + 1;
  }
  return parts;
}

AnsiString Lower(AnsiString text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

int IndexOfName(const std::vector<AnsiString>& names, const AnsiString& text) {
  for (size_t i = 0; i < names.size(); ++i)
    if (Lower(names[i]) == Lower(text)) return int(i);
  return -1;
}

AnsiString ByName(const std::vector<AnsiString>& names, double value) {
  if (!std::isfinite(value)) return {};
  const double index = std::trunc(value);
  if (index < 0 || index >= double(names.size())) return {};
  return names[size_t(index)];
}

// The stored kind of a program signal (0..7).
int SignalTypeOf(TZMSignal* signal) {
  if (dynamic_cast<TZMSignal1<double>*>(signal)) return 0;
  if (dynamic_cast<TZMSignal1<bool>*>(signal)) return 1;
  if (dynamic_cast<TZMSignal2<int, bool>*>(signal)) return 2;
  if (dynamic_cast<TZMSignal2<int, double>*>(signal)) return 3;
  if (dynamic_cast<TZMSignal1<AnsiString>*>(signal)) return 5;
  if (dynamic_cast<TZMSignal1<int>*>(signal)) return 6;
  if (dynamic_cast<TZMSignal2<int, int>*>(signal)) return 7;
  return 4;
}

void FreeProgram(TZMConfig* program) {
  program->Parameters.FreeAll();
  program->Ranges.FreeAll();
}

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

}  // namespace

TSaveConfigurationForm::TSaveConfigurationForm(QWidget* owner) : TAbstractForm(owner) {
  SetCaption("Manage Programs");
  setWindowFlag(Qt::Tool);
  resize(377, 455);
  auto* layout = new QGridLayout(this);
  NameLabel = new QLabel("Name:", this);
  cbProgramName = new QComboBox(this);
  layout->addWidget(NameLabel, 0, 0);
  layout->addWidget(cbProgramName, 0, 1, 1, 2);
  QObject::connect(cbProgramName, &QComboBox::activated, this, [this] { cbProgramNameSelect(); });

  auto makeList = [this](const QStringList& columns, const std::vector<int>& widths) {
    auto* list = new QTreeWidget(this);
    list->setColumnCount(int(columns.size()));
    list->setHeaderLabels(columns);
    for (size_t i = 0; i < widths.size(); ++i) list->setColumnWidth(int(i), widths[i]);
    list->setRootIsDecorated(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The caption column stays read-only; the cells after it are edited in place.
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, list, [list](QTreeWidgetItem* item, int column) {
      if (column > 0) list->editItem(item, column);
    });
    return list;
  };
  layout->addWidget(new QLabel("  Parameters:", this), 1, 0, 1, 3);
  ParametersListView = makeList({"Name", "Channel", "Value", "Description"}, {161, 70, 52, 75});
  layout->addWidget(ParametersListView, 2, 0, 1, 3);
  layout->addWidget(new QLabel("  Correct range:", this), 3, 0, 1, 3);
  RangeListView = makeList({"Name", "Min", "Max"}, {148, 71, 71});
  layout->addWidget(RangeListView, 4, 0, 1, 3);

  TimeEditCorrectRangeTime = new TZMTimeEdit(this);
  TimeEditCorrectRangeTime->setToolTip("Type hint for \"Correct range time:\"");
  TimeEditWaitingTime = new TZMTimeEdit(this);
  TimeEditWaitingTime->setToolTip("Type hint for \"Program Timeout:\"");
  layout->addWidget(new QLabel("Correct Range Time:", this), 5, 0);
  layout->addWidget(TimeEditCorrectRangeTime, 5, 1, 1, 2);
  layout->addWidget(new QLabel("Program Timeout:", this), 6, 0);
  layout->addWidget(TimeEditWaitingTime, 6, 1, 1, 2);
  TimeEditCorrectRangeTime->SetTime(1);
  TimeEditWaitingTime->SetTime(2);
  TimeEditCorrectRangeTime->OnAccess = [this](QObject*) { TimeEditCorrectRangeTimeAccess(); };

  ErrorLabel = new QLabel(this);
  ErrorLabel->setAlignment(Qt::AlignCenter);
  ErrorLabel->hide();
  layout->addWidget(ErrorLabel, 7, 0, 1, 3);

  Button2 = new QToolButton(this);
  Button2->setText("Save");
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

  programs_ = new TZMList<TZMConfig*>();
  RefillSelector();
}

TSaveConfigurationForm::~TSaveConfigurationForm() { FreeList(); }

void TSaveConfigurationForm::FreeList() {
  if (programs_ == nullptr) return;
  for (int i = 0; i < programs_->Count(); ++i) DiscardConfig(programs_->Get(i));
  delete programs_;
  programs_ = nullptr;
}

TZMList<TZMConfig*>* TSaveConfigurationForm::TakePrograms() {
  TZMList<TZMConfig*>* taken = programs_;
  programs_ = new TZMList<TZMConfig*>();
  current_ = nullptr;
  RefillSelector();
  return taken;
}

std::vector<AnsiString> TSaveConfigurationForm::ValueNamesOf(int signalIndex) const {
  if (valueNames_ == nullptr || valueNames_->Count() == 0 || signalIndex < 0) return {};
  return Split(valueNames_->Get(signalIndex), '\n');  // beyond the list: the last entry
}

void TSaveConfigurationForm::SetSignals(Zelmar::List<TZMSignal*>* signalList, Zelmar::List<AnsiString>* valueNames) {
  signals_ = signalList;
  valueNames_ = valueNames;
  ParametersListView->clear();
  if (signals_ == nullptr) return;
  for (int i = 0; i < signals_->Count(); ++i) {
    TZMSignal* signal = signals_->Get(i);
    if (signal == nullptr) continue;
    const std::vector<AnsiString> names = ValueNamesOf(i);
    auto shown = [&names](double v) { return names.empty() ? platform::FloatToStr(v) : ByName(names, v); };
    AnsiString channel, value;
    if (auto* s = dynamic_cast<TZMSignal1<double>*>(signal)) value = shown(s->GetValue());
    else if (auto* s = dynamic_cast<TZMSignal1<int>*>(signal)) value = shown(s->GetValue());
    else if (auto* s = dynamic_cast<TZMSignal1<bool>*>(signal)) value = shown(s->GetValue() ? 1 : 0);
    else if (auto* s = dynamic_cast<TZMSignal2<int, double>*>(signal)) channel = std::to_string(s->GetValue1() + 1), value = shown(s->GetValue2());
    else if (auto* s = dynamic_cast<TZMSignal2<int, int>*>(signal)) channel = std::to_string(s->GetValue1() + 1), value = shown(s->GetValue2());
    else if (auto* s = dynamic_cast<TZMSignal2<int, bool>*>(signal)) channel = std::to_string(s->GetValue1() + 1), value = shown(s->GetValue2() ? 1 : 0);
    else if (auto* s = dynamic_cast<TZMSignal1<AnsiString>*>(signal)) {
      value = s->GetValue();
      if (value.empty() && !names.empty()) value = names.front();
    }
    auto* item = new QTreeWidgetItem(ParametersListView, {Q(signal->GetName()), Q(channel), Q(value), QString()});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, Qt::UserRole, i);
  }
}

bool TSaveConfigurationForm::IsEnum(int row) const {
  return row >= 0 && row < int(channels_.size()) && Lower(channels_[size_t(row)].mask) == "enum";
}

bool TSaveConfigurationForm::IsExponent(int row) const {
  if (row < 0 || row >= int(channels_.size())) return false;
  const AnsiString mask = Lower(channels_[size_t(row)].mask);
  return mask == "0.00e+00" || mask == "0.00e+0";
}

std::vector<AnsiString> TSaveConfigurationForm::ItemNames(int row) const {
  if (row < 0 || row >= int(channels_.size())) return {};
  return Split(channels_[size_t(row)].description, ';');
}

AnsiString TSaveConfigurationForm::RangeText(int row, double value) const {
  if (IsEnum(row)) return ByName(ItemNames(row), value);
  if (IsExponent(row)) return platform::FormatFloat("0.00E+00", value);
  return platform::FloatToStr(value);
}

void TSaveConfigurationForm::SetChannelInfo(TZMSlot1<TZMList<TZMAcquisitor20ChannelsInfo*>*>* channelSlot,
                                            TZMSlot1<TZMList<int64_t*>*>* valueSlot) {
  if (channelSlot == nullptr || valueSlot == nullptr) return;
  RangeListView->clear();
  channels_.clear();
  if (TZMList<TZMAcquisitor20ChannelsInfo*>* infos = channelSlot->GetValue()) {
    TZMRWSync::ReadScope hold(infos);
    for (int i = 0; i < infos->Count(); ++i) {
      TZMAcquisitor20ChannelsInfo* info = infos->Get(i);
      if (info == nullptr) continue;
      channels_.push_back({info->GetName(), info->GetMask(), info->GetDescription()});
      auto* item = new QTreeWidgetItem(RangeListView, {Q(info->GetName()), QString(), QString()});
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
      item->setCheckState(0, Qt::Unchecked);
    }
  }
  if (TZMList<int64_t*>* values = valueSlot->GetValue()) {
    TZMRWSync::ReadScope hold(values);
    for (int i = 0; i < values->Count() && i < RangeListView->topLevelItemCount(); ++i) {
      int64_t* cell = values->Get(i);
      if (cell == nullptr) continue;
      const AnsiString text = RangeText(i, TZMAbstractAcq20::Convert__INT64ToDouble(uint64_t(*cell)));
      RangeListView->topLevelItem(i)->setText(1, Q(text));
      RangeListView->topLevelItem(i)->setText(2, Q(text));
    }
  }
}

void TSaveConfigurationForm::SetPrograms(TZMList<TZMConfig*>* programs, Zelmar::List<AnsiString>* valueNames,
                                         Zelmar::List<TZMSignal*>* signalList) {
  if (valueNames != nullptr) valueNames_ = valueNames;
  if (signalList != nullptr) signals_ = signalList;
  if (programs != nullptr) {
    TZMRWSync::ReadScope hold(programs);
    for (int i = 0; i < programs->Count(); ++i)
      if (TZMConfig* program = programs->Get(i)) programs_->Add(CopyProgram(program));
  }
  RefillSelector();
}

void TSaveConfigurationForm::SetProgramNames(AnsiString names) { existingNames_ = std::move(names); }

void TSaveConfigurationForm::ShowProgram(TZMConfig* program) {
  current_ = program;
  if (program == nullptr) return;
  TimeEditWaitingTime->SetTime(uint32_t(std::max(0, program->Timeout / 1000)));
  TimeEditCorrectRangeTime->SetTime(uint32_t(std::max(0, program->CorrectRangeTime)));
  ParametersListView->clear();
  for (int i = 0; i < program->Parameters.Count(); ++i) {
    TZMConfigSignal* p = program->Parameters.Get(i);
    if (p == nullptr) continue;
    QStringList cells{Q(p->Name), QString(), QString(), QString()};
    if (p->SignalType != 4) {
      const std::vector<AnsiString> names = ValueNamesOf(p->ID);
      cells[1] = p->ChannelID == -1 ? QString() : QString::number(p->ChannelID + 1);
      if (names.empty()) cells[2] = Q(platform::FloatToStr(p->Value));
      else cells[2] = Q(!p->StringValue.empty() ? p->StringValue : ByName(names, p->Value));
      cells[3] = Q(p->DescriptionSignal);
    }
    auto* item = new QTreeWidgetItem(ParametersListView, cells);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    item->setCheckState(0, p->Checked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, Qt::UserRole, p->ID);
  }
  RangeListView->clear();
  for (int k = 0; k < program->Ranges.Count(); ++k) {
    TZMConfigRange* r = program->Ranges.Get(k);
    if (r == nullptr) continue;
    const QString min = Q(RangeText(k, r->MIN));
    const QString max = IsEnum(k) ? min : Q(RangeText(k, r->MAX));
    auto* item = new QTreeWidgetItem(RangeListView, {Q(r->Name), min, max});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    item->setCheckState(0, r->Checked ? Qt::Checked : Qt::Unchecked);
  }
}

TZMConfig* TSaveConfigurationForm::EntryProgram(int index) const {
  if (index <= 0 || index >= cbProgramName->count()) return nullptr;
  return static_cast<TZMConfig*>(cbProgramName->itemData(index).value<void*>());
}

void TSaveConfigurationForm::RefillSelector() {
  cbProgramName->setEditable(false);
  cbProgramName->clear();
  cbProgramName->addItem(kNewEntry);
  for (int i = 0; i < programs_->Count(); ++i) {
    TZMConfig* program = programs_->Get(i);
    cbProgramName->addItem(Q(program->Name), QVariant::fromValue(static_cast<void*>(program)));
  }
  cbProgramName->setCurrentIndex(-1);
  if (current_ != nullptr && signals_ != nullptr && valueNames_ != nullptr) ShowProgram(current_);
  ErrorLabel->hide();
}

void TSaveConfigurationForm::SelectEntry(int index) {
  cbProgramName->setCurrentIndex(index);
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
  if (!ErrorLabel->isHidden()) {
    ErrorLabel->hide();
    NameLabel->setStyleSheet("color: black");
  }
}

void TSaveConfigurationForm::UncheckAll() {
  for (QTreeWidget* list : {ParametersListView, RangeListView})
    for (int i = 0; i < list->topLevelItemCount(); ++i) list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

void TSaveConfigurationForm::Timer1Timer() {
  const int index = cbProgramName->currentIndex();
  if (duplicatePending_) {
    if (platform::MessageBox(nullptr,
                             "Your duplicated program was not saved and all changes will be lost. Are you sure, "
                             "you want to continue? ",
                             "Manage Programs", platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
      return;
    TZMConfig* duplicate = programs_->Get(programs_->Count() - 1);
    programs_->DeleteLast();
    DiscardConfig(duplicate);
    current_ = nullptr;
    duplicatePending_ = false;
    const int keep = index;
    RefillSelector();  // the selector no longer offers the duplicate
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
  cbProgramName->setEditable(true);
  cbProgramName->setEditText(QString());
  UncheckAll();
  HideError();
  newMode_ = true;
  SetCaption("Manage Programs*");
}

void TSaveConfigurationForm::Button2Click() {
  NameLabel->setStyleSheet("color: black");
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
  const bool existing = !cbProgramName->isEditable() || duplicatePending_;
  if (existing && current_ == nullptr) {
    platform::ShowMessage("None of the available programs was chosen");
    return;
  }
  TZMConfig* program = existing ? current_ : new TZMConfig();
  const AnsiString name = A(cbProgramName->currentText());
  SaveInto(program);
  program->Name = name;
  modified_ = true;
  if (cbProgramName->isEditable()) existingNames_ += (existingNames_.empty() ? "" : "\n") + name;
  if (existing) {
    platform::ShowMessage("Program was modified successfully");
    duplicatePending_ = false;
  } else {
    programs_->Add(program);
    current_ = program;
    platform::ShowMessage("Program was added successfully");
    newMode_ = false;
  }
  RefillSelector();
  cbProgramName->setCurrentIndex(programs_->IndexOf(current_) + 1);
  SetCaption("Manage Programs");
}

void TSaveConfigurationForm::SaveInto(TZMConfig* program) {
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
    TZMSignal* signal = signals_ != nullptr && p->ID >= 0 && p->ID < signals_->Count() ? signals_->Get(p->ID) : nullptr;
    p->SignalType = SignalTypeOf(signal);
    const AnsiString channel = A(row->text(1).trimmed());
    bool ok = false;
    const int channelNumber = row->text(1).trimmed().toInt(&ok);
    p->ChannelID = channel.empty() || !ok ? -1 : channelNumber - 1;
    const AnsiString value = A(row->text(2));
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
    if (IsEnum(i)) {
      r->MIN = r->MAX = IndexOfName(ItemNames(i), A(row->text(1)));
    } else {
      r->MIN = platform::TryStrToFloat(A(row->text(1))).value_or(0.0);
      r->MAX = platform::TryStrToFloat(A(row->text(2))).value_or(0.0);
    }
    program->Ranges.Add(r);
  }
}

void TSaveConfigurationForm::DuplicateProgClick() {
  if (duplicatePending_)
    return platform::ShowMessage(
        "You have already duplicated a program. At first save your changes and then duplicate again.");
  if (newMode_) return platform::ShowMessage("You have some unsaved changes. Save them first or cancel those changes");
  if (current_ == nullptr || cbProgramName->currentIndex() <= 0)
    return platform::ShowMessage("None of the available programs was chosen");
  TZMConfig* copy = CopyProgram(current_);
  copy->Name.clear();
  programs_->Add(copy);
  ShowProgram(copy);
  cbProgramName->setEditable(true);
  cbProgramName->setEditText(QString());
  duplicatePending_ = true;
  ShowError("Program was duplicated, specify name of the new program", false);
}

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
  if (at >= 0) names.erase(names.begin() + at);
  existingNames_.clear();
  for (const AnsiString& n : names) existingNames_ += (existingNames_.empty() ? "" : "\n") + n;
  // The editor owns its copies: a removed program is freed, not left allocated.
  programs_->Delete(programs_->IndexOf(program));
  DiscardConfig(program);
  current_ = nullptr;
  modified_ = true;
  RefillSelector();
  if (programs_->Count() == 0) {
    UncheckAll();
    return;
  }
  current_ = programs_->Get(programs_->Count() - 1);
  cbProgramName->setCurrentIndex(programs_->Count());
  ShowProgram(current_);
}

void TSaveConfigurationForm::TimeEditCorrectRangeTimeAccess() {
  const uint32_t correct = TimeEditCorrectRangeTime->GetTime();
  if (TimeEditWaitingTime->GetTime() < correct + 1) TimeEditWaitingTime->SetTime(correct + 1);
}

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
