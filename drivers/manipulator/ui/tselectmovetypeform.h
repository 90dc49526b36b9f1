#pragma once
// "Select Move Type": picks the panel's move form among the types it offers and, in advanced
// mode, changes which types are offered.
#include "platform/vcl_form.h"

class ListTypeMove;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class TAbstractMoveForm;

class TSelectMoveTypeForm : public platform::VclForm {
 public:
  explicit TSelectMoveTypeForm(QWidget* owner = nullptr);

  void SetLists(ListTypeMove* offered, ListTypeMove* all);
  // The form of the selected type, or null (also enables OK when there is one).
  TAbstractMoveForm* GetChosenForm();
  void FillUsedTypes();
  void FillAllTypes();

  QLabel* StaticText = nullptr;
  QListWidget* lboxMoveTypes = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QToolButton* tBtnShowAllMoveTypes = nullptr;
  QLabel* sTxt = nullptr;
  QListWidget* checkListBoxAllMoveTypes = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void CheckListClick(int row);

  ListTypeMove* offered_ = nullptr;
  ListTypeMove* all_ = nullptr;
  TAbstractMoveForm* chosen_ = nullptr;
};
