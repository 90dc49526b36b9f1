#pragma once
// "Moving Dialog": a large status word over a spinning character while the manipulator loads or
// runs a move; Stop while the axes run, then Abort or Cancel once they were stopped. The main
// window's timer decides what it shows; its buttons act through the main window.
#include <array>
#include <string>

#include "platform/vcl_form.h"

class QLabel;
class QPushButton;
class QTimer;
class TTManipulatorForm;

class TMovingDialog : public platform::VclForm {
 public:
  explicit TMovingDialog(TTManipulatorForm* owner);

  void ShowLoading();
  void ShowMoving(bool decelerating);
  void ShowStopped();

  void PauseAllClick();
  void btnCancelClick();
  void btnAbortClick();
  // One frame of the spinner (the 100 ms timer's tick).
  void TimerTimer();

  QLabel* lbStatus = nullptr;
  QLabel* lbTimer = nullptr;
  QPushButton* btnStop = nullptr;
  QPushButton* btnAbort = nullptr;
  QPushButton* btnCancel = nullptr;
  QTimer* Timer = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void SetStatus(const char* text, int left);
  void ShowButtons(bool stop);

  TTManipulatorForm* owner_;
  std::array<std::string, 4> frames_;
  int counter_ = 0;
};
