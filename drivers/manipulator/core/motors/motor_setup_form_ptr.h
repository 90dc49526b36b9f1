#pragma once
// An owned controller setup page. The page is a window of the user interface (TMotorSetupForm,
// which derives from its window class and from MotorSetupPage); its driver is its one owner, and
// the deleter (given by whoever made it) knows how to end it, on any thread, before the driver's
// members go. A window that shows the page only borrows it, reaching its widget by dynamic_cast
// from the MotorSetupPage pointer, and gives it back before the window's own widgets go.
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
