#include "framework/tzmhexedit.h"

#include "platform/runtime_text.h"

TZMHexEdit::TZMHexEdit(QWidget* parent) : TZMCustomEdit(parent) {}

// Unreadable text keeps the previous value, as the integer edit does.
bool TZMHexEdit::CorrectValue(const AnsiString& text) { return platform::TryStrToInt(text).has_value(); }

AnsiString TZMHexEdit::MaskConvertion(const AnsiString& text) {
  return "0x" + platform::IntToHex(platform::StrToIntDef(text, 0), 0);
}
