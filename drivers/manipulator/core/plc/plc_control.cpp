#include "drivers/manipulator/core/plc/plc_control.h"

#include <mutex>

namespace {

std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

PLCControl::Factory& TheFactory() {
  static PLCControl::Factory factory;
  return factory;
}

}  // namespace

std::unique_ptr<PLCControl> PLCControl::Create(const std::string& controlClass) {
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    factory = TheFactory();
  }
  return factory ? factory(controlClass) : nullptr;
}

PLCControl::Factory PLCControl::SetFactory(Factory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  Factory previous = std::move(TheFactory());
  TheFactory() = std::move(factory);
  return previous;
}
