/*
 * Shows one table row per loaded driver and writes the table to a text file. The driver list is
 * borrowed through SetDriverList and must outlive any use of the form; FormShow reads it afresh at
 * each show. The export takes its text from the table and not from the drivers, so it holds what
 * was last shown. ButtonExportClick joins those lines and hands them to WriteWhole.
 */
#include "shell/tzmmodulesinformationform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <unistd.h>

#include "device/tzmabstractdriverdll.h"
#include "platform/dialog_service.h"
#include "platform/paths.h"

namespace {
const char* const kColumns[] = {"Module", "Version", "Path", "HashCode", "Repository"};

// The whole file replaced through a temporary beside it, so a failed write never leaves half a file.
bool WriteWhole(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The call stands before "&& ok" here and below so that it runs even after an earlier failure;
  // otherwise the file could stay open.
  ok = std::fflush(f) == 0 && ok;
  // The data must be on the disk before the rename puts them under the final name, or a crash
  // could leave that name with incomplete content.
  ok = fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}
}  // namespace

TZMModulesInformationForm::TZMModulesInformationForm() {
  setWindowFlags(Qt::Tool);
  SetCaption("Modules information...");
  resize(653, 301);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ListView1 = new QTreeWidget(this);
  ListView1->setColumnCount(5);
  ListView1->setHeaderLabels({kColumns[0], kColumns[1], kColumns[2], kColumns[3], kColumns[4]});
  ListView1->setRootIsDecorated(false);
  ListView1->setColumnWidth(0, 120);
  ListView1->setColumnWidth(1, 80);
  // The path column gets what the other four leave of the window's 653 pixels, which is 205.
  ListView1->setColumnWidth(2, 653 - 120 - 80 - 124 - 124);
  ListView1->setColumnWidth(3, 124);
  ListView1->setColumnWidth(4, 124);
  layout->addWidget(ListView1);
  auto* panel = new QWidget(this);
  panel->setFixedHeight(37);
  auto* buttons = new QHBoxLayout(panel);
  Button1 = new QPushButton("OK", panel);
  ButtonExport = new QPushButton("Export Information", panel);
  buttons->addWidget(Button1);
  buttons->addStretch();
  buttons->addWidget(ButtonExport);
  layout->addWidget(panel);
  QObject::connect(Button1, &QPushButton::clicked, [this] {
    if (Modal()) SetModalResult(platform::mrOk);
    else Hide();
  });
  QObject::connect(ButtonExport, &QPushButton::clicked, [this] { ButtonExportClick(); });
}

TZMModulesInformationForm::~TZMModulesInformationForm() = default;

void TZMModulesInformationForm::showEvent(QShowEvent* e) {
  FormShow();
  VclForm::showEvent(e);
}

void TZMModulesInformationForm::FormShow() {
  ListView1->clear();
  if (!drivers_) return;
  for (int i = 0; i < drivers_->Count(); ++i) {
    TZMAbstractDriverDLL* driver = drivers_->Get(i);
    if (!driver) continue;
    // Giving the tree as parent appends the row and hands it over, so the clear() of the next show
    // frees it.
    auto* row = new QTreeWidgetItem(ListView1);
    const std::string cells[] = {driver->GetName(), driver->GetVersion(), driver->GetPath(), driver->GetHashCode(),
                                 driver->GetRepository()};
    for (int c = 0; c < 5; ++c) row->setText(c, QString::fromStdString(cells[c]));
  }
}

int TZMModulesInformationForm::RowCount() const { return ListView1->topLevelItemCount(); }

std::string TZMModulesInformationForm::Cell(int row, int column) const {
  // A row outside the table gives a null item, and the caller gets an empty string.
  QTreeWidgetItem* item = ListView1->topLevelItem(row);
  return item ? item->text(column).toStdString() : std::string();
}

std::vector<std::string> TZMModulesInformationForm::ExportLines() const {
  std::vector<std::string> lines;
  std::string header;
  // Each field ends with a semicolon, the last one too, so the header reads
  // "Module;Version;Path;HashCode;Repository;".
  for (int c = 0; c < ListView1->columnCount(); ++c) header += ListView1->headerItem()->text(c).toStdString() + ";";
  lines.push_back(header);
  for (int r = 0; r < RowCount(); ++r) {
    std::string line;
    for (int c = 0; c < ListView1->columnCount(); ++c) line += Cell(r, c) + ";";
    lines.push_back(line);
  }
  return lines;
}

void TZMModulesInformationForm::ButtonExportClick() {
  auto chosen = platform::SaveFileDialog("Export...", "Text File (*.txt)|*.txt", "ModulesInformation.txt");
  if (!chosen || chosen->empty()) return;
  std::string path = *chosen;
  // A name typed without an extension gets one, so "report" becomes "report.txt"; any other
  // extension is kept.
  if (platform::ExtractFileExt(platform::ExtractFileName(path)).empty()) path += ".txt";
  std::string text;
  for (const auto& line : ExportLines()) text += line + "\r\n";
  if (!WriteWhole(path, text)) platform::ShowMessage("Cannot write '" + path + "'");
}
