#pragma once
// An edit for a double between Minimum and Maximum, shown with its Mask ("0.0" by default).
#include "framework/tzmcustomedit.h"

class TZMDoubleEdit : public TZMCustomEdit {
 public:
  explicit TZMDoubleEdit(QWidget* parent = nullptr);

  double GetValue() const { return value_; }
  // Stores v, then shows it through SetValueStr, which clamps and formats it.
  void SetValue(double v);
  double GetMaximum() const { return maximum_; }
  void SetMaximum(double v) { maximum_ = v; }
  double GetMinimum() const { return minimum_; }
  void SetMinimum(double v) { minimum_ = v; }
  double GetResolution() const { return resolution_; }
  void SetResolution(double v) { resolution_ = v; }

  // The number at the start of text ("." as decimal point, or the first "," when that is the
  // decimal separator); 0 when the text does not start with one. inf, nan and hexadecimal
  // numbers do not read. ok is set true.
  double TryCastToDouble(const AnsiString& text, bool* ok) const;

 protected:
  bool CorrectValue(const AnsiString& text) override;
  bool IsAcceptable(const AnsiString& text) const override;
  AnsiString MaskConvertion(const AnsiString& text) override;

 private:
  double value_ = 0.0;
  double maximum_ = 100.0;
  double minimum_ = 0.0;
  double resolution_ = 0.1;
};
