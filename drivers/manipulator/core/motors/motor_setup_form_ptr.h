#pragma once
// An owned controller setup page. The page is a window of the user interface (TMotorSetupForm,
// which derives from its window class and from MotorSetupPage): the core only holds it, and its
// deleter (given by whoever made it) knows how to destroy it on the GUI thread. The window that
// hosts a page reaches the page's widget by dynamic_cast from the MotorSetupPage pointer.
#include <memory>

class Axis;
class MotorDriver;

// What a page's host asks of it.
class MotorSetupPage {
 public:
  virtual ~MotorSetupPage() = default;
  // The driver and the axis the page acts on; nulls detach it (before its driver is replaced).
  virtual void SetMotor(MotorDriver* driver, Axis* axis) = 0;
  // Fills the page from its axis and driver.
  virtual void ShowValues() = 0;
};

using MotorSetupFormDeleter = void (*)(MotorSetupPage*);
using MotorSetupFormPtr = std::unique_ptr<MotorSetupPage, MotorSetupFormDeleter>;

inline MotorSetupFormPtr NoMotorSetupForm() { return MotorSetupFormPtr(nullptr, [](MotorSetupPage*) {}); }
