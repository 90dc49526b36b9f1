/*
 * Runs all tests inside one QApplication that outlives closed windows, then calls ShutdownGui
 * while app exists.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/gui_thread.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  platform::ShutdownGui();
  return result;
}
