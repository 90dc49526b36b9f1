#pragma once
// "Moving Dialog": a large status word over a spinning character while the manipulator loads or
// runs a move; Stop while the axes run, then Abort or Cancel once they were stopped. The main
// window's timer decides what it shows; its buttons ask the commands it was given, which the main
// window ties to its own actions.
#include <array>
#include <functional>
#include <string>

#include "platform/vcl_form.h"

class QLabel;
class QPushButton;
class QTimer;

class TMovingDialog : public platform::VclForm {
 public:
  // What the buttons ask of the manipulator; an empty command does nothing.
  struct Commands {
    std::function<void()> pauseAll;   // Stop
    std::function<void()> resumeAll;  // Cancel
    std::function<void()> stopAll;    // Abort, first
    std::function<void()> abortAll;   // Abort, then
  };

  // owner: the window the dialog is centred on and owned by (Qt parent).
  TMovingDialog(QWidget* owner, Commands commands);

  void ShowLoading();
  void ShowMoving(bool decelerating);
  void ShowStopped();

  void PauseAllClick();
  void ResumeAllClick();
  void AbortAllClick();
  // One frame of the spinner (SpinnerTimer's tick).
  void TurnSpinner();

  // How often the spinner turns.
  static constexpr int kSpinnerPeriodMs = 100;

  QLabel* lbStatus = nullptr;
  QLabel* lbSpinner = nullptr;
  QPushButton* btnStop = nullptr;
  QPushButton* btnAbort = nullptr;
  QPushButton* btnCancel = nullptr;
  QTimer* SpinnerTimer = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void SetStatus(const char* text, int left);
  void ShowButtons(bool stop);
  static void Run(const std::function<void()>& command);

  Commands commands_;
  std::array<std::string, 4> frames_;
  int counter_ = 0;
};
