#pragma once
// Drawing on back buffers with the rules the skinned windows rely on: pixel-sized fonts with a
// sans fallback for Verdana, text anchored at a point or laid into a box with near, centre or
// far alignment, no wrapping, and an optional ellipsis in the middle of a text too long for it.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include "platform/win_types.h"

namespace TZMDrawing {

enum class Align { Near, Center, Far };

// "Verdana" (or the system sans font where it is missing) at a fractional pixel size.
QFont Font(double pixelSize, bool bold, const char* family = "Verdana");
// Texts are 8-bit UTF-8 strings.
QString Text(const AnsiString& text);
// A painter on a back buffer, antialiased, source-over.
void Prepare(QPainter& painter);
// Colours as 0xAARRGGBB.
QColor Argb(uint32_t argb);

// The box the text takes, with its top-left at (0, 0).
QRectF Measure(const QString& text, const QFont& font);
// Text anchored at a point: horizontal alignment around x, line alignment around y.
void DrawAt(QPainter& painter, const QString& text, const QFont& font, QColor colour, QPointF point,
            Align horizontal = Align::Near, Align vertical = Align::Near);
// Text in a box on one line; middleEllipsis shortens a text that does not fit.
void DrawIn(QPainter& painter, const QString& text, const QFont& font, QColor colour, const QRectF& box,
            Align horizontal, Align vertical, bool middleEllipsis = false);

}  // namespace TZMDrawing
