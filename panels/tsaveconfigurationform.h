#pragma once
// The "Manage Programs" editor of one device panel: creates, changes, duplicates and removes
// the panel's programs. It works on copies of the programs, so closing without saving leaves
// the panel's programs untouched; TakePrograms hands the saved state back. GUI thread only.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <vector>

#include "device/tzmacquisitor20channelsinfo.h"
#include "framework/tabstractform.h"
#include "framework/tzmlist.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "framework/tzmtimeedit.h"
#include "framework/zelmar_list.h"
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

  QComboBox* cbProgramName = nullptr;
  QTreeWidget* ParametersListView = nullptr;
  QTreeWidget* RangeListView = nullptr;
  TZMTimeEdit* TimeEditCorrectRangeTime = nullptr;
  TZMTimeEdit* TimeEditWaitingTime = nullptr;
  QLabel* NameLabel = nullptr;
  QLabel* ErrorLabel = nullptr;
  QToolButton* Button2 = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  bool CloseQuery() override;

 private:
  struct Channel {
    AnsiString name, mask, description;
  };
  void RefillSelector();
  void ShowError(const AnsiString& text, bool red);
  void HideError();
  void UncheckAll();
  void FreeList();
  TZMConfig* EntryProgram(int index) const;
  bool IsEnum(int row) const;
  bool IsExponent(int row) const;
  AnsiString RangeText(int row, double value) const;
  std::vector<AnsiString> ValueNamesOf(int signalIndex) const;
  std::vector<AnsiString> ItemNames(int row) const;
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
};
