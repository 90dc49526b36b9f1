#pragma once
// An edit that shows an integer in hexadecimal ("0xFF"); text that is no integer is refused.
#include "framework/tzmcustomedit.h"

class TZMHexEdit : public TZMCustomEdit {
 public:
  explicit TZMHexEdit(QWidget* parent = nullptr);

 protected:
  bool CorrectValue(const AnsiString& text) override;
  AnsiString MaskConvertion(const AnsiString& text) override;
};
