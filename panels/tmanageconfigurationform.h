#pragma once
// The small "Manage..." window of a device panel: lists the panel's programs, deletes the
// selected ones and opens the program editor for a double-clicked one. Disabled while a
// program runs. GUI thread, except the "ProcessRun" callback, which posts to it.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <vector>

#include "framework/tabstractform.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "panels/tzmpanelprograms.h"

class TManageConfigurationForm : public TAbstractForm {
 public:
  // Edits program `index` of the list; returns the editor's program list (caller deletes the
  // list object, not the programs) or null when nothing changed.
  using Editor = std::function<TZMList<TZMConfig*>*(int index)>;

  explicit TManageConfigurationForm(QWidget* owner = nullptr);
  ~TManageConfigurationForm() override;

  void SetData(TZMPanelPrograms* programs);
  void SetEditor(Editor editor) { editor_ = std::move(editor); }
  void RefreshList();
  // Deletes the selected programs (popup "Delete").
  void Delete1Click();
  // Opens the editor for the selected program (double-click).
  void ListView1DblClick();

  TZMSignal1<bool>* ProjectFileChangedSignal() { return projectFileChanged_; }
  TZMSlot1<bool>* ProcessRunSlot() { return processRun_; }
  QListWidget* ListView1 = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;

 private:
  void ProcessRunChanged(bool running);
  void ApplyRunning(bool running);

  TZMPanelPrograms* programs_ = nullptr;
  Editor editor_;
  TZMSignal1<bool>* projectFileChanged_ = nullptr;
  TZMSlot1<bool>* processRun_ = nullptr;
};
