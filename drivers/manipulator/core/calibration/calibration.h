#pragma once
// The calibration runner of one motor driver: carries out one calibration request at a time on a
// thread of its own with the strategy the request names, or hands the dock calibration to the
// sample-transfer wizard.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "drivers/manipulator/core/calibration/auto_calibration.h"
#include "drivers/manipulator/core/kernel/zelmar_thread.h"

class Axis;
class CalibrationQSD;
class CalibrationServoFX;
class CalibrationServoQ;

// The dock calibration wizard as the runner sees it. The windows of the manipulator supply it
// through Calibration::SetDockWizardFactory; without them the dock calibration is not available.
class DockCalibrationWizard {
 public:
  virtual ~DockCalibrationWizard() = default;
  virtual void SetAxis(Axis* axis) = 0;
  // Starts the wizard for the axis; called on the thread that asked for the calibration.
  virtual void StartCalibration() = 0;
  virtual bool IsRunning() = 0;
};

class Calibration : public Zelmar::Thread {
 public:
  // Requests (MotorDriver::Calibrate turns the axis's calibration type into one).
  enum Request : int {
    kStepperStandard = 1,
    kServoFXStandard = 2,
    kServoQStandard = 3,
    kStepperBase = 4,
    kServoQBase = 5,
    kServoFXBase = 6,
    kDock = 7,
  };
  using WizardFactory = std::function<std::unique_ptr<DockCalibrationWizard>()>;

  Calibration();
  // Aborts a run under way and waits for it.
  ~Calibration() override;

  void SetAxis(Axis* axis);
  // The entry of a request: refuses it (with a message) for an axis that cannot be calibrated,
  // aborts a run or wizard under way, then selects the request. While the axis's settings are
  // still on their way to its controller (right after a load), the run waits for them first, and
  // its thread makes the checks once they are out.
  void Start(int request);
  // Chooses strategy and mode (another request keeps the strategy with mode 0) and starts the
  // thread, which runs the strategy once.
  void Select(int request);
  void StopAndWait();
  // Aborts the strategy of a run under way (it stops the axis), then waits for the run's thread.
  void AbortAndWait();
  int GetMode() const { return mode_.load(); }
  AutoCalibration* GetCurrentStrategy() const { return current_.load(); }
  // The wizard of this runner, made on the first dock request; null before or without windows.
  DockCalibrationWizard* GetDockWizard();

  // The process's maker of dock wizards (empty: the dock calibration is not available).
  static void SetDockWizardFactory(WizardFactory factory);
  static constexpr const char* kDockNotAvailable = "The dock calibration wizard is not available in this build";
  static constexpr const char* kSettingsNotSent =
      "Auto-calibration can not be executed because the settings of the axis have not reached its controller";

 protected:
  void Poll() override;

 private:
  void StartDockWizard();
  // Shows why the axis cannot be calibrated now and returns false, or returns true.
  bool Admits(Axis* axis);
  // Ends a run under way (a run still waiting for the settings moves nothing, so its axis is not
  // stopped) and waits for its thread.
  void EndRun();
  enum class Settings { kOut, kNotSent, kCancelled, kStopped };
  // On the runner's thread: until the axis's poll has sent the settings, or has found its
  // controller silent, in error or reset (the checks then say so), bounded by Axis::kSyncWaitMs;
  // cancelled by a new request, the run's end, the poll's, or a stop of the axis (kStopped).
  Settings AwaitSettings(Axis* axis);

  std::atomic<Axis*> axis_{nullptr};
  std::atomic<int> mode_{-1};
  std::atomic<AutoCalibration*> current_{nullptr};
  std::mutex phaseMutex_;  // orders the end of a settings wait against its cancelling
  bool awaitingSettings_ = false;  // from the deferring Start until the run's thread has waited
  std::atomic<bool> cancelWait_{false};
  // The latest stop when the run was asked for: a stop of its axis after it ends the run, and no
  // start of the run goes out once such a stop has been numbered (AutoCalibration::RunAsk).
  std::atomic<uint64_t> stopSinceRequest_{0};
  std::unique_ptr<CalibrationQSD> qsd_;
  std::unique_ptr<CalibrationServoQ> servoQ_;
  std::unique_ptr<CalibrationServoFX> servoFX_;
  std::mutex wizardMutex_;
  std::unique_ptr<DockCalibrationWizard> wizard_;
};
