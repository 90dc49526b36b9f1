#pragma once
// What the value editor and the time editor share without their windows: the value with its
// limits, the caret and selection (positions counted from the end of the field's text), the caret
// keys, Backspace and Delete, apply, a step up or down and live values.
//
// The editor supplies: ActiveText() (the field the caret is in), EditActive() (marks that field as
// being edited), BackspaceField() (the field Backspace works on, null for none), Type(key) (a
// typed character), AnyEdit(), EndEdit() (clears the edit flags), TypedValue() (what the typed
// text stands for), StepFrom(value, direction) (the next value up or down, unclamped),
// CancelledValue() (what Cancel shows again) and ShowValue(value).
#include <algorithm>
#include <cstdint>

#include "panels/tzmeditsupport.h"
#include "platform/win_messages.h"

template <class Editor>
class TZMEditLogic {
 public:
  TZMEditOutcome KeyPress(char key) {
    if (key == 'q') {
      caret = TZMEditSupport::Bound(caret + 1, FieldLength());
    } else if (key == 'w') {
      caret = TZMEditSupport::Bound(caret - 1, FieldLength());
    } else {
      Self().Type(key);
    }
    anchor = caret;
    TZMEditOutcome outcome;
    outcome.invalidate = true;
    return outcome;
  }

  TZMEditOutcome KeyDown(char virtualKey) {
    TZMEditOutcome outcome;
    switch (static_cast<uint8_t>(virtualKey)) {
      case platform::VK_BACK:
        if (AnsiString* field = Self().BackspaceField(); field != nullptr && !DeleteSelection()) {
          const int length = static_cast<int>(field->size());
          caret = TZMEditSupport::Bound(caret, length);
          const int at = length - caret - 1;  // the character before the caret
          if (at >= 0) field->erase(static_cast<size_t>(at), 1);
        }
        break;
      case platform::VK_RETURN:
        outcome = Apply();
        break;
      case platform::VK_ESCAPE:
        outcome = Cancel();
        break;
      case platform::VK_UP:
        outcome = StepUp();
        break;
      case platform::VK_DOWN:
        outcome = StepDown();
        break;
      case platform::VK_LEFT:
        caret = std::min(caret + 1, FieldLength());
        anchor = caret;
        Self().EditActive();
        break;
      case platform::VK_RIGHT:
        caret = std::max(caret - 1, 0);
        anchor = caret;
        Self().EditActive();
        break;
      case platform::VK_DELETE:
        Self().EditActive();
        if (!DeleteSelection()) {
          AnsiString& field = Self().ActiveText();
          caret = TZMEditSupport::Bound(caret, static_cast<int>(field.size()));
          if (caret >= 1) {
            field.erase(field.size() - static_cast<size_t>(caret), 1);  // the character after the caret
            caret = anchor = caret - 1;
          }
        }
        break;
      default:
        break;
    }
    outcome.invalidate = true;
    return outcome;
  }

  // Nothing edited: hides. Otherwise the typed value, clamped, is emitted and shown.
  TZMEditOutcome Apply() {
    if (!Self().AnyEdit()) {
      caret = anchor = 0;
      TZMEditOutcome outcome;
      outcome.hide = true;
      return outcome;
    }
    TZMEditOutcome outcome = Settle(Self().TypedValue());
    Self().EndEdit();
    caret = anchor = 0;
    return outcome;
  }

  // Shows the editor's cancelled value again and hides; nothing is emitted.
  TZMEditOutcome Cancel() {
    Self().ShowValue(Self().CancelledValue());
    TZMEditOutcome outcome;
    outcome.hide = true;
    return outcome;
  }

  TZMEditOutcome StepUp() { return Step(+1); }
  TZMEditOutcome StepDown() { return Step(-1); }

  // A live value; false when it is ignored (the user is editing, or nothing changed).
  bool LiveValue(double x) {
    if (Self().AnyEdit() || x == value) return false;
    value = x;
    Self().ShowValue(x);
    return true;
  }

  bool DeleteSelection() { return TZMEditSupport::DeleteSelection(Self().ActiveText(), caret, anchor); }

  double value = 0.0;
  double minimum = 0.0;
  double maximum = 0.0;
  int caret = 0;
  int anchor = 0;
  bool stepped = false;

 protected:
  // Typing: key goes in at the caret of field.
  void InsertAtCaret(AnsiString& field, char key) {
    caret = TZMEditSupport::Bound(caret, static_cast<int>(field.size()));
    field.insert(field.size() - static_cast<size_t>(caret), 1, key);
  }

 private:
  Editor& Self() { return static_cast<Editor&>(*this); }
  int FieldLength() { return static_cast<int>(Self().ActiveText().size()); }

  // A step from the current value; what was typed and not applied is the editor's to use or drop.
  TZMEditOutcome Step(int direction) {
    const double next = Self().StepFrom(value, direction);
    stepped = true;
    return Settle(next);
  }

  // v clamped becomes the value, is shown and emitted, and the window redraws at once.
  TZMEditOutcome Settle(double v) {
    value = TZMEditSupport::Clamp(v, minimum, maximum);
    Self().ShowValue(value);
    TZMEditOutcome outcome;
    outcome.emits = true;
    outcome.value = value;
    outcome.redrawNow = true;
    return outcome;
  }
};
