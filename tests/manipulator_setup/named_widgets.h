#pragma once
// Tests reach a window's widgets by object name, as on-screen scripts do, not through its members.
#include <gtest/gtest.h>

#include <QObject>

namespace setup_test {

// The widget of this name below the window, as T (null, and a failure, when there is none).
template <typename T>
T* Child(const QObject* window, const char* name) {
  T* child = dynamic_cast<T*>(window->findChild<QObject*>(name));
  EXPECT_NE(child, nullptr) << "no widget named " << name;
  return child;
}

}  // namespace setup_test
