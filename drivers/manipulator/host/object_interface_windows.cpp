/*
 * Keeps one factory for each kind of window behind a shared mutex; the setters store them, and
 * both makers go through Make, which picks one by member pointer.
 */
#include "drivers/manipulator/host/object_interface_windows.h"

#include <mutex>

namespace {
struct Factories {
  std::mutex mutex;
  ObjectInterfaceWindows::Factory setup;
  ObjectInterfaceWindows::Factory calibration;
};
// Made on first use: the window module installs its factories from a static constructor.
Factories& TheFactories() {
  static Factories factories;
  return factories;
}

std::unique_ptr<ObjectInterfaceWindow> Make(ObjectInterfaceWindows::Factory Factories::*which, Manipulator* m,
                                            Observer* o) {
  // Copied under the lock but called after its release: a factory that came back to a setter or
  // maker here would otherwise deadlock, as the mutex is not recursive.
  ObjectInterfaceWindows::Factory factory;
  {
    Factories& f = TheFactories();
    std::lock_guard<std::mutex> hold(f.mutex);
    factory = f.*which;
  }
  // Calling an empty std::function would throw, so an unset factory gives null.
  return factory ? factory(m, o) : nullptr;
}
}  // namespace

void ObjectInterfaceWindows::SetSetupFactory(Factory factory) {
  Factories& f = TheFactories();
  std::lock_guard<std::mutex> hold(f.mutex);
  f.setup = std::move(factory);
}

void ObjectInterfaceWindows::SetCalibrationFactory(Factory factory) {
  Factories& f = TheFactories();
  std::lock_guard<std::mutex> hold(f.mutex);
  f.calibration = std::move(factory);
}

std::unique_ptr<ObjectInterfaceWindow> ObjectInterfaceWindows::MakeSetup(Manipulator* m, Observer* o) {
  return Make(&Factories::setup, m, o);
}

std::unique_ptr<ObjectInterfaceWindow> ObjectInterfaceWindows::MakeCalibration(Manipulator* m, Observer* o) {
  return Make(&Factories::calibration, m, o);
}
