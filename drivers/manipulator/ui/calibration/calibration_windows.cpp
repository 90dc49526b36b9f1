/*
 * Lets a calibration runner hold the transfer wizard from another thread while its window is made,
 * started and deleted on the GUI thread. The link and its queued starts share one state block,
 * which therefore outlives the link if a start is still waiting. Register installs the factories
 * that make this link and the calibration window.
 */
#include "drivers/manipulator/ui/calibration/calibration_windows.h"

#include <atomic>
#include <mutex>

#include "drivers/manipulator/ui/calibration/tdockcalibration.h"
#include "drivers/manipulator/ui/calibration/tmanipulatorcalibrationform.h"
#include "drivers/manipulator/ui/controllers/gui_thread_check.h"
#include "platform/gui_thread.h"

struct DockWizardLink::Shared {
  std::atomic<Axis*> axis{nullptr};
  std::atomic<TDockCalibration*> form{nullptr};
  std::mutex mutex;  // the window's making against the link's end
  bool gone = false;

  // GUI thread.
  void Start() {
    TDockCalibration* wizard;
    {
      std::lock_guard<std::mutex> hold(mutex);
      // A start queued before the link ended may run after it; making a window then would leave it
      // without an owner.
      if (gone) return;
      wizard = form.load();
      if (wizard == nullptr) {
        wizard = new TDockCalibration();
        form = wizard;
      }
    }
    wizard->SetAxis(axis.load());
    wizard->StartCalibration();
  }
};

DockWizardLink::DockWizardLink() : shared_(std::make_shared<Shared>()) {}

DockWizardLink::~DockWizardLink() {
  TDockCalibration* wizard;
  {
    std::lock_guard<std::mutex> hold(shared_->mutex);
    shared_->gone = true;
    // Taking the pointer out under the mutex leaves one owner for the deletion, and a start
    // running at the same time has either stored its window already or will see gone.
    wizard = shared_->form.exchange(nullptr);
  }
  if (wizard == nullptr) return;
  if (OnQtGuiThread()) {
    delete wizard;
    return;
  }
  // This thread may hold locks the GUI thread waits for: it never waits for the GUI thread.
  wizard->Detach();
  platform::RunOnGui([wizard] { delete wizard; });
}

void DockWizardLink::SetAxis(Axis* axis) {
  shared_->axis = axis;
  if (!OnQtGuiThread()) return;  // a wizard shown later takes it at its start
  if (TDockCalibration* wizard = shared_->form.load()) wizard->SetAxis(axis);
}

void DockWizardLink::StartCalibration() {
  if (OnQtGuiThread()) {
    shared_->Start();
    return;
  }
  // The task captures its own reference to the state, not the link, which may be destroyed before
  // the task runs.
  std::shared_ptr<Shared> shared = shared_;
  platform::RunOnGui([shared] { shared->Start(); });
}

bool DockWizardLink::IsRunning() {
  TDockCalibration* wizard = shared_->form.load();
  return wizard != nullptr && wizard->IsRunning();
}

TDockCalibration* DockWizardLink::Form() const { return shared_->form.load(); }

void CalibrationWindows::Register() {
  SecondaryWindows::SetCalibrationFactory(
      [](QWidget* owner) -> std::unique_ptr<ManipulatorCalibrationWindow> {
        return std::make_unique<TManipulatorCalibrationForm>(owner);
      });
  Calibration::SetDockWizardFactory([] { return std::make_unique<DockWizardLink>(); });
}
