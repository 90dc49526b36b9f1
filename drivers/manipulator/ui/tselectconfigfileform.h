#pragma once
// Asked at start when config.ini names no configuration file: "Configure" goes on without one,
// "Select path" picks a .zcf file.
#include <string>

#include "platform/vcl_form.h"

class QPushButton;

class TSelectConfigFileForm : public platform::VclForm {
 public:
  explicit TSelectConfigFileForm(QWidget* owner = nullptr);

  bool IsPathSelected() const { return pathSelected_; }
  const std::string& GetPath() const { return path_; }

  void btnSelectPathClick();

  QPushButton* Button1 = nullptr;        // "Configure"
  QPushButton* btnSelectPath = nullptr;  // "Select path"

 private:
  std::string path_ = "none";
  bool pathSelected_ = false;
};
