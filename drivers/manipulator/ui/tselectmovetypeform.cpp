/*
 * Lets the user pick one move form and change which types are offered. SetLists supplies both type
 * sets and fills the two list boxes from them. A tick in the full list changes the offered set at
 * once, without waiting for OK, and rebuilds the used list, which drops the selection and disables
 * OK until a row is selected again.
 */
#include "drivers/manipulator/ui/tselectmovetypeform.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>

#include "drivers/manipulator/ui/listtypemove.h"

namespace {
TAbstractMoveForm* FormOf(QListWidgetItem* item) {
  // The form travels in the item's user data as a plain void pointer, so it must be cast back to
  // exactly the type ItemFor stored. The item does not own the form, and a null item gives null.
  return item ? static_cast<TAbstractMoveForm*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}
QListWidgetItem* ItemFor(TAbstractMoveForm* form) {
  auto* item = new QListWidgetItem(QString::fromStdString(form->GetTypeName()));
  item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(form)));
  return item;
}
}  // namespace

TSelectMoveTypeForm::TSelectMoveTypeForm(QWidget* owner) : VclForm(owner) {
  setWindowFlags(Qt::Dialog);
  SetCaption("Select Move Type");
  auto* grid = new QGridLayout(this);
  // Narrow while the list of all types is hidden, wider while it shows.
  grid->setSizeConstraint(QLayout::SetFixedSize);
  StaticText = new QLabel("Used Types", this);
  lboxMoveTypes = new QListWidget(this);
  btnOk = new QPushButton("OK", this);
  btnCancel = new QPushButton("Cancel", this);
  tBtnShowAllMoveTypes = new QToolButton(this);
  tBtnShowAllMoveTypes->setText(">>");
  tBtnShowAllMoveTypes->setToolTip("All types");
  tBtnShowAllMoveTypes->setCheckable(true);
  sTxt = new QLabel("All types", this);
  checkListBoxAllMoveTypes = new QListWidget(this);
  grid->addWidget(StaticText, 0, 0, 1, 2);
  grid->addWidget(sTxt, 0, 3);
  grid->addWidget(lboxMoveTypes, 1, 0, 1, 2);
  grid->addWidget(tBtnShowAllMoveTypes, 1, 2, Qt::AlignTop);
  grid->addWidget(checkListBoxAllMoveTypes, 1, 3);
  grid->addWidget(btnOk, 2, 0);
  grid->addWidget(btnCancel, 2, 1);
  btnOk->setEnabled(false);
  btnOk->setDefault(true);

  QObject::connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(platform::mrOk); });
  QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::mrCancel); });
  QObject::connect(lboxMoveTypes, &QListWidget::itemSelectionChanged, this, [this] {
    // The current item can be one that is not selected, so both are checked.
    if (QListWidgetItem* item = lboxMoveTypes->currentItem(); item && item->isSelected()) {
      btnOk->setEnabled(true);
      chosen_ = FormOf(item);
    }
  });
  QObject::connect(checkListBoxAllMoveTypes, &QListWidget::itemChanged, this,
                   [this](QListWidgetItem* item) { CheckListClick(checkListBoxAllMoveTypes->row(item)); });
  QObject::connect(tBtnShowAllMoveTypes, &QToolButton::toggled, this, [this](bool down) {
    sTxt->setVisible(down);
    checkListBoxAllMoveTypes->setVisible(down);
  });
}

void TSelectMoveTypeForm::showEvent(QShowEvent* e) {
  if (!e->spontaneous()) {
    tBtnShowAllMoveTypes->setChecked(false);
    // Hidden explicitly as well, because setChecked emits toggled only on a change and the button
    // is already up at the first showing.
    sTxt->hide();
    checkListBoxAllMoveTypes->hide();
    btnOk->setEnabled(false);
    // Lets the fixed-size layout shrink to the narrow form before the window appears.
    layout()->activate();
  }
  VclForm::showEvent(e);
}

void TSelectMoveTypeForm::SetLists(ListTypeMove* offered, ListTypeMove* all) {
  // Both sets are stored before filling, since FillAllTypes also looks into the offered set to
  // decide its ticks.
  offered_ = offered;
  all_ = all;
  FillUsedTypes();
  FillAllTypes();
}

void TSelectMoveTypeForm::FillUsedTypes() {
  // Clearing the list would otherwise fire the selection handler while the list is being rebuilt.
  QSignalBlocker quiet(lboxMoveTypes);
  lboxMoveTypes->clear();
  chosen_ = nullptr;
  if (offered_ != nullptr)
    for (TAbstractMoveForm* form : offered_->GetForms()) lboxMoveTypes->addItem(ItemFor(form));
  btnOk->setEnabled(false);
}

void TSelectMoveTypeForm::FillAllTypes() {
  QSignalBlocker quiet(checkListBoxAllMoveTypes);
  checkListBoxAllMoveTypes->clear();
  if (all_ == nullptr) return;
  for (TAbstractMoveForm* form : all_->GetForms()) {
    QListWidgetItem* item = ItemFor(form);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool offered = offered_ != nullptr && offered_->HasTypeName(form->GetTypeName());
    // Set before the item joins the list and with signals blocked, so that filling does not reach
    // CheckListClick and change the offered set.
    item->setCheckState(offered ? Qt::Checked : Qt::Unchecked);
    checkListBoxAllMoveTypes->addItem(item);
  }
}

void TSelectMoveTypeForm::CheckListClick(int row) {
  QListWidgetItem* item = checkListBoxAllMoveTypes->item(row);
  TAbstractMoveForm* form = FormOf(item);
  if (form == nullptr || offered_ == nullptr) return;
  const bool checked = item->checkState() == Qt::Checked;
  const bool offered = offered_->HasTypeName(form->GetTypeName());
  // Acts only where tick and offered set differ: a ticked type already offered takes neither
  // branch. This matters because itemChanged also fires for changes other than the tick.
  if (checked && !offered) offered_->AddType(form->TypeNumber());
  if (!checked && offered) offered_->RemoveType(form->TypeNumber());
  FillUsedTypes();
}

TAbstractMoveForm* TSelectMoveTypeForm::GetChosenForm() {
  // Worked out afresh from the list, so a choice remembered earlier is not returned once its row
  // is no longer selected.
  chosen_ = nullptr;
  QListWidgetItem* item = lboxMoveTypes->currentItem();
  if (item != nullptr && item->isSelected()) {
    btnOk->setEnabled(true);
    chosen_ = FormOf(item);
  }
  return chosen_;
}
