#include "framework/tzmcustomedit.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

#include "platform/win_messages.h"

TZMCustomEdit::TZMCustomEdit(QWidget* parent) : QLineEdit(parent) {
  SetReadMode();
  OnEnter = [this](QObject* s) { OnEnterEdit(s); };
  OnExit = [this](QObject* s) { OnExitEdit(s); };
  OnClick = [this](QObject* s) { OnEditClick(s); };
  OnKeyDown = [this](QObject* s, WORD& key, Qt::KeyboardModifiers shift) { OnEditKeyDown(s, key, shift); };
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setLayoutDirection(Qt::LeftToRight);
}

TZMCustomEdit::~TZMCustomEdit() { WatchInput(false); }

void TZMCustomEdit::SetValueStr(const AnsiString& text) {
  if (CorrectValue(text)) valueStr_ = MaskConvertion(text);
  setText(QString::fromStdString(valueStr_));
}

bool TZMCustomEdit::CorrectValue(const AnsiString&) { return true; }
bool TZMCustomEdit::IsAcceptable(const AnsiString&) const { return true; }

AnsiString TZMCustomEdit::MaskConvertion(const AnsiString& text) { return text; }

void TZMCustomEdit::SetEditColor(platform::TColor color) { editColor_ = color; }
void TZMCustomEdit::SetReadColor(platform::TColor color) { readColor_ = color; }

void TZMCustomEdit::ApplyColor(platform::TColor color) {
  color_ = color;
  QPalette p = palette();
  p.setColor(QPalette::Base, platform::ToQColor(color));
  // The toolkit's disabled text is nearly the read colour: a locked edit would look empty.
  p.setColor(QPalette::Disabled, QPalette::Text, platform::ToQColor(platform::clGray));
  setPalette(p);
}

void TZMCustomEdit::SetReadMode() { EnterReadMode(true); }

void TZMCustomEdit::EnterReadMode(bool access) {
  WatchInput(false);
  ApplyColor(readColor_);
  if (access && OnAccess) OnAccess(this);
  setReadOnly(true);
}

bool TZMCustomEdit::TakeTyped() {
  const AnsiString typed = text().toStdString();
  // The text shown, left as it was, keeps the value it shows: the mask may have rounded it.
  if (OnRefuse && typed == valueStr_) return true;
  if (!OnRefuse || IsAcceptable(typed)) {
    SetValueStr(typed);
    return true;
  }
  // Out of editing before the message, so its window taking the focus commits nothing again.
  setText(QString::fromStdString(valueStr_));
  EnterReadMode(false);
  OnRefuse(this, typed);
  return false;
}

void TZMCustomEdit::SetEditMode() {
  ApplyColor(editColor_);
  setReadOnly(false);
  WatchInput(true);
}

bool TZMCustomEdit::CommitTyping() {
  if (isReadOnly()) return true;
  refused_ = false;
  if (OnExit) {
    OnExit(this);
  } else {
    OnExitEdit(this);
  }
  return !refused_;
}

void TZMCustomEdit::WatchInput(bool on) {
  QCoreApplication* app = QCoreApplication::instance();
  if (on == watching_ || app == nullptr) return;
  if (on) {
    app->installEventFilter(this);
  } else {
    app->removeEventFilter(this);
  }
  watching_ = on;
}

bool TZMCustomEdit::IsMine(const QObject* object) const {
  // Its own context menu is a window of its own: follow parents across windows.
  for (const QObject* o = object; o != nullptr; o = o->parent())
    if (o == this) return true;
  return false;
}

bool TZMCustomEdit::eventFilter(QObject* watched, QEvent* event) {
  bool elsewhere = false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // Widgets only: the same input passes through their window first.
      elsewhere = watched->isWidgetType() && !IsMine(watched);
      break;
    case QEvent::KeyPress:
      // With the focus here a key is typing, also when it travels on to the parents (Return does).
      elsewhere = watched->isWidgetType() && !hasFocus() && !IsMine(watched);
      break;
    case QEvent::Shortcut:
      elsewhere = true;
      break;
    default:
      break;
  }
  // A hidden or locked control keeps its text to itself.
  if (elsewhere && !isReadOnly() && isVisible() && isEnabled() && !CommitTyping()) return true;
  return QLineEdit::eventFilter(watched, event);
}

void TZMCustomEdit::OnEnterEdit(QObject*) { SetEditMode(); }
void TZMCustomEdit::OnEditClick(QObject*) { SetEditMode(); }

void TZMCustomEdit::OnExitEdit(QObject*) {
  if (isReadOnly()) return;
  if (!TakeTyped()) {
    refused_ = true;
    return;
  }
  SetReadMode();
}

void TZMCustomEdit::OnEditKeyDown(QObject* sender, WORD& key, Qt::KeyboardModifiers) {
  if ((key != platform::VK_RETURN && key != platform::VK_ESCAPE) || strictMode_) return;
  // Escape commits exactly as Enter does; a refused entry's key goes no further.
  if (!TakeTyped()) {
    key = 0;
    return;
  }
  if (OnEnter) OnEnter(sender);
  SetReadMode();
}

// Focus moving between controls is VCL's enter and exit; a window (de)activation or a popup is not.
static bool IsControlFocusChange(Qt::FocusReason reason) {
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void TZMCustomEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (IsControlFocusChange(e->reason()) && OnEnter) OnEnter(this);
}

void TZMCustomEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (IsControlFocusChange(e->reason()) && OnExit) OnExit(this);
}

void TZMCustomEdit::mouseReleaseEvent(QMouseEvent* e) {
  QLineEdit::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) OnClick(this);
}

void TZMCustomEdit::keyPressEvent(QKeyEvent* e) {
  WORD key = 0;
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = platform::VK_RETURN; break;
    case Qt::Key_Escape: key = platform::VK_ESCAPE; break;
    default: break;
  }
  if (key && OnKeyDown) {
    OnKeyDown(this, key, e->modifiers());
    if (key == 0) return;  // a handler took the key
  }
  QLineEdit::keyPressEvent(e);
}
