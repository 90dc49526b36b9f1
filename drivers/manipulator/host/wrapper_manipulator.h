#pragma once
// The object interface's implementation: its own manipulator, driven by one host.
#include <memory>

#include "drivers/manipulator/core/axis/known_motion.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/kernel/observer.h"
#include "drivers/manipulator/host/abstract_manipulator.h"
#include "drivers/manipulator/host/object_interface_windows.h"
#include "framework/zelmar_rwsync.h"

class WrapperManipulator : public AbstractManipulator, public Observer, public Zelmar::RWSync {
 public:
  // Checks the interface version and creates and starts the manipulator; a failed check leaves
  // the wrapper without one.
  WrapperManipulator();
  ~WrapperManipulator() override;

  int32_t SetAxisTarget(double position, int32_t axis) override;
  int32_t SetAxisVelocity(double velocity, int32_t axis) override;
  int32_t SetAxisContinuous(int32_t direction, int32_t axis) override;
  int32_t RunAll(int32_t skipConfirmation) override;
  int32_t MoveAxis(AnsiString name) override;
  int32_t StopAll() override;
  int32_t StopAxis(AnsiString name) override;
  int32_t SetCurrentFlags(const char* flags, int32_t count) override;
  int32_t GetCurrentFlags(char* flags, int32_t count) override;
  int32_t ReadPositions(double* positions, double* targets, double* velocities, int32_t count) override;
  int32_t GetAxesInfo(AxisInfoRecord* records, int32_t count) override;
  int32_t CalibrateAxis(int32_t axis) override;
  int32_t GetAxesStatus(AxisStatusRecord* records, int32_t count) override;
  int32_t GetAxesCount(int32_t* count) override;
  int32_t GetState(int32_t* value) override;
  int32_t LoadConfiguration(char* path) override;
  int32_t SaveConfiguration(char* path) override;
  void Reserved1() override {}
  void* GetSetupForm() override { return setupWindow_ ? setupWindow_->Form() : nullptr; }
  void Reserved2() override {}
  void* GetCalibrationForm() override { return calibrationWindow_ ? calibrationWindow_->Form() : nullptr; }
  AnsiString GetConfigPath() override;
  AnsiString GetInterfaceVersion() override { return KINETRA_OBJECT_INTERFACE_VERSION; }

  void Update(Parameters parameters) override;

  Manipulator* GetManipulator() { return manipulator_.get(); }
  // True when the interface version "wrapper" satisfies "required": a lower major, or the same
  // major and a minor at least as high; a text that is not a version fails.
  static bool VersionSatisfies(const AnsiString& wrapper, const AnsiString& required);
  // The status code of an axis for GetAxesStatus: from its state, the status it shows and what is
  // known of its motion.
  static int32_t AxisStatusCode(int state, int driverStatus, const KnownMotion& motion = {});

 private:
  class Lock;
  // The named axis of a move or stop command, which asks its own confirmation; null when none has
  // that name. The caller holds the shared axes lock.
  Axis* CommandedAxis(const AnsiString& name);
  std::unique_ptr<Manipulator> manipulator_;
  std::unique_ptr<ObjectInterfaceWindow> setupWindow_;
  std::unique_ptr<ObjectInterfaceWindow> calibrationWindow_;
  AnsiString version_ = KINETRA_OBJECT_INTERFACE_VERSION;  // the version this implementation serves
};
