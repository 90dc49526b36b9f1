// dlopen, dlsym and dlclose with the error text kept.
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

namespace platform {
namespace {

// Belongs to the free functions below; a DynamicLibrary object keeps its error in its own member.
thread_local std::string t_lastError;

// dlerror hands out its message once and then clears it. The fallback serves when there is none,
// as for a symbol whose address is null.
std::string TakeDlError(const std::string& fallback) {
  const char* e = ::dlerror();
  return e ? std::string(e) : fallback;
}

HINSTANCE Open(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "empty library path";
    return nullptr;
  }
  ::dlerror();
  // RTLD_NOW makes unresolved functions fail here, with an error text, instead of at their first
  // call. RTLD_LOCAL keeps the symbols from libraries loaded later.
  void* h = ::dlopen(LoadablePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  error = h ? std::string() : TakeDlError("cannot load '" + path + "'");
  return static_cast<HINSTANCE>(h);
}

void* Lookup(HINSTANCE module, const std::string& name, std::string& error) {
  if (!module) {
    error = "no library loaded to find '" + name + "' in";
    return nullptr;
  }
  ::dlerror();
  void* s = ::dlsym(module, name.c_str());
  error = s ? std::string() : TakeDlError("'" + name + "' is null");
  return s;
}

}  // namespace

// Without a slash dlopen would search the system's library paths. "plug.so" becomes "./plug.so",
// while "lib/plug.so" stays as it is.
std::string LoadablePath(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

bool DynamicLibrary::Load(const std::string& path) {
  path_ = path;
  handle_ = Open(path, error_);
  return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const std::string& name) { return Lookup(handle_, name, error_); }

void DynamicLibrary::Unload() {
  if (handle_) ::dlclose(handle_);
  // Cleared so that a second Unload does nothing.
  handle_ = nullptr;
}

std::optional<int> LibraryAbiVersion(HINSTANCE module) {
  if (!module) return std::nullopt;
  ::dlerror();
  auto version = reinterpret_cast<int (*)()>(::dlsym(module, kPluginAbiSymbol));
  if (!version) return std::nullopt;
  // dlsym also searches the libraries the plug-in links: only its own definition counts.
  link_map* own = nullptr;
  // The loaded object that really contains the symbol; it must be the same link map as the
  // module's own.
  link_map* holder = nullptr;
  Dl_info info{};
  if (::dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 ||
      ::dladdr1(reinterpret_cast<void*>(version), &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 ||
      holder != own) {
    return std::nullopt;
  }
  // Reached only after the ownership test, so a dependency's version function is never called.
  return version();
}

HINSTANCE LoadLibrary(const std::string& path) { return Open(path, t_lastError); }

void* GetProcAddress(HINSTANCE module, const std::string& name) { return Lookup(module, name, t_lastError); }

bool FreeLibrary(HINSTANCE module) {
  // A null module fails without changing the last error text.
  if (!module) return false;
  if (::dlclose(module) != 0) {
    t_lastError = TakeDlError("dlclose failed");
    return false;
  }
  return true;
}

std::string LastLibraryError() { return t_lastError; }

}  // namespace platform
