#pragma once
// The list of loaded drivers with version, path and build identification; exports it as text.
#include <string>
#include <vector>

#include "framework/tzmlist.h"
#include "platform/vcl_form.h"

class QTreeWidget;
class QPushButton;
class TZMAbstractDriverDLL;

class TZMModulesInformationForm : public platform::VclForm {
 public:
  TZMModulesInformationForm();
  ~TZMModulesInformationForm() override;

  void SetDriverList(TZMList<TZMAbstractDriverDLL*>* drivers) { drivers_ = drivers; }
  void FormShow();
  void ButtonExportClick();
  // The lines the export writes (without line ends).
  std::vector<std::string> ExportLines() const;
  int RowCount() const;
  std::string Cell(int row, int column) const;

  QTreeWidget* ListView1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* ButtonExport = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TZMList<TZMAbstractDriverDLL*>* drivers_ = nullptr;  // not owned
};
