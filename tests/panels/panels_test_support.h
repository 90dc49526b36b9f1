#pragma once
// Helpers shared by the layered-window tests.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <string>

#include "platform/clock.h"

// Fades run their sleeps on a fake clock, so tests take no wall-clock time for them.
struct FastFades {
  platform::FakeClock clock;
  platform::ScopedClock scope{clock};
};

// Saves a presented frame as PNG under the build tree (named with the Qt platform, so offscreen
// and X11 runs keep their own) and returns its path.
inline std::string SaveFrame(const QImage& frame, const std::string& name) {
  const QString dir = QStringLiteral(ORVEX_BINARY_DIR "/tests/panels_pictures");
  QDir().mkpath(dir);
  const QString path =
      dir + "/" + QString::fromStdString(name) + "_" + QGuiApplication::platformName() + ".png";
  frame.save(path, "PNG");
  return path.toStdString();
}

inline int AlphaAt(const QImage& frame, int x, int y) { return qAlpha(frame.pixel(x, y)); }
