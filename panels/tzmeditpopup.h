#pragma once
// What the value popup and the time popup share: the chrome, the live sources and targets, the
// editing state under the paint lock, and the steps that run an edit and act on its outcome.
// Live slots may be called on a device thread; everything else runs on the GUI thread. A close
// request hides the popup; it is opened again with EditValue.
#include <QPainter>

#include "framework/zelmar_critical_section.h"
#include "panels/tzmeditchrome.h"
#include "panels/tzmeditsupport.h"
#include "panels/tzmlayeredwindow.h"

template <class Logic>
class TZMEditPopup : public TZMLayeredWindow {
 public:
  ~TZMEditPopup() override {
    link_.DisconnectSources();
    link_.ClearTargets();
  }

  // The frame and caption, then the popup's own fields, all under the paint lock.
  void Paint() override {
    QImage* buffer = GetBackBuffer();
    if (buffer == nullptr || GetHandle() == nullptr) return;
    {
      Hold hold(&paintLock_, 1);
      QPainter painter(buffer);
      chrome_.DrawFrame(painter, GetName(), unitLabel_);
      DrawFields(painter);
    }
    TZMLayeredWindow::Paint();
  }
  int WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    return TZMLayeredWindow::WindowProc(hwnd, message, wParam, lParam);
  }
  int CloseQuery() override {
    Hide();
    return -1;
  }
  void KeyPress(char key) override {
    Run([key](Logic& l) { return l.KeyPress(key); });
  }
  void KeyDown(char virtualKey) override {
    Run([virtualKey](Logic& l) { return l.KeyDown(virtualKey); });
  }
  // The caret blinks only while the popup is shown: a hidden one has no timer to wake for.
  void Timer(int timerId) override {
    if (timerId != 1 || GetHandle() == nullptr || !platform::IsWindowVisible(GetHandle())) return;
    chrome_.blink = !chrome_.blink;
    RedrawNow();
  }

  void Apply() {
    Run([](Logic& l) { return l.Apply(); });
  }
  void Cancel() {
    Run([](Logic& l) { return l.Cancel(); });
  }
  void StepUp() {
    Run([](Logic& l) { return l.StepUp(); });
  }
  void StepDown() {
    Run([](Logic& l) { return l.StepDown(); });
  }

  // Live sources (any thread).
  void OnValue(double value) {
    bool changed;
    {
      Hold hold(&paintLock_, 1);
      changed = logic_.LiveValue(value);
    }
    if (changed) Invalidate();
  }
  void OnTable(TZMList<int64_t*>* table) {
    double entry = 0.0;
    if (!TZMEditLink::TableEntry(table, link_.sourceChannel, entry)) return;
    OnValue(entry);
  }

  // A copy of the editing state (any thread).
  Logic State() {
    Hold hold(&paintLock_, 1);
    return logic_;
  }
  TZMSlot1<double>* GetValueSlot() { return &link_.valueSlot; }
  TZMSlot1<TZMList<int64_t*>*>* GetTableSlot() { return &link_.tableSlot; }
  AnsiString GetUnitLabel() const { return unitLabel_; }

 protected:
  using Hold = Zelmar::CriticalSection::Scope;
  static constexpr int kBlinkMs = 500;

  // What the sources hold when the popup opens: a live value, a table slot fed with no table,
  // a table without the entry, or no source at all.
  enum class Source { kLive, kNoTable, kNoEntry, kNone };

  TZMEditPopup(HINSTANCE instance, const char* name, const char* iconFile, TZMLayeredWindow* owner, bool layered,
               const char* background)
      : TZMLayeredWindow(instance, name, iconFile, static_cast<TZMLayeredWindow*>(nullptr), layered),
        chrome_(background, name),
        link_(this) {
    SetBackBuffer(chrome_.NewBackBuffer());
    SetWidth(GetBackBuffer()->width());
    SetHeight(GetBackBuffer()->height());
    // Until an owner shares its procedure, the popup answers its own messages.
    ServeOwnMessages();
    SetOwnerWindow(owner);
  }

  // The popup's fields over the frame (called under the paint lock).
  virtual void DrawFields(QPainter&) {}

  // Places the popup, joins its sources and target, and shows it.
  void Open(int x, int y, const AnsiString& caption, const AnsiString& unitLabel, TZMSlot* dataSource,
            TZMSignal* target, int sourceChannel, int targetChannel) {
    SetPosition(x, y);
    SetName(caption);
    link_.sourceChannel = sourceChannel;
    link_.SetTarget(target, targetChannel);
    if (dataSource != nullptr) link_.ConnectSources(dataSource);
    unitLabel_ = unitLabel;
    Show();
  }

  // The first steps of Show: false when there is no window. The caret goes home and starts to
  // blink, the popup fades in.
  bool BeginShow() {
    if (GetHandle() == nullptr) return false;
    StartTimer(kBlinkMs);
    {
      Hold hold(&paintLock_, 1);
      logic_.caret = logic_.anchor = 0;
    }
    TZMEditChrome::FadeIn(*this);
    return true;
  }

  // The value the popup opens with, from the value slot's source or else the table slot's.
  Source ReadSource(double* value) {
    if (link_.valueSlot.GetConnectedObjectList()->Count() > 0) {
      *value = link_.valueSlot.GetValue();
      return Source::kLive;
    }
    if (link_.tableSlot.GetConnectedObjectList()->Count() == 0) return Source::kNone;
    TZMList<int64_t*>* table = link_.tableSlot.GetValue();
    if (TZMEditLink::TableEntry(table, link_.sourceChannel, *value)) return Source::kLive;
    return table == nullptr ? Source::kNoTable : Source::kNoEntry;
  }

  // The first steps of Hide: the popup fades out and lets go of its sources and targets.
  void EndShow() {
    StopTimer();
    TZMEditChrome::FadeOut(*this);
    link_.DisconnectSources();
    link_.ClearTargets();
  }

  // The chrome's button where the left button comes up; the hover marks are only drawn (a popup
  // shown under a still pointer has none).
  void PressButtons(int x, int y) {
    chrome_.UpdateHover(x, y);
    if (chrome_.hover[TZMEditChrome::kApply]) {
      Apply();
      Hide();
    }
    if (chrome_.hover[TZMEditChrome::kCancel]) Cancel();
    if (chrome_.hover[TZMEditChrome::kUp]) StepUp();
    if (chrome_.hover[TZMEditChrome::kDown]) StepDown();
  }

  // A press at hit (a HitTest answer) in a field of length characters: past the text's start the
  // caret goes to the end, on a character it goes there. Called under the paint lock.
  void PlaceCaret(int hit, int length) {
    if (hit == -1) {
      logic_.caret = length;
    } else if (hit > 0) {
      logic_.caret = logic_.anchor = hit - 1;
    }
  }

  // Runs one edit step on the state under the paint lock, then acts on its outcome.
  template <class Step>
  void Run(Step step) {
    TZMEditOutcome outcome;
    {
      Hold hold(&paintLock_, 1);
      outcome = step(logic_);
    }
    Perform(outcome);
  }

  void Perform(const TZMEditOutcome& outcome) {
    if (outcome.emits) link_.Emit(outcome.value);
    if (outcome.hide) Hide();
    if (outcome.redrawNow) {
      RedrawNow();
    } else if (outcome.invalidate) {
      Invalidate();
    }
  }

  TZMEditChrome chrome_;
  Zelmar::CriticalSection paintLock_;
  Logic logic_;
  AnsiString unitLabel_;
  TZMEditLink link_;
};
