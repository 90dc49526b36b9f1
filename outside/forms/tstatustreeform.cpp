/*
 * Turns each received object tree into flat rows of depth and name, then rebuilds the tree widget
 * from them on the GUI thread. The mutex guards the rows, which both threads use.
 */
#include "tstatustreeform.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/gui_thread.h"

namespace {
// Parents come before their children. The depth limit ends the recursion even if objects contain
// each other; a null root gives no rows.
void Collect(TZMObject* object, int depth, std::vector<TStatusTreeForm::Row>& rows) {
  if (!object || depth > 64) return;
  rows.push_back({depth, object->GetName()});
  auto* children = object->GetContainedObjectList();
  for (int i = 0; i < children->Count(); ++i) Collect(children->Get(i), depth + 1, rows);
}
}  // namespace

TStatusTreeForm::TStatusTreeForm() : alive_(this) {
  SetCaption("Status");
  auto* layout = new QVBoxLayout(this);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  layout->addWidget(tree_);
  resize(320, 400);
  status_ = new TZMSlot1<TZMObject*>();
  status_->SetName("Status");
  status_->SetCallback(&TStatusTreeForm::OnStatusTree, this);
  ContainObject(status_);
  // Served on the delivering thread: the tree is copied there, before the decoder replaces it.
  status_->SetQueued(false);
}

TStatusTreeForm::~TStatusTreeForm() = default;

std::vector<TStatusTreeForm::Row> TStatusTreeForm::Rows() {
  std::lock_guard lock(mutex_);
  return rows_;
}

void TStatusTreeForm::OnStatusTree(TZMObject* root) {
  // The tree belongs to the emitter and is replaced by the next word: copy it now.
  std::vector<Row> rows;
  Collect(root, 0, rows);
  {
    std::lock_guard lock(mutex_);
    // An unchanged tree posts nothing, so branches the user collapsed stay so.
    if (rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(),
                   [](const Row& a, const Row& b) { return a.depth == b.depth && a.name == b.name; }))
      return;
    rows_ = std::move(rows);
  }
  QPointer<QWidget> alive = alive_;
  platform::RunOnGui([this, alive] {
    if (alive) ShowRows();
  });
}

void TStatusTreeForm::ShowRows() {
  std::vector<Row> rows = Rows();
  tree_->clear();
  std::vector<QTreeWidgetItem*> parents;
  for (const Row& row : rows) {
    // Cuts the path back to this row's ancestors: for depths 0, 1, 2, 1 the last row keeps only
    // the root and becomes its child. Depth grows by at most one per row, so no null parent is
    // added.
    parents.resize(static_cast<size_t>(row.depth));
    QTreeWidgetItem* item = parents.empty() ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(parents.back());
    item->setText(0, QString::fromStdString(row.name));
    parents.push_back(item);
  }
  tree_->expandAll();
}
