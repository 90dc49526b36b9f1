#pragma once
// An owned controller setup page. The page is a window of the user interface: the core only holds
// it, and its deleter (given by whoever made it) knows how to destroy it on the GUI thread.
#include <memory>

class TMotorSetupForm;

using MotorSetupFormDeleter = void (*)(TMotorSetupForm*);
using MotorSetupFormPtr = std::unique_ptr<TMotorSetupForm, MotorSetupFormDeleter>;

inline MotorSetupFormPtr NoMotorSetupForm() { return MotorSetupFormPtr(nullptr, [](TMotorSetupForm*) {}); }
