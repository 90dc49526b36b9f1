#pragma once
// An edit for one value: read mode (grey, read-only) until focused or clicked, then edit mode;
// leaving it, Enter or Escape checks the text, stores and shows the value and returns to read mode.
#include <QLineEdit>

#include <functional>
#include <string>

#include "platform/vcl_types.h"
#include "platform/win_types.h"

class TZMCustomEdit : public QLineEdit {
 public:
  using TKeyEvent = std::function<void(QObject* sender, WORD& key, Qt::KeyboardModifiers shift)>;

  explicit TZMCustomEdit(QWidget* parent = nullptr);
  ~TZMCustomEdit() override;

  AnsiString GetValueStr() const { return valueStr_; }
  // Checks the text (CorrectValue); an accepted one becomes ValueStr as MaskConvertion shows it.
  // The control then shows ValueStr, so a rejected entry disappears.
  void SetValueStr(const AnsiString& text);
  AnsiString GetMask() const { return mask_; }
  void SetMask(const AnsiString& mask) { mask_ = mask; }
  bool GetStrictMode() const { return strictMode_; }
  void SetStrictMode(bool strict) { strictMode_ = strict; }
  platform::TColor GetEditColor() const { return editColor_; }
  void SetEditColor(platform::TColor color);
  platform::TColor GetReadColor() const { return readColor_; }
  void SetReadColor(platform::TColor color);
  // The background shown now.
  platform::TColor Color() const { return color_; }

  void SetReadMode();
  void SetEditMode();
  // Takes the typed text as leaving the control does (OnExit); nothing in read mode. Called by
  // itself when the user acts anywhere else while this control is being edited (a click, a key
  // or a shortcut elsewhere), so a button acts on the value the control shows, not on the last
  // committed one, whether or not the button takes the focus. False when the text was refused:
  // that act elsewhere is then dropped, so no button acts on a value the user did not mean.
  bool CommitTyping();

  // Fired each time the control enters read mode with a value taken.
  platform::TNotifyEvent OnAccess;
  // With this set the control checks each entry: a text that is not a number as the run-time
  // reads one (StrToFloat, StrToInt; a decimal number too large for a double is one) is refused.
  // The control keeps its value, returns to read mode without OnAccess, and this is told the text
  // typed (to say why, naming the field and the range). A number is taken and clamped to Minimum ..
  // Maximum as ever. The text shown for the value, left as it was, is taken as that value.
  std::function<void(TZMCustomEdit* edit, const AnsiString& typed)> OnRefuse;
  // The control's events; the constructor installs the handlers below, owners may replace them.
  platform::TNotifyEvent OnEnter;
  platform::TNotifyEvent OnExit;
  platform::TNotifyEvent OnClick;
  TKeyEvent OnKeyDown;

  void OnEnterEdit(QObject* sender);
  void OnEditClick(QObject* sender);
  void OnExitEdit(QObject* sender);
  void OnEditKeyDown(QObject* sender, WORD& key, Qt::KeyboardModifiers shift);

 protected:
  // Checks and stores the value of text; false rejects it.
  virtual bool CorrectValue(const AnsiString& text);
  // Whether text is a number, read by the run-time's rules (OnRefuse).
  virtual bool IsAcceptable(const AnsiString& text) const;
  // The text to show for an accepted entry.
  virtual AnsiString MaskConvertion(const AnsiString& text);
  // An entry held within the limits: above the maximum it is the maximum, else below the minimum
  // the minimum.
  template <class T>
  static T HeldWithin(T v, T minimum, T maximum) {
    if (v > maximum) return maximum;
    if (v < minimum) return minimum;
    return v;
  }

  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyColor(platform::TColor color);
  // In edit mode the control watches the application's input, to commit before another control acts.
  void WatchInput(bool on);
  bool IsMine(const QObject* object) const;
  // Takes the typed text: checked with OnRefuse set. False, the control back in read mode with
  // its value, when refused.
  bool TakeTyped();
  // Read mode, telling OnAccess or not.
  void EnterReadMode(bool access);

  bool watching_ = false;
  bool refused_ = false;  // the last OnExitEdit refused the text

  AnsiString valueStr_;
  AnsiString mask_;
  bool strictMode_ = false;
  platform::TColor editColor_ = platform::clWhite;
  platform::TColor readColor_ = platform::clSilver;
  platform::TColor color_ = platform::clWhite;
};
