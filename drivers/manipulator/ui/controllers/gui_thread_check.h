#pragma once
// Whether the calling thread is the one that runs the Qt application, the only one that may make
// or delete a window (the application may not have been adopted by the platform layer yet).
#include <QCoreApplication>
#include <QThread>

inline bool OnQtGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}
