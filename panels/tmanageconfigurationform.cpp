/*
 * Shows the names of a panel's programs and passes deletions and edits on to the TZMPanelPrograms
 * object given to SetData, which it uses but does not own. After a change the list is rebuilt from
 * that object, the names are published and "ProjectFileChanged" is emitted. The "ProcessRun" slot
 * locks the list while a program runs, whatever thread the signal comes from.
 */
#include "panels/tmanageconfigurationform.h"

#include <QAction>
#include <QVBoxLayout>

#include "platform/gui_thread.h"

TManageConfigurationForm::TManageConfigurationForm(QWidget* owner) : TAbstractForm(owner) {
  SetCaption("Manage...");
  setWindowFlag(Qt::Tool);
  resize(181, 225);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  ListView1 = new QListWidget(this);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* deleteAction = new QAction("Delete", ListView1);
  ListView1->addAction(deleteAction);
  // The action is the list's context menu entry, shown through the ActionsContextMenu policy.
  QObject::connect(deleteAction, &QAction::triggered, this, [this] { Delete1Click(); });
  QObject::connect(ListView1, &QListWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });
  Label1 = new QLabel("Driver process run", this);
  Label1->setStyleSheet("color: red");
  Label1->hide();
  Button1 = new QPushButton("Close", this);
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Hide(); });
  layout->addWidget(ListView1);
  layout->addWidget(Label1);
  layout->addWidget(Button1);

  projectFileChanged_ = new TZMSignal1<bool>();
  projectFileChanged_->SetName("ProjectFileChanged");
  processRun_ = new TZMSlot1<bool>();
  processRun_->SetName("ProcessRun");
  processRun_->SetCallback(&TManageConfigurationForm::ProcessRunChanged, this);
}

// The slot and the signal are not Qt children, so they are deleted by hand; the widgets go with
// their parent.
TManageConfigurationForm::~TManageConfigurationForm() {
  delete processRun_;
  delete projectFileChanged_;
}

void TManageConfigurationForm::SetData(TZMPanelPrograms* programs) {
  programs_ = programs;
  RefreshList();
}

// Clearing the list also drops the selection, so callers read the selected rows before they come
// here.
void TManageConfigurationForm::RefreshList() {
  if (programs_ == nullptr) return;
  ListView1->clear();
  for (const AnsiString& name : programs_->GetProgramNames()) ListView1->addItem(QString::fromStdString(name));
  programs_->PublishNames();
}

void TManageConfigurationForm::Delete1Click() {
  if (programs_ == nullptr) return;
  // Row numbers equal program positions, because RefreshList adds the names in order. They are
  // collected in full and passed in one call, so no deletion can shift a row still to be read.
  std::vector<int> rows;
  for (QListWidgetItem* item : ListView1->selectedItems()) rows.push_back(ListView1->row(item));
  if (rows.empty()) return;
  programs_->DeletePrograms(rows);
  RefreshList();
  projectFileChanged_->Emit(true);
}

void TManageConfigurationForm::ListView1DblClick() {
  if (programs_ == nullptr || !editor_) return;
  // Only the first selected row is edited, although the list allows several to be selected.
  const QList<QListWidgetItem*> selected = ListView1->selectedItems();
  if (selected.isEmpty()) return;
  TZMList<TZMConfig*>* edited = editor_(ListView1->row(selected.first()));
  // Null: closed without a save, the programs stay as they were.
  if (edited != nullptr) programs_->ReplacePrograms(edited);
  // Frees the list object only; the programs in it were handed over by ReplacePrograms. Deleting
  // null does nothing.
  delete edited;
  RefreshList();
  programs_->PublishNames(Caption());
  projectFileChanged_->Emit(true);
}

// A disabled list takes no mouse or key input, so neither the Delete entry nor a double-click can
// start while a program runs.
void TManageConfigurationForm::ApplyRunning(bool running) {
  ListView1->setEnabled(!running);
  Label1->setVisible(running);
}

void TManageConfigurationForm::ProcessRunChanged(bool running) {
  // "ProcessRun" may be emitted on a requester's thread: the widgets change on the GUI thread.
  if (platform::IsGuiThread()) {
    ApplyRunning(running);
    return;
  }
  // Queued to this form's object: dropped if the form is gone by then.
  QMetaObject::invokeMethod(
      this, [this, running] { ApplyRunning(running); }, Qt::QueuedConnection);
}
