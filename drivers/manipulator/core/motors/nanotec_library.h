#pragma once
// The stepper-controller library behind the Nanotec motor driver: a vendor's library, loaded by
// path and bound by its call contract (every function below, by name) at once; a library that
// cannot be opened or lacks a function is not used.
#include <mutex>
#include <string>

#include "outside/nanotec/nanotec_api.h"
#include "platform/dynamic_library.h"

// Every export the driver imports, in the library's order.
#define NANOTEC_LIBRARY_FUNCTIONS(X)                                                                         \
  X(_CreateDriverNanotec)                                                                                    \
  X(_DeleteDriverNanotec) X(_SetCOM) X(_SetAddress) X(_SetGroup) X(_GetGroup) X(_SetMaskingFlag)             \
      X(_GetMaskingFlag) X(_Start) X(_Stop) X(_SetSteps) X(_GetSteps) X(_GetPosition) X(_GetStatus)          \
          X(_GetEncoder) X(_GetError) X(_ClearError) X(_SetStepMode) X(_GetStepMode) X(_SetSpeed)            \
              X(_GetSpeed) X(_SetAcceleration) X(_GetAcceleration) X(_SetDeceleration) X(_GetDeceleration)   \
                  X(_SetNormalCurrent) X(_GetNormalCurrent) X(_SetMotionCurrent) X(_GetMotionCurrent)        \
                      X(_SetDistanceBLS) X(_GetDistanceBLS) X(_SetDistanceFLS) X(_GetDistanceFLS)            \
                          X(_SetVelocityLS) X(_GetVelocityLS) X(_SetLimitSwitchBehavior)                     \
                              X(_GetLimitSwitchBehavior) X(_LockLS) X(_UnLockLS) X(_ReadLockedLS)            \
                                  X(_SetEncoderState) X(_GetEncoderState) X(_SetWindowSize)                  \
                                      X(_GetWindowSize) X(_SetMotorPosition) X(_SetDirection)                \
                                          X(_GetDirection) X(_SetDirectionSettings) X(_GetDirectionSettings) \
                                              X(_SetMoveMode) X(_GetVersionDLL)

// The bound exports of one loaded library.
struct NanotecFunctions {
#define NANOTEC_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
  NANOTEC_LIBRARY_FUNCTIONS(NANOTEC_LIBRARY_POINTER)
#undef NANOTEC_LIBRARY_POINTER
};

class NanotecLibrary {
 public:
  // The library's file, found beside the manipulator library or in the current directory.
  static constexpr const char* kFileName = "NANOTEC.so";

  // The process's library, loaded from where kFileName is found on first use unless Load came first.
  static NanotecLibrary& Instance();
  // The bound exports, or null when the library could not be loaded (reported once with
  // "Error loading: " and the path).
  static const NanotecFunctions* Functions();

  // Loads the library from path and binds every export; false when the library cannot be opened
  // (Error() holds the loader's reason) or lacks exports (Error() is "Error loading: " with the
  // path and the missing names). A library already loaded stays.
  bool Load(const std::string& path);
  const NanotecFunctions* Bound();
  std::string Error();

 private:
  std::mutex mutex_;
  bool loaded_ = false;
  platform::DynamicLibrary library_;
  NanotecFunctions functions_;
  std::string error_;
};
