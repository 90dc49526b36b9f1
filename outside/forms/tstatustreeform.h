#pragma once
// The status-tree form: shows the newest decoded status tree. The tree is copied on the
// delivering thread (the device thread) and shown on the GUI thread.
#include <QPointer>
#include <mutex>
#include <string>
#include <vector>

#include "framework/tabstractform.h"
#include "framework/tzmslot.h"

class QTreeWidget;

class TStatusTreeForm : public TAbstractForm {
 public:
  struct Row {
    int depth;
    std::string name;
  };

  TStatusTreeForm();
  ~TStatusTreeForm() override;

  // The rows of the tree last received, depth first (any thread).
  std::vector<Row> Rows();

 private:
  void OnStatusTree(TZMObject* root);
  void ShowRows();

  TZMSlot1<TZMObject*>* status_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  std::mutex mutex_;
  std::vector<Row> rows_;
  QPointer<QWidget> alive_;
};
