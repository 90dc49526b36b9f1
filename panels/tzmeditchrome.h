#pragma once
// What the value and time editors share on screen: the four skins with their hover marks, the
// fades, the caret and selection of a field, hit-testing a field's characters, and the live
// sources and target signals.
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <atomic>
#include <memory>

#include "framework/tzmlist.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "panels/tzmlayeredwindow.h"

struct TZMEditZone {
  int x, y, width, height;
  bool Contains(int px, int py) const { return x <= px && px < x + width && y <= py && py < y + height; }
};

class TZMEditChrome {
 public:
  enum Hover { kApply, kCancel, kUp, kDown };
  static constexpr double kValuePx = 11.34;
  static constexpr double kUnitPx = 9.45;
  static constexpr uint32_t kGrey = 0xFF505050;
  static constexpr uint32_t kOrange = 0xFFEC8700;
  static constexpr uint32_t kGreen = 0xFF004A00;
  static constexpr uint32_t kSelection = 0x800053DA;

  TZMEditChrome(const char* background, const char* caption);
  ~TZMEditChrome();

  // The editor's back buffer: the background's width and 15 pixels more than its height.
  QImage* NewBackBuffer() const;
  // Hover flags from a pointer position; true when any is set.
  bool UpdateHover(int x, int y);
  // Clears the buffer, draws background, caption, unit label, hover marks and the arrows.
  void DrawFrame(QPainter& painter, const AnsiString& caption, const AnsiString& units) const;
  // The field's text far-aligned in area, its caret (blink on) and selection.
  static void DrawField(QPainter& painter, const AnsiString& text, const QRectF& area, uint32_t colour, bool caretShown,
                        int caret, int anchor, bool blink);
  // The number of trailing characters whose box (right edge on the area's right edge) holds the
  // point; -1 outside the area or when none does.
  static int HitTest(const AnsiString& text, const QRectF& area, int x, int y);

  static void FadeIn(TZMLayeredWindow& window);
  static void FadeOut(TZMLayeredWindow& window);
  // The hand over a zone, else the arrow.
  static void SetHandCursor(HWND window, bool hand);

  TZMEditZone apply{119, 56, 12, 12};
  TZMEditZone cancel{137, 56, 12, 12};
  TZMEditZone up{153, 27, 11, 10};
  TZMEditZone down{153, 47, 10, 10};
  bool hover[4] = {false, false, false, false};
  bool blink = false;

 private:
  std::unique_ptr<QImage> background_;
  std::unique_ptr<QImage> upDown_;
  std::unique_ptr<QImage> applyCancel_;
  std::unique_ptr<QImage> mouseOver_;
};

// The live sources (a value slot and a table slot) and the target signals of an editor.
class TZMEditLink {
 public:
  using Table = TZMList<int64_t*>;

  template <class Form>
  TZMEditLink(Form* form) {
    valueSlot.SetName("DoubleSlot");
    tableSlot.SetName("DoubleTableSlot");
    valueSlot.SetCallback(&Form::OnValue, form);
    tableSlot.SetCallback(&Form::OnTable, form);
  }

  // Every object connected to dataSource is joined to the value slot, or else the table slot.
  void ConnectSources(TZMSlot* dataSource);
  void DisconnectSources();
  void SetTarget(TZMSignal* target, int targetChannel);
  void ClearTargets();
  void Emit(double value);
  // The value of entry channel of a table (false when there is none).
  static bool TableEntry(Table* table, int channel, double& value);

  TZMSlot1<double> valueSlot;
  TZMSlot1<Table*> tableSlot;
  TZMSignal1<double>* oneValue = nullptr;
  TZMSignal2<int, double>* channelSignal = nullptr;
  std::atomic<int> sourceChannel{-1};  // read by live callbacks on other threads
  int targetChannel = -1;
};
