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

  // Fired each time the control enters read mode.
  platform::TNotifyEvent OnAccess;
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
  // The text to show for an accepted entry.
  virtual AnsiString MaskConvertion(const AnsiString& text);

  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ApplyColor(platform::TColor color);

  AnsiString valueStr_;
  AnsiString mask_;
  bool strictMode_ = false;
  platform::TColor editColor_ = platform::clWhite;
  platform::TColor readColor_ = platform::clSilver;
  platform::TColor color_ = platform::clWhite;
};
