#pragma once
// "About": the driver's version and where to get help.
#include <string>

#include "platform/vcl_form.h"

class QLabel;
class QPushButton;

class TAboutForm : public platform::VclForm {
 public:
  TAboutForm(QWidget* owner, const std::string& versionText);

  QLabel* Image = nullptr;
  QLabel* labVersion = nullptr;
  QPushButton* btnOK = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  std::string version_;
};
