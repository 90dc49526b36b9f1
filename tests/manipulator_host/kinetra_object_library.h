#pragma once
// Kinetra.so opened as an outside host of its object interface opens it: by its path, with its
// CreateObject looked up. For the host programs the outside tests start.
#include <dlfcn.h>

#include <cstdio>

#include "drivers/manipulator/host/abstract_manipulator.h"

// The opened library and its CreateObject; no CreateObject (the reason on standard error) when the
// library or the entry point is missing.
struct KinetraObjectInterface {
  void* library = nullptr;
  void* (*create)() = nullptr;

  explicit KinetraObjectInterface(const char* path) : library(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (library == nullptr) {
      std::fprintf(stderr, "%s\n", ::dlerror());
      return;
    }
    create = reinterpret_cast<void* (*)()>(::dlsym(library, "CreateObject"));
    if (create == nullptr) std::fprintf(stderr, "%s has no CreateObject\n", path);
  }
  bool Usable() const { return create != nullptr; }
  AbstractManipulator* NewManipulator() const { return static_cast<AbstractManipulator*>(create()); }
};
