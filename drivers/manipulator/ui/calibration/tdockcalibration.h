#pragma once
// The sample-transfer wizard of a dock-calibrated axis: a base calibration finds the reference
// point, then the axis goes to (or, in configuration mode, the user teaches) the two positions of
// the transfer for putting a sample into the dock or getting one out of it. A 100 ms timer
// follows the axis and the steps.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "drivers/manipulator/ui/calibration/dock_wizard_plan.h"
#include "drivers/manipulator/ui/controllers/driver_use_gate.h"
#include "platform/vcl_form.h"

class Axis;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTimer;

class TDockCalibration : public platform::VclForm {
 public:
  explicit TDockCalibration(QWidget* owner = nullptr);
  ~TDockCalibration() override;

  void SetAxis(Axis* axis);
  Axis* GetAxis() const { return axis_; }
  // Starts the wizard at its first step and shows it (non-modally).
  void StartCalibration();
  // The supervision timer runs (any thread may ask).
  bool IsRunning() const { return running_; }
  // The axis is going away on another thread: waits for a use of the axis under way on the GUI
  // thread (never one across a message or a wait), and from then on the wizard leaves it alone.
  void Detach() { gate_.Detach(); }

  int GetStep() const { return step_; }
  int GetKind() const { return kind_; }
  bool IsConfiguration() const { return configuration_; }
  const std::string& Text(int k) const { return texts_[size_t(k)]; }

  void ShowStep();
  // The base calibration of step 1: 0 started, -1 refused (with its message).
  int FindReferencePoint();
  // Drives to the target; a stop of the axis since the user's last step ends the wizard instead.
  void MoveTo(double target);
  // One supervision pass.
  void TimerTimer();

  void rbDockSampleClick() { kind_ = dock_wizard::kPutSample; }
  void rbReceiveSampleClick() { kind_ = dock_wizard::kGetSample; }
  void btnNextClick();
  void btnBackClick();
  void btnOKClick();
  // The OK button lost the focus to another control of the wizard.
  void btnOKExit();
  void btnExitClick() { Close(); }

  QLabel* labName = nullptr;
  QTextEdit* memTxt = nullptr;
  QRadioButton* rbDockSample = nullptr;
  QRadioButton* rbReceiveSample = nullptr;
  QPushButton* btnExit = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnBack = nullptr;
  QPushButton* btnNext = nullptr;
  QTimer* Timer = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void DoClose(platform::TCloseAction& action) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetMemo(int text);
  void StartTimer(bool on);
  // Asked under a use (HoldUse), stays true until the use ends.
  bool Usable() const { return axis_ != nullptr && !gate_.Detached(); }
  DriverUseGate::Use HoldUse() { return gate_.Begin(); }
  double Target() const;
  // The axis stands at the step's target: arrived there, not cut short of it.
  bool AtTarget() const;
  // The lock (Get) or unlock (Put) position of a kind.
  double TaughtPosition(bool lock) const;
  void Teach(bool lock, double position);

  Axis* axis_ = nullptr;
  DriverUseGate gate_;
  std::atomic<bool> running_{false};
  bool calibrationStarted_ = false;
  int step_ = dock_wizard::kChooseKind;
  bool configuration_ = false;
  int kind_ = dock_wizard::kNoKind;
  bool abortRequest_ = false;
  int previousState_ = 0;
  // The latest stop when the wizard started or the user last stepped (Axis::LatestStop): the
  // wizard's moves start only while its axis has had no stop since.
  uint64_t stopSince_ = 0;
  std::array<std::string, dock_wizard::kTextCount> texts_;
  double savedVelocity_ = 0.0;
  bool positionConfirmed_ = false;
  bool savedUserConfig_ = false;
  // A step or a pass under way; the passes that come while it waits are skipped.
  bool busy_ = false;
};
