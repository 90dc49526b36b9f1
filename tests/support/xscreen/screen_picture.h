// A window's picture as the user sees it: under Qt's X11 platform the X server's pixels where the
// window lies on the screen (what Xvfb shows, other windows over it included), under the offscreen
// platform (no window system) the window's own drawing. Taken once the window shows something,
// and kept in build/screenshots for a person to look at.
#pragma once

#include <chrono>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include "picture_facts.h"

namespace screen_picture {

// Enough to tell a drawn window from an empty or black one: text and frames give dozens of colours.
inline bool ShowsSomething(const xscreen::PictureFacts& facts) {
  return facts.colours >= 16 && facts.shareOffBackground >= 0.02;
}

inline QImage Grab(QWidget* window) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return window->grab().toImage();
  QScreen* screen = window->screen();
  if (screen == nullptr) return {};
  const QPoint at = window->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
  return screen->grabWindow(0, at.x(), at.y(), window->width(), window->height()).toImage();
}

// The window's picture once it shows something, waiting (serving GUI events) up to `limit` for it
// to be mapped and drawn; the last picture taken when it never does.
inline QImage Of(QWidget* window, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  QDeadlineTimer deadline(limit);
  QImage picture;
  for (;;) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    picture = Grab(window);
    if (ShowsSomething(xscreen::Facts(picture)) || deadline.hasExpired()) return picture;
  }
}

// Saves the picture as build/screenshots/<name>_<platform>.png; false when it cannot be written.
inline bool Keep(const QImage& picture, const char* name) {
  const QString folder = QStringLiteral(ORVEX_BINARY_DIR "/screenshots");
  QDir().mkpath(folder);
  return !picture.isNull() &&
         picture.save(folder + "/" + name + "_" + QGuiApplication::platformName() + ".png");
}

// Takes the window's picture, keeps it, and fails the test when it shows nothing.
inline void Expect(QWidget* window, const char* name) {
  const QImage picture = Of(window);
  const xscreen::PictureFacts facts = xscreen::Facts(picture);
  EXPECT_TRUE(ShowsSomething(facts)) << name << ": " << facts.colours << " colours, "
                                     << facts.shareOffBackground << " of it off the background";
  EXPECT_TRUE(Keep(picture, name)) << name;
}

}  // namespace screen_picture
