/*
 * Paints the shared frame and fields of the edit popups, fades their windows and ties them to live
 * sources and target signals. UpdateHover stores the flags that DrawFrame reads, so it has to run
 * before the redraw that should show them. DrawField and HitTest both count characters from the
 * end of a right-aligned text, so a hit can serve as a caret position. TZMEditLink picks one of
 * two signal shapes in SetTarget, and Emit follows that choice.
 */
#include "panels/tzmeditchrome.h"

#include <QCursor>
#include <QWidget>
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "panels/tzmdrawing.h"
#include "platform/clock.h"
#include "platform/gui_thread.h"

using namespace platform;

namespace {
std::unique_ptr<QImage> Skin(const char* name, const char* caption) {
  return std::unique_ptr<QImage>(LoadImageFromResource(name, caption));
}
}  // namespace

TZMEditChrome::TZMEditChrome(const char* background, const char* caption)
    : background_(Skin(background, caption)),
      upDown_(Skin("EditUpDown", caption)),
      applyCancel_(Skin("EditApplyCancel", caption)),
      mouseOver_(Skin("EditMouseOver", caption)) {}

TZMEditChrome::~TZMEditChrome() = default;

// The caller owns the image. Without a background the size is 172 by 89. The fill is needed
// because a new QImage starts with undefined pixels.
QImage* TZMEditChrome::NewBackBuffer() const {
  const int width = background_ ? background_->width() : 172;
  const int height = (background_ ? background_->height() : 74) + 15;
  auto* image = new QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  image->fill(Qt::transparent);
  return image;
}

bool TZMEditChrome::UpdateHover(int x, int y) {
  hover[kApply] = apply.Contains(x, y);
  hover[kCancel] = cancel.Contains(x, y);
  hover[kUp] = up.Contains(x, y);
  hover[kDown] = down.Contains(x, y);
  return hover[kApply] || hover[kCancel] || hover[kUp] || hover[kDown];
}

void TZMEditChrome::DrawFrame(QPainter& painter, const AnsiString& caption, const AnsiString& units) const {
  // Source mode overwrites the old pixels; under source-over a fully transparent fill would change
  // nothing and the last frame would show through. Prepare then switches back to source-over for
  // the rest.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(QRect(0, 0, painter.device()->width(), painter.device()->height()), TZMDrawing::Argb(0x00FFFFFF));
  TZMDrawing::Prepare(painter);
  if (background_) painter.drawImage(0, 0, *background_);
  const QColor grey = TZMDrawing::Argb(kGrey);
  TZMDrawing::DrawAt(painter, TZMDrawing::Text(caption), TZMDrawing::Font(kValuePx, true), grey, QPointF(23, 12));
  TZMDrawing::DrawAt(painter, TZMDrawing::Text(units), TZMDrawing::Font(kUnitPx, true), grey, QPointF(150, 12),
                     TZMDrawing::Align::Far);
  // The marks go under the arrows. Their positions are tied to the zones by hand: the apply zone
  // starts at 119, 56 and its mark at 116, 54, so both must be moved together.
  if (mouseOver_) {
    if (hover[kApply]) painter.drawImage(116, 54, *mouseOver_);
    if (hover[kCancel]) painter.drawImage(133, 54, *mouseOver_);
    if (hover[kUp]) painter.drawImage(149, 25, *mouseOver_);
    if (hover[kDown]) painter.drawImage(149, 43, *mouseOver_);
  }
  if (upDown_) painter.drawImage(154, 30, *upDown_);
  if (applyCancel_) painter.drawImage(120, 57, *applyCancel_);
}

void TZMEditChrome::DrawField(QPainter& painter, const AnsiString& text, const QRectF& area, uint32_t colour,
                              bool caretShown, int caret, int anchor, bool blinkOn) {
  const QFont font = TZMDrawing::Font(kValuePx, true);
  const QString shown = TZMDrawing::Text(text);
  TZMDrawing::DrawIn(painter, shown, font, TZMDrawing::Argb(colour), area, TZMDrawing::Align::Far,
                     TZMDrawing::Align::Center);
  if (!caretShown) return;
  const int length = static_cast<int>(shown.size());
  // Caret and anchor may come from a longer text than the one now shown, so they are limited to
  // its length.
  caret = std::clamp(caret, 0, length);
  anchor = std::clamp(anchor, 0, length);
  const int right = static_cast<int>(area.right());
  const int top = static_cast<int>(area.top()) + 2;
  const int bottom = static_cast<int>(area.bottom()) - 4;
  const double w = TZMDrawing::Measure(shown.right(caret), font).width();
  const int x = caret > 0 ? static_cast<int>(right - w) : right;
  if (blinkOn) {
    painter.save();
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    painter.restore();
  }
  // In 12.5, caret 3 and anchor 1 select the 2 and the point: mid(1, 2), drawn rightwards from the
  // caret. With the anchor beyond the caret the run lies to its left, so the box is moved there.
  if (anchor != caret) {
    const int from = std::max(anchor, caret);
    const int count = std::abs(anchor - caret);
    const QRectF run = TZMDrawing::Measure(shown.mid(length - from, count), font);
    QRectF box(x, top, run.width(), bottom - top);
    if (anchor > caret) box.moveLeft(x - box.width());
    painter.fillRect(box, TZMDrawing::Argb(kSelection));
  }
}

int TZMEditChrome::HitTest(const AnsiString& text, const QRectF& area, int x, int y) {
  if (!area.contains(x, y)) return -1;
  const QFont font = TZMDrawing::Font(kValuePx, true);
  const QString shown = TZMDrawing::Text(text);
  // The boxes grow leftwards from a shared right edge, so the first one that holds the point
  // begins with the character under it: a click on the 2 of 12.5 returns 3, the caret position
  // before the 2.
  for (int i = 1; i <= shown.size(); ++i) {
    const QRectF run = TZMDrawing::Measure(shown.right(i), font);
    const QRectF box(area.right() - run.width(), area.top(), run.width(), run.height());
    if (box.contains(x, y)) return i;
  }
  return -1;
}

void TZMEditChrome::FadeIn(TZMLayeredWindow& window) {
  window.SetAlpha(0);
  window.FitToImage();
  window.RedrawNow();
  ShowWindow(window.GetHandle(), SW_SHOWNORMAL);
  window.RedrawNow();
  // Fifteen steps of 16 reach 240; a sixteenth would wrap the 8-bit alpha to 0, so 255 is set
  // after the loop. The sleeps hold the calling thread for about 150 ms.
  for (int i = 0; i < 15; ++i) {
    window.SetAlpha(static_cast<uint8_t>(window.GetAlpha() + 16));
    window.RedrawNow();
    SleepMs(10);
  }
  window.SetAlpha(255);
  window.RedrawNow();
}

void TZMEditChrome::FadeOut(TZMLayeredWindow& window) {
  // A hidden window is left alone, as the steps below would show it again just to fade it.
  if (!IsWindowVisible(window.GetHandle())) return;
  window.SetAlpha(255);
  window.RedrawNow();
  ShowWindow(window.GetHandle(), SW_SHOWNORMAL);
  window.RedrawNow();
  for (int i = 0; i < 15; ++i) {
    window.SetAlpha(static_cast<uint8_t>(window.GetAlpha() - 16));
    window.RedrawNow();
    SleepMs(10);
  }
  window.SetAlpha(0);
  window.RedrawNow();
  window.SetAlpha(255);
  ShowWindow(window.GetHandle(), SW_HIDE);
}

void TZMEditChrome::SetHandCursor(HWND window, bool hand) {
  if (QWidget* widget = WindowWidget(window)) widget->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TZMEditLink::ConnectSources(TZMSlot* dataSource) {
  if (dataSource == nullptr) return;
  std::vector<TZMObject*> sources;
  TZMSet<TZMObject*>* connected = dataSource->GetConnectedObjectList();
  for (int i = 0, n = connected->Count(); i < n; ++i) sources.push_back(connected->Get(i));
  for (TZMObject* source : sources) {
    if (source == nullptr) continue;
    if (source->CanConnectToObject(&valueSlot)) {
      source->ConnectToObject(&valueSlot);
    } else {
      source->ConnectToObject(&tableSlot);
    }
  }
}

void TZMEditLink::DisconnectSources() {
  for (TZMSlot* slot : {static_cast<TZMSlot*>(&valueSlot), static_cast<TZMSlot*>(&tableSlot)}) {
    // Copied first, so that disconnecting cannot upset the walk through the slot's own list.
    std::vector<TZMObject*> sources;
    TZMSet<TZMObject*>* connected = slot->GetConnectedObjectList();
    for (int i = 0, n = connected->Count(); i < n; ++i) sources.push_back(connected->Get(i));
    for (TZMObject* source : sources) slot->DisconnectObject(source);
  }
}

void TZMEditLink::SetTarget(TZMSignal* target, int channel) {
  targetChannel = channel;
  oneValue = nullptr;
  channelSignal = nullptr;
  // A null target, or one of the wrong type, leaves both pointers null, and Emit then does
  // nothing.
  if (channel == -1) {
    oneValue = dynamic_cast<TZMSignal1<double>*>(target);
  } else {
    channelSignal = dynamic_cast<TZMSignal2<int, double>*>(target);
  }
}

void TZMEditLink::ClearTargets() {
  oneValue = nullptr;
  channelSignal = nullptr;
}

void TZMEditLink::Emit(double value) {
  if (targetChannel == -1) {
    if (oneValue != nullptr) oneValue->Emit(value);
  } else if (channelSignal != nullptr) {
    channelSignal->Emit(targetChannel, value);
  }
}

bool TZMEditLink::TableEntry(Table* table, int channel, double& value) {
  if (table == nullptr) return false;
  TZMRWSync::ReadScope held(table);  // the device thread writes the cells under it
  if (channel < 0 || channel >= table->Count()) return false;
  int64_t* entry = table->Get(channel);
  if (entry == nullptr) return false;
  // The cell holds the bits of a double, not an integer to convert: 0x3FF0000000000000 reads as
  // 1.0. The copy is made while the lock is still held.
  value = std::bit_cast<double>(*entry);
  return true;
}
