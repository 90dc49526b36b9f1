/*
 * Draws and measures single lines of text for the skinned windows. Text is measured against one
 * fixed 96 dpi device, and callers place carets and boxes by those widths. DrawAt turns an anchor
 * point into a box and hands it to DrawIn, which does the painting. DrawIn leaves the painter's
 * font and pen as it found them.
 */
#include "panels/tzmdrawing.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace TZMDrawing {

namespace {
// Back buffers and measurements share one resolution, so pixel sizes stay exact.
constexpr int kDotsPerMeter = 3780;  // 96 dpi

const QImage& MeasureDevice() {
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    return image;
  }();
  return device;
}

// DrawAt uses this for heights too: for a size of 40, Near gives 0, Center -20 and Far -40.
double HorizontalOffset(Align align, double width) {
  switch (align) {
    case Align::Near: return 0.0;
    case Align::Center: return -width / 2.0;
    case Align::Far: return -width;
  }
  return 0.0;
}
}  // namespace

// A size of 11.34 pixels becomes 8.505 points. Zero or negative sizes become 1 point, since Qt
// refuses point sizes that are not positive.
QFont Font(double pixelSize, bool bold, const char* family) {
  QFont font;
  font.setFamilies({QString::fromUtf8(family), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
  font.setStyleHint(QFont::SansSerif);
  // Points at 96 dpi keep fractional pixel sizes.
  font.setPointSizeF(pixelSize > 0 ? pixelSize * 72.0 / 96.0 : 1.0);
  font.setBold(bold);
  return font;
}

QString Text(const AnsiString& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void Prepare(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Alpha is the top byte but QColor's last argument: 0x800053DA gives red 0, green 83, blue 218 and
// alpha 128.
QColor Argb(uint32_t argb) {
  return QColor(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                static_cast<int>(argb & 0xFF), static_cast<int>(argb >> 24));
}

QRectF Measure(const QString& text, const QFont& font) {
  if (text.isEmpty()) return QRectF();
  QFontMetricsF metrics(font, const_cast<QImage*>(&MeasureDevice()));
  // The width is the advance and the height the font's line height, not the inked area.
  return QRectF(0, 0, metrics.horizontalAdvance(text), metrics.height());
}

void DrawAt(QPainter& painter, const QString& text, const QFont& font, QColor colour, QPointF point,
            Align horizontal, Align vertical) {
  if (text.isEmpty()) return;
  const QRectF box = Measure(text, font);
  const QPointF topLeft(point.x() + HorizontalOffset(horizontal, box.width()),
                        point.y() + HorizontalOffset(vertical, box.height()));
  // The alignment is already worked into topLeft, so the box is filled from its near corner.
  DrawIn(painter, text, font, colour, QRectF(topLeft, box.size()), Align::Near, Align::Near);
}

void DrawIn(QPainter& painter, const QString& text, const QFont& font, QColor colour, const QRectF& box,
            Align horizontal, Align vertical, bool middleEllipsis) {
  if (text.isEmpty()) return;
  QString shown = text;
  if (middleEllipsis) {
    QFontMetricsF metrics(font, const_cast<QImage*>(&MeasureDevice()));
    shown = metrics.elidedText(text, Qt::ElideMiddle, box.width());
  }
  // Without TextDontClip a text wider than its box would be cut off.
  int flags = Qt::TextSingleLine | Qt::TextDontClip;
  flags |= horizontal == Align::Near ? Qt::AlignLeft : horizontal == Align::Center ? Qt::AlignHCenter : Qt::AlignRight;
  flags |= vertical == Align::Near ? Qt::AlignTop : vertical == Align::Center ? Qt::AlignVCenter : Qt::AlignBottom;
  painter.save();
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(box, flags, shown);
  painter.restore();
}

}  // namespace TZMDrawing
