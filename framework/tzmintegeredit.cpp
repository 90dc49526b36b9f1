/*
 * Parses text to an integer, keeps it with the limits applied, and makes the text again from the
 * kept number.
 */
#include "framework/tzmintegeredit.h"

#include "platform/runtime_text.h"

TZMIntegerEdit::TZMIntegerEdit(QWidget* parent) : TZMCustomEdit(parent) {}

void TZMIntegerEdit::SetValue(int v) {
  // Stored as given: the limits are applied in CorrectValue.
  value_ = v;
  SetValueStr(std::to_string(v));
}

int TZMIntegerEdit::TryCastToInt(const AnsiString& text, bool* ok) const {
  auto v = platform::TryStrToInt(text);
  if (ok) *ok = v.has_value();
  return v.value_or(0);
}

bool TZMIntegerEdit::CorrectValue(const AnsiString& text) {
  bool ok = false;
  const int v = TryCastToInt(text, &ok);
  // Text that does not parse leaves the earlier value in place.
  if (ok) value_ = HeldWithin(v, minimum_, maximum_);
  return ok;
}

bool TZMIntegerEdit::IsAcceptable(const AnsiString& text) const { return platform::TryStrToInt(text).has_value(); }

AnsiString TZMIntegerEdit::MaskConvertion(const AnsiString&) { return std::to_string(value_); }
