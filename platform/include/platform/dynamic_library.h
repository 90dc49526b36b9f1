#pragma once
// Loading modules at run time: dlopen with RTLD_NOW | RTLD_LOCAL, always with a path that holds
// a '/' (a bare name means the current directory, never a library search). Libraries are never
// unloaded unless a caller asks; the error text is kept for the log.
#include <optional>
#include <string>

#include "platform/api.h"
#include "platform/win_types.h"

namespace platform {

class PLATFORM_API DynamicLibrary {
 public:
  DynamicLibrary() = default;
  explicit DynamicLibrary(const std::string& path) { Load(path); }
  ~DynamicLibrary() = default;  // keeps the library loaded
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool Load(const std::string& path);
  bool IsLoaded() const { return handle_ != nullptr; }
  // The exported symbol, or null with Error() telling why.
  void* Symbol(const std::string& name);
  template <typename F>
  F Function(const std::string& name) {
    return reinterpret_cast<F>(Symbol(name));
  }
  void Unload();

  HINSTANCE Handle() const { return handle_; }
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  HINSTANCE handle_ = nullptr;
  std::string path_;
  std::string error_;
};

// The same as free functions; the last error is kept per thread.
PLATFORM_API HINSTANCE LoadLibrary(const std::string& path);
PLATFORM_API void* GetProcAddress(HINSTANCE module, const std::string& name);
PLATFORM_API bool FreeLibrary(HINSTANCE module);
PLATFORM_API std::string LastLibraryError();

// The path as it is handed to dlopen: a name without '/' gets "./" in front.
PLATFORM_API std::string LoadablePath(const std::string& path);

// The version of the platform interface a module is built for. Our plug-ins trade C++ objects
// through it: a plug-in built for another one is not loaded. A library that stands for an outside
// vendor's trades plain C calls only and is bound by its functions instead, never by this.
inline constexpr int kPlatformAbiVersion = 1;

// The export by which a plug-in tells the version it was built for. Only plug-ins define it (by
// PLATFORM_PLUGIN_ABI), never the platform library or a program, so a plug-in that lacks it
// cannot answer with another module's.
inline constexpr char kPluginAbiSymbol[] = "orvex_plugin_abi_version";

// Once in every plug-in, at namespace scope in one of its own source files (not in a library it
// shares with others): compiles the version of this header into the plug-in, where its loader
// reads it.
#define PLATFORM_PLUGIN_ABI() PLATFORM_PLUGIN_ABI_VERSION(::platform::kPlatformAbiVersion)
// The same with the version given: for a test plug-in that stands for one built for another version.
#define PLATFORM_PLUGIN_ABI_VERSION(version)                                                          \
  extern "C" __attribute__((visibility("default"))) int orvex_plugin_abi_version() { return (version); } \
  static_assert(true, "")

// The version a loaded plug-in carries (PLATFORM_PLUGIN_ABI), read from the plug-in itself, never
// from a library it links; nothing when it carries none.
PLATFORM_API std::optional<int> LibraryAbiVersion(HINSTANCE module);

// Why the calling module must not use a loaded library: "" when it is built for the same platform
// interface, else the text that names the library (as shownPath) and both versions.
inline std::string AbiMismatch(HINSTANCE module, const std::string& shownPath) {
  const std::optional<int> version = LibraryAbiVersion(module);
  if (version == kPlatformAbiVersion) return std::string();
  const std::string built = version ? "built for platform interface version " + std::to_string(*version)
                                    : "built without a platform interface version";
  return "Error loading: " + shownPath + " (" + built + ", this program uses version " +
         std::to_string(kPlatformAbiVersion) + ")";
}

}  // namespace platform
