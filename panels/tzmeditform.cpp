/*
 * Edits one number in a popup whose text, caret and limits live in logic_. EditValue stores the
 * limits and opens the popup, Show loads the source's value and selects the text, the mouse
 * handlers move caret and anchor, and DrawFields paints the result. The handlers change logic_
 * under paintLock_ and release it before they ask for a redraw.
 */
#include "panels/tzmeditform.h"

#include <QPainter>


using namespace platform;

TZMEditForm::TZMEditForm(HINSTANCE instance, const char* name, const char* iconFile, TZMLayeredWindow* owner,
                         bool layered)
    : TZMEditPopup(instance, name, iconFile, owner, layered, "EditBackground") {}

void TZMEditForm::EditValue(int x, int y, AnsiString caption, AnsiString units, TZMSlot* dataSource,
                            TZMSignal* target, int sourceChannel, int targetChannel, AnsiString format,
                            double minimum, double maximum) {
  {
    // Set before Open, so the popup opens with the new limits and format.
    Hold hold(&paintLock_, 1);
    logic_.minimum = minimum;
    logic_.maximum = maximum;
    logic_.format = format;
  }
  Open(x, y, caption, "[" + units + "]", dataSource, target, sourceChannel, targetChannel);
}

void TZMEditForm::Show() {
  if (!BeginShow()) return;
  double value = 0.0;
  const Source source = ReadSource(&value);
  {
    Hold hold(&paintLock_, 1);
    // The popup opens on the source's latest value, as the panel shows it: values that came while
    // the user typed were not shown here, and a source need not send its value again on connecting.
    if (source == Source::kLive) logic_.Open(value);
    if (source == Source::kNoTable) logic_.ShowValue(0.0);
    // Caret at the end and anchor at the front, so the whole text starts selected. This must
    // follow the text change, as Length() depends on it.
    logic_.caret = 0;
    logic_.anchor = logic_.Length();
  }
  RedrawNow();
}

void TZMEditForm::Hide() {
  EndShow();
  Hold hold(&paintLock_, 1);
  logic_.edited = logic_.stepped = false;
}

int TZMEditForm::HitTest(int x, int y) {
  AnsiString text;
  {
    Hold hold(&paintLock_, 1);
    text = logic_.text;
  }
  return TZMEditChrome::HitTest(text, valueArea_, x, y);
}

void TZMEditForm::MouseMove(int button, int, int x, int y) {
  TZMEditChrome::SetHandCursor(GetHandle(), chrome_.UpdateHover(x, y));
  if (button == 1 && valueArea_.contains(x, y)) {
    // HitTest takes paintLock_ itself, so it runs before the Hold. A point left of the text gives
    // -1, which stretches the selection to the front.
    const int hit = HitTest(x, y);
    Hold hold(&paintLock_, 1);
    logic_.anchor = hit == -1 ? logic_.Length() : hit;
  }
  Invalidate();
}

void TZMEditForm::MouseDown(int button, int, int x, int y) {
  if (button != 1 || !valueArea_.contains(x, y)) return;
  const int hit = HitTest(x, y);
  {
    Hold hold(&paintLock_, 1);
    PlaceCaret(hit, logic_.Length());
  }
  RedrawNow();
}

void TZMEditForm::MouseUp(int button, int, int x, int y) {
  if (button != 1) return;
  PressButtons(x, y);
  if (valueArea_.contains(x, y)) {
    Hold hold(&paintLock_, 1);
    // A click alone counts as editing, so the field turns orange before anything is typed.
    logic_.edited = true;
  }
}

void TZMEditForm::DblClick(int, int, int x, int y) {
  if (!valueArea_.contains(x, y)) return;
  {
    Hold hold(&paintLock_, 1);
    logic_.caret = 0;
    logic_.anchor = logic_.Length();
  }
  Invalidate();
}

// Reads logic_ without taking paintLock_ itself.
void TZMEditForm::DrawFields(QPainter& painter) {
  const bool orange = logic_.edited || logic_.stepped;
  TZMEditChrome::DrawField(painter, logic_.text, valueArea_, orange ? TZMEditChrome::kOrange : TZMEditChrome::kGreen,
                           true, logic_.caret, logic_.anchor, chrome_.blink);
}
