/*
 * Drives the two-field duration popup: it loads the limits and the source's value into the shared
 * editing logic, then turns mouse events into caret, selection and edit marks. A press chooses the
 * active field, and the release marks it as edited, which lets typed digits in. Changes to the
 * logic are made under the paint lock, which is released before a redraw is requested from Show or
 * a press. HitTest takes that lock itself, so callers run it before taking their own.
 */
#include "panels/tzmtimereditform.h"

#include <QPainter>

using namespace platform;

TZMTimerEditForm::TZMTimerEditForm(HINSTANCE instance, const char* name, const char* iconFile,
                                   TZMLayeredWindow* owner, bool layered)
    : TZMEditPopup(instance, name, iconFile, owner, layered, "TimeEditBackground") {}

void TZMTimerEditForm::EditValue(int x, int y, AnsiString caption, AnsiString, TZMSlot* dataSource,
                                 TZMSignal* target, int sourceChannel, int targetChannel, AnsiString format,
                                 double minimum, double maximum) {
  {
    // The limits, format and edit mark are in place before Open starts the popup, and the lock is
    // free again by then.
    Hold hold(&paintLock_, 1);
    logic_.minimum = minimum;
    logic_.maximum = maximum;
    logic_.format = format;
    // The popup opens editing minutes, which also holds off live updates.
    logic_.minutesEdited = true;
  }
  Open(x, y, caption, "[HH:MM]", dataSource, target, sourceChannel, targetChannel);
}

void TZMTimerEditForm::Show() {
  if (!BeginShow()) return;
  double value = 0.0;
  // The source is read before the lock is taken; the value counts only when the result is kLive.
  const Source source = ReadSource(&value);
  {
    Hold hold(&paintLock_, 1);
    // The editor starts from the source's value: steps and Cancel both work from it.
    if (source == Source::kLive) logic_.Open(value);
    // Only the texts become zero here; the stored value and the value for Cancel stay as they
    // were.
    if (source == Source::kNoTable) logic_.ShowValue(0.0);
    // No source: Cancel comes back to the value the popup opened with.
    if (source == Source::kNone) logic_.opening = logic_.value;
    // Positions count from the end of the text, so 0 puts the caret after the last digit with
    // nothing selected.
    logic_.caret = logic_.anchor = 0;
  }
  RedrawNow();
}

void TZMTimerEditForm::Hide() {
  EndShow();
  Hold hold(&paintLock_, 1);
  // EditValue sets the minutes mark again for the next opening, so no edit or step state carries
  // over from this one.
  logic_.minutesEdited = logic_.hoursEdited = logic_.stepped = false;
}

int TZMTimerEditForm::HitTest(int x, int y) {
  AnsiString text;
  const QRectF* area = nullptr;
  {
    // The text is copied under the lock and measured after it is released; the area pointer stays
    // valid because it refers to a member.
    Hold hold(&paintLock_, 1);
    if (hoursArea_.contains(x, y)) {
      text = logic_.hoursText;
      area = &hoursArea_;
    } else if (minutesArea_.contains(x, y)) {
      text = logic_.minutesText;
      area = &minutesArea_;
    }
  }
  // -1 also stands for a point outside both fields.
  return area ? TZMEditChrome::HitTest(text, *area, x, y) : -1;
}

void TZMTimerEditForm::MouseMove(int button, int, int x, int y) {
  TZMEditChrome::SetHandCursor(GetHandle(), chrome_.UpdateHover(x, y));
  if (button == 1) {
    const bool inHours = hoursArea_.contains(x, y);
    const bool inMinutes = minutesArea_.contains(x, y);
    if (inHours || inMinutes) {
      const int hit = HitTest(x, y);
      Hold hold(&paintLock_, 1);
      const int length = static_cast<int>((inHours ? logic_.hoursText : logic_.minutesText).size());
      // Dragging moves only the anchor and leaves the caret where the press put it. A miss becomes
      // the full length, which is the position before the first digit.
      logic_.anchor = hit == -1 ? length : hit;
    }
  }
  Invalidate();
}

void TZMTimerEditForm::MouseDown(int button, int, int x, int y) {
  if (button != 1) return;
  const bool inHours = hoursArea_.contains(x, y);
  const bool inMinutes = minutesArea_.contains(x, y);
  if (!inHours && !inMinutes) return;
  const int hit = HitTest(x, y);
  {
    Hold hold(&paintLock_, 1);
    // Must be set before ActiveText() is called, or the length would come from the other field.
    logic_.hoursActive = inHours;
    PlaceCaret(hit, static_cast<int>(logic_.ActiveText().size()));
  }
  RedrawNow();
}

void TZMTimerEditForm::MouseUp(int button, int, int x, int y) {
  if (button != 1) return;
  // Runs before the lock is taken; the lock covers only the marks below.
  PressButtons(x, y);
  Hold hold(&paintLock_, 1);
  if (minutesArea_.contains(x, y)) {
    logic_.minutesEdited = true;
    logic_.hoursEdited = false;
  }
  if (hoursArea_.contains(x, y)) {
    logic_.hoursEdited = true;
    logic_.minutesEdited = false;
  }
}

void TZMTimerEditForm::DblClick(int, int, int x, int y) {
  const bool inHours = hoursArea_.contains(x, y);
  const bool inMinutes = minutesArea_.contains(x, y);
  if (!inHours && !inMinutes) return;
  {
    Hold hold(&paintLock_, 1);
    logic_.caret = 0;
    // Caret 0 and anchor at the length select the whole field: for "45" they are 0 and 2.
    logic_.anchor = static_cast<int>((inHours ? logic_.hoursText : logic_.minutesText).size());
  }
  Invalidate();
}

void TZMTimerEditForm::DrawFields(QPainter& painter) {
  const uint32_t hoursColour = logic_.hoursEdited ? TZMEditChrome::kOrange : TZMEditChrome::kGreen;
  // A step marks neither field as edited, so the minutes field alone shows it in orange.
  const uint32_t minutesColour =
      logic_.minutesEdited || logic_.stepped ? TZMEditChrome::kOrange : TZMEditChrome::kGreen;
  // Both fields receive the same caret and anchor; the active flag tells them apart.
  TZMEditChrome::DrawField(painter, logic_.hoursText, hoursArea_, hoursColour, logic_.hoursActive, logic_.caret,
                           logic_.anchor, chrome_.blink);
  TZMEditChrome::DrawField(painter, logic_.minutesText, minutesArea_, minutesColour, !logic_.hoursActive,
                           logic_.caret, logic_.anchor, chrome_.blink);
}
