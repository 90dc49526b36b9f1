#pragma once
// An edit for an integer between Minimum and Maximum; text that is no integer is refused.
#include "framework/tzmcustomedit.h"

class TZMIntegerEdit : public TZMCustomEdit {
 public:
  explicit TZMIntegerEdit(QWidget* parent = nullptr);

  int GetValue() const { return value_; }
  void SetValue(int v);
  int GetMaximum() const { return maximum_; }
  void SetMaximum(int v) { maximum_ = v; }
  int GetMinimum() const { return minimum_; }
  void SetMinimum(int v) { minimum_ = v; }
  int GetResolution() const { return resolution_; }
  void SetResolution(int v) { resolution_ = v; }

  // The run-time's StrToInt; ok false and 0 when the text is no integer.
  int TryCastToInt(const AnsiString& text, bool* ok) const;

 protected:
  bool CorrectValue(const AnsiString& text) override;
  bool IsAcceptable(const AnsiString& text) const override;
  AnsiString MaskConvertion(const AnsiString& text) override;

 private:
  int value_ = 0;
  int maximum_ = 100;
  int minimum_ = 0;
  int resolution_ = 1;
};
