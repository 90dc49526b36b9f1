#pragma once
// How the main window sizes itself around its move panels: one column while the panels fit the
// screen's height, else as many columns as it takes (never more than there are panels).
#include <vector>

class PanelLayout {
 public:
  struct Size {
    int width = 0;
    int height = 0;
  };
  struct Result {
    int columns = 1;
    int clientWidth = 0;
    int clientHeight = 0;
  };

  // panels: every panel's size in list order; the column width is the last panel's width (the
  // window's width when that is 0). barHeight: the tool bar above the panels.
  static Result Arrange(const std::vector<Size>& panels, int windowWidth, int barHeight, int screenHeight);
};
