#include "panels/tzmeditform.h"

#include <QPainter>

#include "platform/gui_thread.h"
#include "platform/runtime_text.h"

using namespace platform;
using Hold = Zelmar::CriticalSection::Scope;

TZMEditForm::TZMEditForm(HINSTANCE instance, const char* name, const char* iconFile, TZMLayeredWindow* owner,
                         bool layered)
    : TZMLayeredWindow(instance, name, iconFile, static_cast<TZMLayeredWindow*>(nullptr), layered),
      chrome_("EditBackground", name),
      link_(this) {
  SetBackBuffer(chrome_.NewBackBuffer());
  SetWidth(GetBackBuffer()->width());
  SetHeight(GetBackBuffer()->height());
  StartTimer(500);
  // Until an owner shares its procedure, the popup answers its own messages.
  ServeOwnMessages();
  SetOwnerWindow(owner);
}

TZMEditForm::~TZMEditForm() {
  link_.DisconnectSources();
  link_.ClearTargets();
}

TZMValueEditLogic TZMEditForm::State() {
  Hold hold(&paintLock_, 1);
  return logic_;
}

void TZMEditForm::Perform(const TZMEditOutcome& outcome) {
  if (outcome.emits) link_.Emit(outcome.value);
  if (outcome.hide) Hide();
  if (outcome.redrawNow) {
    RedrawNow();
  } else if (outcome.invalidate) {
    Invalidate();
  }
}

void TZMEditForm::EditValue(int x, int y, AnsiString caption, AnsiString units, TZMSlot* dataSource,
                            TZMSignal* target, int sourceChannel, int targetChannel, AnsiString format,
                            double minimum, double maximum) {
  {
    Hold hold(&paintLock_, 1);
    logic_.minimum = minimum;
    logic_.maximum = maximum;
    logic_.format = format;
  }
  SetPosition(x, y);
  SetName(caption);
  link_.sourceChannel = sourceChannel;
  link_.SetTarget(target, targetChannel);
  if (dataSource != nullptr) link_.ConnectSources(dataSource);
  unitLabel_ = "[" + units + "]";
  Show();
}

void TZMEditForm::Show() {
  if (GetHandle() == nullptr) return;
  {
    Hold hold(&paintLock_, 1);
    logic_.caret = logic_.anchor = 0;
  }
  TZMEditChrome::FadeIn(*this);
  if (link_.valueSlot.GetConnectedObjectList()->Count() > 0) {
    const double live = link_.valueSlot.GetValue();
    Hold hold(&paintLock_, 1);
    logic_.working = live;
  } else if (link_.tableSlot.GetConnectedObjectList()->Count() > 0) {
    TZMList<int64_t*>* table = link_.tableSlot.GetValue();
    double entry = 0.0;
    Hold hold(&paintLock_, 1);
    if (TZMEditLink::TableEntry(table, link_.sourceChannel, entry)) logic_.working = entry;
    if (table == nullptr) logic_.ShowValue(0.0);
  }
  {
    Hold hold(&paintLock_, 1);
    logic_.caret = 0;
    logic_.anchor = logic_.Length();
  }
  RedrawNow();
}

void TZMEditForm::Hide() {
  TZMEditChrome::FadeOut(*this);
  link_.DisconnectSources();
  link_.ClearTargets();
  Hold hold(&paintLock_, 1);
  logic_.edited = logic_.stepped = false;
}

int TZMEditForm::CloseQuery() {
  Hide();
  return -1;
}

int TZMEditForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return TZMLayeredWindow::WindowProc(hwnd, message, wParam, lParam);
}

void TZMEditForm::OnValue(double value) {
  bool changed;
  {
    Hold hold(&paintLock_, 1);
    changed = logic_.LiveValue(value);
  }
  if (changed) Invalidate();
}

void TZMEditForm::OnTable(TZMList<int64_t*>* table) {
  double entry = 0.0;
  if (!TZMEditLink::TableEntry(table, link_.sourceChannel, entry)) return;
  OnValue(entry);
}

void TZMEditForm::Apply() {
  TZMEditOutcome outcome;
  {
    Hold hold(&paintLock_, 1);
    outcome = logic_.Apply();
  }
  Perform(outcome);
}

void TZMEditForm::Cancel() {
  TZMEditOutcome outcome;
  {
    Hold hold(&paintLock_, 1);
    outcome = logic_.Cancel();
  }
  Perform(outcome);
}

void TZMEditForm::StepUp() {
  TZMEditOutcome outcome;
  {
    Hold hold(&paintLock_, 1);
    outcome = logic_.StepUp();
  }
  Perform(outcome);
}

void TZMEditForm::StepDown() {
  TZMEditOutcome outcome;
  {
    Hold hold(&paintLock_, 1);
    outcome = logic_.StepDown();
  }
  Perform(outcome);
}

void TZMEditForm::KeyPress(char key) {
  TZMEditOutcome outcome;
  {
    Hold hold(&paintLock_, 1);
    outcome = logic_.KeyPress(key);
  }
  Perform(outcome);
}

void TZMEditForm::KeyDown(char virtualKey) {
  TZMEditOutcome outcome;
  {
    Hold hold(&paintLock_, 1);
    outcome = logic_.KeyDown(virtualKey);
  }
  Perform(outcome);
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
    if (hit == -1) {
      logic_.caret = logic_.Length();
    } else if (hit > 0) {
      logic_.caret = logic_.anchor = hit - 1;
    }
  }
  RedrawNow();
}

void TZMEditForm::MouseUp(int button, int, int x, int y) {
  if (button != 1) return;
  if (chrome_.hover[TZMEditChrome::kApply]) {
    Apply();
    Hide();
  }
  if (chrome_.hover[TZMEditChrome::kCancel]) Cancel();
  if (chrome_.hover[TZMEditChrome::kUp]) StepUp();
  if (chrome_.hover[TZMEditChrome::kDown]) StepDown();
  if (valueArea_.contains(x, y)) {
    Hold hold(&paintLock_, 1);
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

void TZMEditForm::Timer(int timerId) {
  if (timerId != 1) return;
  chrome_.blink = !chrome_.blink;
  RedrawNow();
}

void TZMEditForm::Paint() {
  QImage* buffer = GetBackBuffer();
  if (buffer == nullptr || GetHandle() == nullptr) return;
  {
    Hold hold(&paintLock_, 1);
    QPainter painter(buffer);
    chrome_.DrawFrame(painter, GetName(), unitLabel_);
    const bool orange = logic_.edited || logic_.stepped;
    TZMEditChrome::DrawField(painter, logic_.text, valueArea_, orange ? TZMEditChrome::kOrange : TZMEditChrome::kGreen,
                             true, logic_.caret, logic_.anchor, chrome_.blink);
  }
  TZMLayeredWindow::Paint();
}
