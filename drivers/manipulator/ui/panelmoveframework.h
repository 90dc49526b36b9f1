#pragma once
// The move panels of the main window: one per axis, laid out by the window whenever one comes or
// goes (observer code 0); operations fanned out to the panels; the setup windows' advanced-mode
// switch (code 6) passed on.
#include "drivers/manipulator/core/kernel/observer.h"
#include "drivers/manipulator/core/kernel/podmiot.h"
#include "framework/zelmar_list.h"
#include "platform/win_types.h"

class Axis;
class QWidget;
class TMoveFrameworkForm;

class PanelMoveFramework : public Podmiot, public Observer {
 public:
  PanelMoveFramework() = default;
  ~PanelMoveFramework() override;
  PanelMoveFramework(const PanelMoveFramework&) = delete;
  PanelMoveFramework& operator=(const PanelMoveFramework&) = delete;

  // The widget new panels are placed in (the main window's flow panel).
  void SetParentControl(QWidget* parent) { parent_ = parent; }
  void AddAxisPanel(Axis* axis, const AnsiString& configPath);
  void RemoveAxisPanel(Axis* axis);
  void ApplyAll();
  // velocityOnly: the axis's own panels apply their velocity; else every dependant's panels apply
  // their parameters.
  void ApplyToBranch(Axis* axis, bool velocityOnly);
  void UpdateLimitsAll();
  void SaveShownTypesAll(const AnsiString& configPath);
  Zelmar::List<TMoveFrameworkForm*>* GetForms() { return &panels_; }
  bool IsAdvanced() const { return advanced_; }

  void Update(Parameters parameters) override;

  // Calls f with each panel, in the order they were added.
  template <typename F>
  void ForEachPanel(F f) {
    for (auto it = *panels_.Begin(); ++it != *panels_.End();)
      if (*it != nullptr) f(*it);
  }

 private:

  Zelmar::List<TMoveFrameworkForm*> panels_;
  QWidget* parent_ = nullptr;
  bool advanced_ = false;
};
