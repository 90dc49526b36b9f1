/*
 * Makes PLC controls by class name, from an installed factory if there is one, else from a library
 * loaded at run time. The factory is one per process and guarded by a mutex; the library's create
 * function is looked up once and remembered.
 */
#include "drivers/manipulator/core/plc/plc_control.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "drivers/manipulator/core/kernel/module_path.h"
#include "platform/dynamic_library.h"

namespace {

std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

PLCControl::Factory& TheFactory() {
  static PLCControl::Factory factory;
  return factory;
}

// The controls library, loaded once on first need and kept; null when it is not installed.
PLCControl::CreateFunction LibraryCreate() {
  // The initializer runs once even with concurrent callers, and a null result is kept as well: a
  // failed load is not tried again.
  static PLCControl::CreateFunction create = [] {
    // Static because the returned function pointer points into the loaded library.
    static platform::DynamicLibrary library;
    const std::string path = RunTimeLibraryPath(PLCControl::kLibraryFile);
    PLCControl::CreateFunction f = nullptr;
    if (library.Load(path)) f = library.Function<PLCControl::CreateFunction>(PLCControl::kCreateFunction);
    // Its controls are objects of ours: a library built for another platform interface is not called.
    if (const std::string mismatch = f ? platform::AbiMismatch(library.Handle(), path) : ""; !mismatch.empty()) {
      std::fprintf(stderr, "Manipulator: no PLC controls: %s\n", mismatch.c_str());
      return PLCControl::CreateFunction{nullptr};
    }
    if (f == nullptr) std::fprintf(stderr, "Manipulator: no PLC controls: %s\n", library.Error().c_str());
    return f;
  }();
  return create;
}

}  // namespace

std::unique_ptr<PLCControl> PLCControl::Create(const std::string& controlClass) {
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    // Copied under the lock and called outside it, so a slow factory holds up nobody, and one that
    // calls SetFactory does not deadlock.
    factory = TheFactory();
  }
  // An installed factory has the last word: its null does not fall through to the library.
  if (factory) return factory(controlClass);
  CreateFunction create = LibraryCreate();
  return std::unique_ptr<PLCControl>(create != nullptr ? create(controlClass.c_str()) : nullptr);
}

PLCControl::Factory PLCControl::SetFactory(Factory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  Factory previous = std::move(TheFactory());
  TheFactory() = std::move(factory);
  return previous;
}
