/*
 * Tries one column at the summed panel heights, then adds columns, counting every row as high as
 * the tallest panel.
 */
#include "drivers/manipulator/ui/panel_layout.h"

#include <algorithm>

PanelLayout::Result PanelLayout::Arrange(const std::vector<Size>& panels, int windowWidth, int barHeight,
                                         int screenHeight) {
  int total = 0, width = 0, tallest = 0;
  for (const Size& p : panels) {
    total += p.height;
    width = p.width;
    tallest = std::max(tallest, p.height);
  }
  if (width == 0) width = windowWidth;
  total += barHeight;
  Result r;
  int extra = 0;
  const int count = static_cast<int>(panels.size());
  // Five panels of 300 by 200 under a 40 bar need 1040; on a 700 screen two columns make three
  // rows, giving 603 by 640.
  while (total > screenHeight && r.columns < count) {
    ++r.columns;
    const int rows = (count + r.columns - 1) / r.columns;
    total = tallest * rows + barHeight;
    extra = 3;
  }
  r.clientHeight = total;
  r.clientWidth = width * r.columns + extra;
  return r;
}
