// The X-screen driver itself, on a real X server: a window is found by its title, typed keys and
// a click reach it, and the pixels read back show what it painted.
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "x_screen.h"

namespace {

// The window under test lives in this same thread, so its events must be served between tries; the
// driver's own waits only sleep.
template <typename Predicate>
bool ServeUntil(Predicate done, int seconds = 30) {
  QDeadlineTimer deadline(seconds * 1000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

TEST(XScreen, FindsTypesClicksAndReadsBack) {
  QWidget window;
  window.setWindowTitle("xscreen probe");
  auto* edit = new QLineEdit(&window);
  auto* button = new QPushButton("Press", &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(edit);
  layout->addWidget(button);
  window.setStyleSheet("background: rgb(200, 30, 30);");
  bool clicked = false;
  QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
  window.resize(300, 120);
  window.show();

  xscreen::Screen screen;
  std::optional<xscreen::Window> found;
  ASSERT_TRUE(ServeUntil([&] { return (found = screen.Find("xscreen probe")).has_value(); }));
  // Keys with an empty list just focuses the window; the comma makes that try count as false, so
  // it repeats until Qt reports the window active.
  ASSERT_TRUE(ServeUntil([&] { return window.isActiveWindow() || (screen.Keys(*found, {}), false); }));

  // X focus picks the window, Qt focus the widget inside it that receives the keys.
  edit->setFocus();
  screen.Type(*found, "Park=1");
  // "a" is on its key's first level, so the capital comes only from the named modifier.
  screen.Keys(*found, {"shift+a"});
  ASSERT_TRUE(ServeUntil([&] { return edit->text() == "Park=1A"; })) << edit->text().toStdString();

  // Click takes coordinates inside the window, not inside the button.
  QPoint centre = button->mapTo(&window, button->rect().center());
  screen.Click(*found, centre.x(), centre.y());
  ASSERT_TRUE(ServeUntil([&] { return clicked; }));

  QImage picture;
  // Painting may lag behind, so a new picture is taken on each try.
  ASSERT_TRUE(ServeUntil([&] {
    picture = screen.Grab(found);
    return !picture.isNull() && picture.pixelColor(2, picture.height() / 2) == QColor(200, 30, 30);
  })) << "the window's background never showed on the screen";
  EXPECT_GT(xscreen::Facts(picture).colours, 2);

  window.hide();
  // The zero limit makes WaitGone look once without sleeping; after that the event loop is served
  // between looks.
  EXPECT_TRUE(screen.WaitGone("xscreen probe", std::chrono::seconds(0)) ||
              ServeUntil([&] { return !screen.Find("xscreen probe"); }));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
