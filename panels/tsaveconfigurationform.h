#pragma once
// The "Manage Programs" editor of one device panel: creates, changes, duplicates and removes
// the panel's programs. It works on copies of the programs, so closing without saving leaves
// the panel's programs untouched; TakePrograms hands the saved state back, each copy naming the
// program it came from. Cells are edited in place by editors kept over the selected row; a
// parameter row may be duplicated, so one program can set a signal once per zone. GUI thread only.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <vector>

#include "device/tzmacquisitor20channelsinfo.h"
#include "framework/tabstractform.h"
#include "framework/tzmcustomedit.h"
#include "framework/tzmdoubleedit.h"
#include "framework/tzmintegeredit.h"
#include "framework/tzmlist.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "framework/tzmtimeedit.h"
#include "framework/zelmar_list.h"
#include "panels/programeditrules.h"
#include "panels/tzmconfig.h"

class TSaveConfigurationForm : public TAbstractForm {
 public:
  explicit TSaveConfigurationForm(QWidget* owner = nullptr);
  ~TSaveConfigurationForm() override;

  void SetSignals(Zelmar::List<TZMSignal*>* signalList, Zelmar::List<AnsiString>* valueNames);
  void SetChannelInfo(TZMSlot1<TZMList<TZMAcquisitor20ChannelsInfo*>*>* channelSlot,
                      TZMSlot1<TZMList<int64_t*>*>* valueSlot);
  // Copies every program of the list into the editor.
  void SetPrograms(TZMList<TZMConfig*>* programs, Zelmar::List<AnsiString>* valueNames,
                   Zelmar::List<TZMSignal*>* signalList);
  void SetProgramNames(AnsiString names);
  void ShowProgram(TZMConfig* program);
  // Selects selector entry `index` (0 "<enter new program>") and handles the choice at once.
  void SelectEntry(int index);

  // True once a save or a removal changed the programs.
  bool IsModified() const { return modified_; }
  // The edited programs in selector order; the caller owns the list and the programs.
  TZMList<TZMConfig*>* TakePrograms();

  // Handlers.
  void Button2Click();
  void DuplicateProgClick();
  void RemoveProgClick();
  void cbProgramNameSelect();
  void Timer1Timer();
  void TimeEditCorrectRangeTimeAccess();
  // In-place editing of the selected parameter row.
  void ParametersListViewSelectItem();
  void ValueEditAccess();
  void NameComboBoxChange();
  void ChannelEditAccess();
  void DescEditAccess();
  void PopupMenu1Popup();
  void Duplicate1Click();
  void Remove1Click();
  // In-place editing of the selected range row.
  void RangeListViewSelectItem();
  void MinMaxDoubleEditAccess();
  void RangeComboBoxChange();

  QComboBox* cbProgramName = nullptr;
  QTreeWidget* ParametersListView = nullptr;
  QTreeWidget* RangeListView = nullptr;
  TZMTimeEdit* TimeEditCorrectRangeTime = nullptr;
  TZMTimeEdit* TimeEditWaitingTime = nullptr;
  QLabel* NameLabel = nullptr;
  QLabel* ErrorLabel = nullptr;
  QToolButton* Button2 = nullptr;
  QPushButton* Button1 = nullptr;
  // In-place editors, children of the lists' viewports, kept over the selected row's cells.
  TZMIntegerEdit* ChannelEdit = nullptr;
  TZMDoubleEdit* ValueEdit = nullptr;
  QComboBox* NameComboBox = nullptr;
  TZMCustomEdit* DescEdit = nullptr;
  QWidget* EditRangePanel = nullptr;
  TZMDoubleEdit* MinDoubleEdit = nullptr;
  TZMDoubleEdit* MaxDoubleEdit = nullptr;
  QComboBox* RangeComboBox = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Duplicate1 = nullptr;
  QAction* Remove1 = nullptr;

 protected:
  bool CloseQuery() override;

 private:
  using Channel = ProgramEditRules::Channel;
  void RefillSelector();
  void HideEditors();
  void PlaceParameterEditors();
  void PlaceRangeEditors();
  void SetCell(QTreeWidgetItem* row, int column, const QString& text);
  QTreeWidgetItem* EditedRow(QTreeWidget* list, QTreeWidgetItem* row) const;
  TZMSignal* RowSignal(QTreeWidgetItem* row) const;
  void ShowError(const AnsiString& text, bool red);
  void HideError();
  void UncheckAll();
  void FreeList();
  TZMConfig* EntryProgram(int index) const;
  const Channel* ChannelOf(int row) const;
  AnsiString RangeText(int row, double value) const;
  std::vector<AnsiString> ValueNamesOf(int signalIndex) const;
  void SaveInto(TZMConfig* program);

  TZMList<TZMConfig*>* programs_ = nullptr;
  TZMConfig* current_ = nullptr;
  bool duplicatePending_ = false;
  bool newMode_ = false;
  bool modified_ = false;
  AnsiString existingNames_;
  std::vector<Channel> channels_;
  Zelmar::List<AnsiString>* valueNames_ = nullptr;
  Zelmar::List<TZMSignal*>* signals_ = nullptr;
  // The rows the in-place editors were opened for, and which of them the row calls for.
  QTreeWidgetItem* parameterRow_ = nullptr;
  QTreeWidgetItem* rangeRow_ = nullptr;
  ProgramEditRules::ParameterEditors parameterEditors_;
  ProgramEditRules::RangeEditors rangeEditors_;
};
