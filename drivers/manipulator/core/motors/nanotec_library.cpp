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
      // A library that lacks functions is named with them; one that cannot be opened by its path.
      const bool incomplete = error.rfind("Error loading: ", 0) == 0;
      platform::MessageBox(nullptr, incomplete ? error : "Error loading: " + path, "Error",
                           platform::MB_OK | platform::MB_ICONERROR);
    }
  });
  return library.Bound();
}

// The library is a vendor's, bound by its call contract alone: every function the driver calls
// must be there, and nothing else is asked of it (no interface version of ours). A library that
// lacks one is never called and stays loaded: its own start-up code has run, and unloading it
// would pull code from under anything that start-up left running.
bool NanotecLibrary::Load(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (loaded_) return true;
  if (!library_.Load(path)) {
    error_ = library_.Error();
    return false;
  }
  NanotecFunctions bound;
  std::string missing;
  int missingCount = 0;
#define NANOTEC_LIBRARY_BIND(name)                                      \
  bound.name = library_.Function<decltype(&::name)>(#name);             \
  if (bound.name == nullptr) {                                          \
    missing += (missingCount++ == 0 ? "" : ", ") + std::string(#name);  \
  }
  NANOTEC_LIBRARY_FUNCTIONS(NANOTEC_LIBRARY_BIND)
#undef NANOTEC_LIBRARY_BIND
  if (missingCount > 0) {
    error_ = "Error loading: " + path + " (it lacks the function" + (missingCount > 1 ? "s " : " ") + missing + ")";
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
