#pragma once
// A device panel as a driver derives it (its own white background under the base's chrome), and a
// wait that serves GUI events, for the panel tests on a screen and off it.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <functional>

#include "panels/tzmabstractlayereddeviceform.h"
#include "panels/tzmconfig.h"
#include "panels/tzmconfigrange.h"
#include "platform/gui_thread.h"

class TestPanel : public TZMAbstractLayeredDeviceForm {
 public:
  explicit TestPanel(const char* name = "Oven", bool layered = true)
      : TZMAbstractLayeredDeviceForm(nullptr, name, "", nullptr, layered) {
    SetWidth(213);
    SetHeight(270);
    SetStatusBarTop(227.9);
  }
  // A program "Hold" that keeps channel 0 between 10 and 20 for `timeoutMs`.
  void AddHoldProgram(int timeoutMs) {
    auto* config = new TZMConfig;
    config->Name = "Hold";
    config->Timeout = timeoutMs;
    auto* range = new TZMConfigRange;
    range->ID = 0;
    range->MIN = 10;
    range->MAX = 20;
    range->Checked = true;
    config->Ranges.Add(range);
    Programs().GetConfigList()->Add(config);
  }
  void Paint() override {
    if (QImage* buffer = GetBackBuffer()) buffer->fill(0xFFFFFFFF);
    TZMAbstractLayeredDeviceForm::Paint();
  }
};

// Serves GUI events until the condition holds (a generous real-time limit).
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
  platform::EnsureGuiThread();  // the test's application is adopted on this thread
  return platform::WaitServingEvents(condition, std::chrono::milliseconds(timeoutMs));
}
