#pragma once
// "Manipulator Setup ": the manipulator's configuration editor. A tree of the axes on the left
// (the root stands for the manipulator; under each axis its dependants), the axis setup window on
// the right, and a tool bar for the configuration file (new, open, save, save as), the advanced
// mode and the about box. In advanced mode the tree's context menu adds, renames and removes axes
// and sets and removes dependences. Axes are deleted only while the manipulator's threads are
// stopped and no outside call holds the axes.
#include <string>

#include "drivers/manipulator/core/kernel/observer.h"
#include "drivers/manipulator/ui/secondary_windows.h"
#include "platform/vcl_form.h"

class Axis;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TAxisSetupForm;

class TManipulatorSetupForm : public platform::VclForm, public ManipulatorSetupWindow, public Observer {
 public:
  explicit TManipulatorSetupForm(QWidget* owner = nullptr);
  ~TManipulatorSetupForm() override;

  // --- ManipulatorSetupWindow ---
  platform::VclForm* Form() override { return this; }
  void SetManipulator(Manipulator* manipulator) override;
  void SetFrameworkPanel(PanelMoveFramework* panels) override;
  // Refills the tree, expands it and refreshes the axis window. Notifies nobody.
  void RefreshView() override;
  bool GetCompensationMode() override;
  void SetCompensationModeOn() override;
  void SetCompensationModeOff() override;

  // Code 2 from the axis window refreshes the view.
  void Update(Parameters parameters) override;

  Manipulator* GetManipulator() const { return manipulator_; }
  TAxisSetupForm* GetAxisForm() const { return axisForm_; }
  bool IsAdvancedMode() const { return advanced_; }
  void SetAdvancedMode(bool on);

  // --- commands, as the tool bar, the tree and its menu run them ---
  void SelectNode(QTreeWidgetItem* node);
  // The axis a node carries (null for the root).
  static Axis* AxisOf(QTreeWidgetItem* node);
  // Decides which items the context menu shows for the selected node.
  void PrepareAxesMenu();
  void BuildDependenceMenus();
  void AddAxis(int type);  // 1 linear, 2 rotatoric
  void RemoveAxisClick();
  void RenameAxisClick();
  // A node's text was edited in place.
  void NodeRenamed(QTreeWidgetItem* node);
  bool IsAxisNameUsed(const std::string& name);
  void SetDependenceClick(Axis* dependant);
  void RemoveDependenceClick(Axis* dependant);
  void RemoveDependenceOfNodeClick();
  void NewClick();
  void OpenClick();
  void SaveClick();
  void SaveAsClick();
  void AdvancedClick();
  void AboutClick();

  QToolBar* tbarTools = nullptr;
  QAction* RefreshAction = nullptr;
  QAction* NewAction = nullptr;
  QAction* OpenAction = nullptr;
  QAction* SaveAction = nullptr;
  QAction* SaveAsAction = nullptr;
  QAction* AdvancedAction = nullptr;
  QAction* AboutAction = nullptr;
  QTreeWidget* tvAxis = nullptr;
  QWidget* AxisSetupPanel = nullptr;
  QLabel* labSelectAxis = nullptr;
  QPushButton* btnClose = nullptr;
  QPushButton* btnOK = nullptr;
  QMenu* pmAxesMenu = nullptr;
  QMenu* miAddNewAxis = nullptr;
  QAction* miLinear = nullptr;
  QAction* miRotatoric = nullptr;
  QMenu* miSetDependence = nullptr;
  QMenu* miRemoveDependence = nullptr;
  QAction* miRemoveDependenceOfNode = nullptr;
  QAction* miRenameAxis = nullptr;
  QAction* miRemoveAxis = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void DoClose(platform::TCloseAction& action) override;

 private:
  void BuildControls();
  void BuildAxesMenu();
  void FillTree();
  void NotifyCode(int code, const std::string& text2 = std::string(), bool flag = false, TZMIniFile* store = nullptr);
  std::vector<Axis*> Axes() const;
  // Deletes one axis as the tree's commands do (threads stopped around it); false when refused.
  bool DeleteAxis(Axis* axis);
  // Removes every axis and forgets the file (steps of New, also run by Open).
  void ClearConfiguration();
  // Shows the refusal (the text, and a line for each stop owed) and answers true when a change
  // that takes these axes from their controllers must wait: one of them may be moving or still
  // owes its controller a stop.
  bool RefusedInMotion(const std::vector<Axis*>& axes, const char* text);
  // Saves the configuration into path: false when it was not saved (the save has told why).
  bool SaveTo(const std::string& path);
  void Inform(const std::string& text, const std::string& caption, uint32_t icon);

  Manipulator* manipulator_ = nullptr;
  PanelMoveFramework* panels_ = nullptr;
  TAxisSetupForm* axisForm_ = nullptr;
  bool advanced_ = false;
  bool filling_ = false;
  // Set while axes are being deleted: the waits serve events, and no command may run meanwhile.
  bool busy_ = false;
  // The node whose item "Remove Axis Dependence" stands for, and the axis it carries.
  Axis* removableDependant_ = nullptr;
};
