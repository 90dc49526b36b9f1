// xscreen: the X-screen driver for test scripts (Python tests call it as a program).
//   xscreen list                         mapped windows with a title: id x y width height title
//   xscreen wait TITLE [SECONDS]         waits for a window whose title contains TITLE
//   xscreen gone TITLE [SECONDS]         waits until no such window is mapped
//   xscreen keys TITLE KEY...            focuses it and presses keys ("Return", "ctrl+s", "a")
//   xscreen type TITLE TEXT              focuses it and types printable ASCII
//   xscreen click TITLE X Y              left click inside it
//   xscreen shot FILE.png [TITLE]        the screen (or that window's rectangle) as PNG, and
//                                        prints "share=<part off the background> colours=<n>"
//   xscreen facts FILE.png               the same two figures of a picture file (no X server)
// Exit status: 0 done, 1 not found in time, 2 wrong use or no X server.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "x_screen.h"

namespace {

std::chrono::milliseconds Seconds(int argc, char** argv, int index) {
  double s = index < argc ? std::atof(argv[index]) : 60.0;
  return std::chrono::milliseconds(long(s * 1000));
}

void PrintFacts(const QImage& image) {
  const auto facts = xscreen::Facts(image);
  std::printf("share=%.4f colours=%d\n", facts.shareOffBackground, facts.colours);
}

int Usage() {
  std::fputs("usage: xscreen list | wait TITLE [SECONDS] | gone TITLE [SECONDS] | keys TITLE KEY... |\n"
             "       type TITLE TEXT | click TITLE X Y | shot FILE.png [TITLE] | facts FILE.png\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string verb = argv[1];
  if (verb == "facts") {
    if (argc != 3) return Usage();
    QImage image;
    if (!image.load(QString::fromLocal8Bit(argv[2]))) {
      std::fprintf(stderr, "xscreen: cannot read the picture %s\n", argv[2]);
      return 2;
    }
    PrintFacts(image);
    return 0;
  }
  try {
    xscreen::Screen screen;
    if (verb == "list") {
      for (const auto& w : screen.Windows())
        std::printf("0x%lx %d %d %d %d %s\n", w.id, w.x, w.y, w.width, w.height, w.title.c_str());
      return 0;
    }
    if (argc < 3) return Usage();
    std::string title = argv[2];
    if (verb == "gone") return screen.WaitGone(title, Seconds(argc, argv, 3)) ? 0 : 1;
    if (verb == "shot") {
      std::optional<xscreen::Window> window;
      if (argc > 3 && !(window = screen.Find(argv[3]))) {
        std::fprintf(stderr, "xscreen: no window titled '%s'\n", argv[3]);
        return 1;
      }
      QImage image = screen.Grab(window);
      if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "xscreen: cannot write %s\n", argv[2]);
        return 2;
      }
      PrintFacts(image);
      return 0;
    }
    auto window = screen.WaitFor(title, verb == "wait" ? Seconds(argc, argv, 3) : std::chrono::seconds(60));
    if (!window) {
      std::fprintf(stderr, "xscreen: no window titled '%s' appeared\n", title.c_str());
      return 1;
    }
    if (verb == "wait") {
      std::printf("0x%lx %s\n", window->id, window->title.c_str());
    } else if (verb == "keys") {
      screen.Keys(*window, std::vector<std::string>(argv + 3, argv + argc));
    } else if (verb == "type" && argc == 4) {
      screen.Type(*window, argv[3]);
    } else if (verb == "click" && argc == 5) {
      screen.Click(*window, std::atoi(argv[3]), std::atoi(argv[4]));
    } else {
      return Usage();
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xscreen: %s\n", e.what());
    return 2;
  }
}
