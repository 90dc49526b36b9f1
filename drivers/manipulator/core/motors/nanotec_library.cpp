#include "drivers/manipulator/core/motors/nanotec_library.h"

#include <cstdio>

#include "drivers/manipulator/core/kernel/module_path.h"
#include "platform/dialog_service.h"

NanotecLibrary& NanotecLibrary::Instance() {
  static NanotecLibrary* library = new NanotecLibrary;  // never unloaded
  return *library;
}

const NanotecFunctions* NanotecLibrary::Functions() {
  NanotecLibrary& library = Instance();
  static std::once_flag once;
  std::call_once(once, [&library] {
    const std::string path = RunTimeLibraryPath(kFileName);
    if (library.Bound() == nullptr && !library.Load(path)) {
      const std::string error = library.Error();
      std::fprintf(stderr, "Manipulator: %s\n", error.c_str());
      // A library refused for its platform interface is named with the reason; others by path.
      const bool refusal = error.rfind("Error loading: ", 0) == 0;
      platform::MessageBox(nullptr, refusal ? error : "Error loading: " + path, "Error",
                           platform::MB_OK | platform::MB_ICONERROR);
    }
  });
  return library.Bound();
}

bool NanotecLibrary::Load(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (loaded_) return true;
  if (!library_.Load(path)) {
    error_ = library_.Error();
    return false;
  }
  if (std::string mismatch = platform::AbiMismatch(library_.Handle(), path); !mismatch.empty()) {
    error_ = std::move(mismatch);
    library_.Unload();
    return false;
  }
  NanotecFunctions bound;
  bool complete = true;
#define NANOTEC_LIBRARY_BIND(name)                          \
  bound.name = library_.Function<decltype(&::name)>(#name); \
  if (bound.name == nullptr && complete) {                  \
    complete = false;                                       \
    error_ = path + ": the export " #name " is missing";    \
  }
  NANOTEC_LIBRARY_FUNCTIONS(NANOTEC_LIBRARY_BIND)
#undef NANOTEC_LIBRARY_BIND
  if (!complete) {
    library_.Unload();
    return false;
  }
  functions_ = bound;
  loaded_ = true;
  error_.clear();
  return true;
}

const NanotecFunctions* NanotecLibrary::Bound() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loaded_ ? &functions_ : nullptr;
}

std::string NanotecLibrary::Error() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}
