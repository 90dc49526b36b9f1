#include "panels/tzmtimereditform.h"

#include <QPainter>

using namespace platform;
using Hold = Zelmar::CriticalSection::Scope;

TZMTimerEditForm::TZMTimerEditForm(HINSTANCE instance, const char* name, const char* iconFile,
                                   TZMLayeredWindow* owner, bool layered)
    : TZMLayeredWindow(instance, name, iconFile, static_cast<TZMLayeredWindow*>(nullptr), layered),
      chrome_("TimeEditBackground", name),
      link_(this) {
  SetBackBuffer(chrome_.NewBackBuffer());
  SetWidth(GetBackBuffer()->width());
  SetHeight(GetBackBuffer()->height());
  StartTimer(500);
  ServeOwnMessages();
  SetOwnerWindow(owner);
}

TZMTimerEditForm::~TZMTimerEditForm() {
  link_.DisconnectSources();
  link_.ClearTargets();
}

TZMTimeEditLogic TZMTimerEditForm::State() {
  Hold hold(&paintLock_, 1);
  return logic_;
}

template <class Step>
void TZMTimerEditForm::Run(Step step) {
  TZMEditOutcome outcome;
  {
    Hold hold(&paintLock_, 1);
    outcome = step(logic_);
  }
  Perform(outcome);
}

void TZMTimerEditForm::Perform(const TZMEditOutcome& outcome) {
  if (outcome.emits) link_.Emit(outcome.value);
  if (outcome.hide) Hide();
  if (outcome.redrawNow) {
    RedrawNow();
  } else if (outcome.invalidate) {
    Invalidate();
  }
}

void TZMTimerEditForm::EditValue(int x, int y, AnsiString caption, AnsiString, TZMSlot* dataSource,
                                 TZMSignal* target, int sourceChannel, int targetChannel, AnsiString format,
                                 double minimum, double maximum) {
  {
    Hold hold(&paintLock_, 1);
    logic_.minimum = minimum;
    logic_.maximum = maximum;
    logic_.format = format;
    // The popup opens editing minutes, which also holds off live updates.
    logic_.minutesEdited = true;
  }
  SetPosition(x, y);
  SetName(caption);
  link_.sourceChannel = sourceChannel;
  link_.SetTarget(target, targetChannel);
  if (dataSource != nullptr) link_.ConnectSources(dataSource);
  unitLabel_ = "[HH:MM]";
  Show();
}

void TZMTimerEditForm::Show() {
  if (GetHandle() == nullptr) return;
  {
    Hold hold(&paintLock_, 1);
    logic_.caret = logic_.anchor = 0;
  }
  TZMEditChrome::FadeIn(*this);
  // The editor starts from the source's value: steps and Cancel both work from it.
  if (link_.valueSlot.GetConnectedObjectList()->Count() > 0) {
    const double live = link_.valueSlot.GetValue();
    Hold hold(&paintLock_, 1);
    logic_.Open(live);
  } else if (link_.tableSlot.GetConnectedObjectList()->Count() > 0) {
    TZMList<int64_t*>* table = link_.tableSlot.GetValue();
    double entry = 0.0;
    Hold hold(&paintLock_, 1);
    if (TZMEditLink::TableEntry(table, link_.sourceChannel, entry)) {
      logic_.Open(entry);
    } else if (table == nullptr) {
      logic_.ShowValue(0.0);
    }
  } else {
    // No source: Cancel comes back to the value the popup opened with.
    Hold hold(&paintLock_, 1);
    logic_.opening = logic_.value;
  }
  {
    Hold hold(&paintLock_, 1);
    logic_.caret = logic_.anchor = 0;
  }
  RedrawNow();
}

void TZMTimerEditForm::Hide() {
  TZMEditChrome::FadeOut(*this);
  link_.DisconnectSources();
  link_.ClearTargets();
  Hold hold(&paintLock_, 1);
  logic_.minutesEdited = logic_.hoursEdited = logic_.stepped = false;
}

int TZMTimerEditForm::CloseQuery() {
  Hide();
  return -1;
}

int TZMTimerEditForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return TZMLayeredWindow::WindowProc(hwnd, message, wParam, lParam);
}

void TZMTimerEditForm::OnValue(double value) {
  bool changed;
  {
    Hold hold(&paintLock_, 1);
    changed = logic_.LiveValue(value);
  }
  if (changed) Invalidate();
}

void TZMTimerEditForm::OnTable(TZMList<int64_t*>* table) {
  double entry = 0.0;
  if (!TZMEditLink::TableEntry(table, link_.sourceChannel, entry)) return;
  OnValue(entry);
}

void TZMTimerEditForm::Apply() {
  Run([](TZMTimeEditLogic& l) { return l.Apply(); });
}
void TZMTimerEditForm::Cancel() {
  Run([](TZMTimeEditLogic& l) { return l.Cancel(); });
}
void TZMTimerEditForm::StepUp() {
  Run([](TZMTimeEditLogic& l) { return l.StepUp(); });
}
void TZMTimerEditForm::StepDown() {
  Run([](TZMTimeEditLogic& l) { return l.StepDown(); });
}
void TZMTimerEditForm::KeyPress(char key) {
  Run([key](TZMTimeEditLogic& l) { return l.KeyPress(key); });
}
void TZMTimerEditForm::KeyDown(char virtualKey) {
  Run([virtualKey](TZMTimeEditLogic& l) { return l.KeyDown(virtualKey); });
}

int TZMTimerEditForm::HitTest(int x, int y) {
  AnsiString text;
  const QRectF* area = nullptr;
  {
    Hold hold(&paintLock_, 1);
    if (hoursArea_.contains(x, y)) {
      text = logic_.hoursText;
      area = &hoursArea_;
    } else if (minutesArea_.contains(x, y)) {
      text = logic_.minutesText;
      area = &minutesArea_;
    }
  }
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
    logic_.hoursActive = inHours;
    if (hit == -1) {
      logic_.caret = static_cast<int>(logic_.ActiveText().size());
    } else if (hit > 0) {
      logic_.caret = logic_.anchor = hit - 1;
    }
  }
  RedrawNow();
}

void TZMTimerEditForm::MouseUp(int button, int, int x, int y) {
  if (button != 1) return;
  if (chrome_.hover[TZMEditChrome::kApply]) {
    Apply();
    Hide();
  }
  if (chrome_.hover[TZMEditChrome::kCancel]) Cancel();
  if (chrome_.hover[TZMEditChrome::kUp]) StepUp();
  if (chrome_.hover[TZMEditChrome::kDown]) StepDown();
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
    logic_.anchor = static_cast<int>((inHours ? logic_.hoursText : logic_.minutesText).size());
  }
  Invalidate();
}

void TZMTimerEditForm::Timer(int timerId) {
  if (timerId != 1) return;
  chrome_.blink = !chrome_.blink;
  RedrawNow();
}

void TZMTimerEditForm::Paint() {
  QImage* buffer = GetBackBuffer();
  if (buffer == nullptr || GetHandle() == nullptr) return;
  {
    Hold hold(&paintLock_, 1);
    QPainter painter(buffer);
    chrome_.DrawFrame(painter, GetName(), unitLabel_);
    const uint32_t hoursColour = logic_.hoursEdited ? TZMEditChrome::kOrange : TZMEditChrome::kGreen;
    const uint32_t minutesColour =
        logic_.minutesEdited || logic_.stepped ? TZMEditChrome::kOrange : TZMEditChrome::kGreen;
    TZMEditChrome::DrawField(painter, logic_.hoursText, hoursArea_, hoursColour, logic_.hoursActive, logic_.caret,
                             logic_.anchor, chrome_.blink);
    TZMEditChrome::DrawField(painter, logic_.minutesText, minutesArea_, minutesColour, !logic_.hoursActive,
                             logic_.caret, logic_.anchor, chrome_.blink);
  }
  TZMLayeredWindow::Paint();
}
