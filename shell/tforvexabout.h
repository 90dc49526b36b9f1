#pragma once
// The about box: the program's picture, the maker's identity and a link to the maker's web page.
#include <string>

#include "platform/vcl_form.h"

class QLabel;
class QPushButton;

class TFOrvexAbout : public platform::VclForm {
 public:
  TFOrvexAbout();
  ~TFOrvexAbout() override;
  void FormShow();
  // Chooses the local or the international texts (the locale name as "pl_PL").
  void ApplyLocale(const std::string& localeName);
  void LinkLabelWWWLinkClick(const std::string& link);

  QLabel* Image = nullptr;
  QLabel* lblCompanyName = nullptr;
  QLabel* lblCompanyStreet = nullptr;
  QLabel* lblCompanyCity = nullptr;
  QLabel* lblPhone = nullptr;
  QLabel* lblFax = nullptr;
  QLabel* lblPhoneFax = nullptr;
  QLabel* LinkLabelWWW = nullptr;
  QPushButton* btnOK = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};
