// A device panel on a real X screen, clicked through the X server as a person does: the program
// button starts a program and a second click on the same spot, with the pointer left where it
// was, stops it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <optional>

#include "panels/tzmabstractlayereddeviceform.h"
#include "panels/tzmconfig.h"
#include "panels/tzmconfigrange.h"
#include "panels/tzmlayeredapplication.h"
#include "tests/device_panel/test_panel.h"
#include "x_screen.h"

namespace {

TEST(PanelOnScreen, ProgramButtonStopsWithOneClickOnTheSpotThatStartedIt) {
  TZMLayeredApplication app;
  TestPanel panel;
  app.AddWindow(&panel);
  panel.AddHoldProgram(600000);
  panel.Programs().SetActiveConfig(0);
  panel.SetPosition(100, 100);
  panel.Show();
  panel.ReceiveStatus(0);  // the device answers: programs may run

  xscreen::Screen screen;
  std::optional<xscreen::Window> window;
  ASSERT_TRUE(WaitFor([&] { return (window = screen.Find("Oven")).has_value(); }, 30000));
  const QRectF button = panel.GetStartStopArea();
  const int x = static_cast<int>(button.center().x()), y = static_cast<int>(button.center().y());
  screen.Click(*window, x, y);
  ASSERT_TRUE(WaitFor([&] { return panel.Programs().IsRunning(); }, 30000)) << "the first click starts the program";
  // The pointer stays where it is: no motion tells the panel anything before this click.
  screen.Click(*window, x, y);
  EXPECT_TRUE(WaitFor([&] { return !panel.Programs().IsRunning(); }, 30000)) << "one click stops it";
  app.RemoveWindow(&panel);
}

}  // namespace
