#pragma once
// The main window as the exported functions see it: a TTManipulatorForm living on the GUI thread,
// reached from whatever thread the host or the request server calls on.
#include "drivers/manipulator/host/kinetra_main_window.h"

class TTManipulatorForm;

class KinetraWindowAdapter : public KinetraMainWindow {
 public:
  // Builds the form on the GUI thread (starting one when the host runs none); null when there is
  // no GUI thread to build it on.
  static KinetraWindowAdapter* Create(HWND host, bool show);
  // Closes the form and deletes it on the GUI thread once no box or handler of it runs there (open
  // boxes are answered as closed); off the GUI thread it returns when the form is gone.
  ~KinetraWindowAdapter() override;

  Manipulator* GetManipulator() override { return manipulator_; }
  bool HasSetupForm() override { return hasSetup_; }
  bool ShowSetup(bool deferred) override;
  void SetEnabled(bool enabled) override;
  void SetHostWindow(HWND host) override;
  void RequestClose() override;
  void SetRemoteClose(RemoteClose handler) override;
  void SetExitHandler(ExitHandler handler) override;
  void LeaveAtExit() override;

  TTManipulatorForm* Form() const { return form_; }

  // Makes the exported functions build this window.
  static void Register();

 private:
  explicit KinetraWindowAdapter(TTManipulatorForm* form);

  // Owned: a top-level window, deleted on the GUI thread by the destructor (not a unique_ptr,
  // which would delete it on the caller's thread). Left alone at process exit.
  TTManipulatorForm* form_;
  // The form's; only looked at.
  Manipulator* manipulator_;
  bool hasSetup_;
};
