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

// A copy taken under the lock: a factory runs without it, so it may install another.
template <typename Factory>
Factory CopyOf(Factory Factories::*slot) {
  Factories& f = TheFactories();
  std::lock_guard<std::mutex> hold(f.mutex);
  return f.*slot;
}

template <typename Factory>
void Install(Factory Factories::*slot, Factory factory) {
  Factories& f = TheFactories();
  std::lock_guard<std::mutex> hold(f.mutex);
  f.*slot = std::move(factory);
}
}  // namespace

void SecondaryWindows::SetSetupFactory(SetupFactory factory) { Install(&Factories::setup, std::move(factory)); }

void SecondaryWindows::SetCalibrationFactory(CalibrationFactory factory) {
  Install(&Factories::calibration, std::move(factory));
}

bool SecondaryWindows::HasSetupFactory() { return static_cast<bool>(CopyOf(&Factories::setup)); }

bool SecondaryWindows::HasCalibrationFactory() { return static_cast<bool>(CopyOf(&Factories::calibration)); }

std::unique_ptr<ManipulatorSetupWindow> SecondaryWindows::MakeSetup(QWidget* owner) {
  const SetupFactory factory = CopyOf(&Factories::setup);
  return factory ? factory(owner) : nullptr;
}

std::unique_ptr<ManipulatorCalibrationWindow> SecondaryWindows::MakeCalibration(QWidget* owner) {
  const CalibrationFactory factory = CopyOf(&Factories::calibration);
  return factory ? factory(owner) : nullptr;
}
