// How much of a picture is not plain background. Shared by the X-screen driver and the tests that
// take pictures of their windows; Qt alone, no X server.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include <QColor>
#include <QImage>

namespace xscreen {

// The share of pixels that differ from the most common colour, and the number of distinct colours.
struct PictureFacts {
  double shareOffBackground = 0;
  int colours = 0;
};

inline PictureFacts Facts(const QImage& image) {
  PictureFacts facts;
  if (image.isNull()) return facts;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  std::unordered_map<uint32_t, long> counts;
  for (int row = 0; row < rgb.height(); ++row) {
    const auto* line = reinterpret_cast<const uint32_t*>(rgb.constScanLine(row));
    for (int col = 0; col < rgb.width(); ++col) ++counts[line[col] & 0xffffff];
  }
  long most = 0;
  for (const auto& [colour, count] : counts) most = std::max(most, count);
  const long total = long(rgb.width()) * rgb.height();
  facts.colours = int(counts.size());
  facts.shareOffBackground = double(total - most) / double(total);
  return facts;
}

// How many pixels are plainly red: a message box's error mark, once it is drawn.
inline int RedPixels(const QImage& image) {
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++red;
    }
  return red;
}

}  // namespace xscreen
