#pragma once
// The move panels of the main window: one per axis, laid out by the window whenever one comes or
// goes (observer code 0); operations fanned out to the panels; the setup windows' advanced-mode
// switch (code 6) passed on.
//
// Ownership: a panel is a Qt child of the parent widget, which owns it. The framework only keeps
// guarded pointers to the panels it placed, and closes those still open when it goes, so no panel
// outlives the framework (nor the axes it shows); a panel whose parent went first is skipped.
#include <QPointer>

#include <functional>

#include "drivers/manipulator/core/kernel/observer.h"
#include "drivers/manipulator/core/kernel/podmiot.h"
#include "drivers/manipulator/ui/move_start_gate.h"
#include "framework/zelmar_list.h"
#include "platform/win_types.h"

class Axis;
class QWidget;
class TMoveFrameworkForm;
class TZMIniFile;

class PanelMoveFramework : public Podmiot, public Observer {
 public:
  // parent: the widget the panels are placed in (the main window's flow panel).
  explicit PanelMoveFramework(QWidget* parent);
  ~PanelMoveFramework() override;
  PanelMoveFramework(const PanelMoveFramework&) = delete;
  PanelMoveFramework& operator=(const PanelMoveFramework&) = delete;

  void AddAxisPanel(Axis* axis, const AnsiString& configPath);
  void RemoveAxisPanel(Axis* axis);
  void ApplyAll();
  // velocityOnly: the axis's own panels apply their velocity; else every dependant's panels apply
  // their parameters.
  void ApplyToBranch(Axis* axis, bool velocityOnly);
  void UpdateLimitsAll();
  // Every panel's move types, into the store of the configuration being saved.
  void SaveShownTypesAll(TZMIniFile& store);
  Zelmar::List<QPointer<TMoveFrameworkForm>>* GetForms() { return &panels_; }
  // The one start of motion at a time of the panels and their window. While a start is under way
  // every panel's Move is disabled, and onBusy (the window's Start) is told too.
  MoveStartGate& Starts() { return starts_; }
  void SetOnStartBusy(std::function<void(bool busy)> onBusy) { onStartBusy_ = std::move(onBusy); }
  // Waits, within the gate's bound, for a start under way; nothing is started afterwards.
  MoveStartGate::Leftover FinishStarts() { return starts_.Finish(); }
  bool IsAdvanced() const { return advanced_; }

  void Update(Parameters parameters) override;

  // Calls f with each panel, in the order they were added.
  template <typename F>
  void ForEachPanel(F f) {
    for (auto it = *panels_.Begin(); ++it != *panels_.End();)
      if (TMoveFrameworkForm* panel = *it) f(panel);
  }

 private:
  Zelmar::List<QPointer<TMoveFrameworkForm>> panels_;
  QPointer<QWidget> parent_;
  bool advanced_ = false;
  std::function<void(bool busy)> onStartBusy_;
  MoveStartGate starts_;
};
