#include "drivers/manipulator/ui/secondary_windows.h"

#include <mutex>

namespace {
struct Factories {
  std::mutex mutex;
  SecondaryWindows::SetupFactory setup;
  SecondaryWindows::CalibrationFactory calibration;
};
// Made on first use: a window module may install its factory from a static constructor.
Factories& TheFactories() {
  static Factories factories;
  return factories;
}
}  // namespace

void SecondaryWindows::SetSetupFactory(SetupFactory factory) {
  Factories& f = TheFactories();
  std::lock_guard<std::mutex> hold(f.mutex);
  f.setup = std::move(factory);
}

void SecondaryWindows::SetCalibrationFactory(CalibrationFactory factory) {
  Factories& f = TheFactories();
  std::lock_guard<std::mutex> hold(f.mutex);
  f.calibration = std::move(factory);
}

bool SecondaryWindows::HasSetupFactory() {
  Factories& f = TheFactories();
  std::lock_guard<std::mutex> hold(f.mutex);
  return static_cast<bool>(f.setup);
}

bool SecondaryWindows::HasCalibrationFactory() {
  Factories& f = TheFactories();
  std::lock_guard<std::mutex> hold(f.mutex);
  return static_cast<bool>(f.calibration);
}

std::unique_ptr<ManipulatorSetupWindow> SecondaryWindows::MakeSetup(QWidget* owner) {
  SetupFactory factory;
  {
    Factories& f = TheFactories();
    std::lock_guard<std::mutex> hold(f.mutex);
    factory = f.setup;
  }
  return factory ? factory(owner) : nullptr;
}

std::unique_ptr<ManipulatorCalibrationWindow> SecondaryWindows::MakeCalibration(QWidget* owner) {
  CalibrationFactory factory;
  {
    Factories& f = TheFactories();
    std::lock_guard<std::mutex> hold(f.mutex);
    factory = f.calibration;
  }
  return factory ? factory(owner) : nullptr;
}
