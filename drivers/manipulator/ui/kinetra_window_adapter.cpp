#include "drivers/manipulator/ui/kinetra_window_adapter.h"

#include <QPointer>

#include <chrono>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/secondary_windows.h"
#include "drivers/manipulator/ui/ttmanipulatorform.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"

KinetraWindowAdapter::KinetraWindowAdapter(TTManipulatorForm* form)
    : form_(form), manipulator_(form->GetManipulator()), hasSetup_(form->GetSetupForm() != nullptr) {}

KinetraWindowAdapter* KinetraWindowAdapter::Create(HWND host, bool show) {
  TTManipulatorForm* form = nullptr;
  const bool ran = platform::EnsureGuiThread() && platform::RunOnGuiAndWait([&] {
    form = new TTManipulatorForm(nullptr, host);
    // Without a tray icon the user could not reach a hidden window.
    if (show || !form->HasTrayIcon()) form->Show();
  });
  if (!ran || form == nullptr) return nullptr;
  return new KinetraWindowAdapter(form);
}

KinetraWindowAdapter::~KinetraWindowAdapter() {
  TTManipulatorForm* form = form_;
  // A box, dialog or modal form may be running inside one of the window's handlers (About, the
  // setup's password): it is answered as closed, and the window goes once that handler has
  // returned, never under it.
  const bool scheduled = platform::RunOnGuiAndWait([form] {
    form->Hide();
    platform::DismissOpenDialogs();
    platform::RunWhenUnwound([form] { delete form; });
  });
  // Another thread goes on once the window and its manipulator are gone; the GUI thread itself
  // cannot wait for its own stack.
  if (scheduled && !platform::IsGuiThread()) {
    while (!platform::WaitForUnwoundWork(std::chrono::seconds(1)) && platform::GuiAvailable()) {
    }
  }
}

bool KinetraWindowAdapter::ShowSetup(bool deferred) {
  if (!hasSetup_) return false;
  QPointer<TTManipulatorForm> form(form_);
  auto handOver = [form, deferred] {
    if (!form) return;
    ManipulatorSetupWindow* setup = form->GetSetupForm();
    setup->SetManipulator(form->GetManipulator());
    platform::VclForm* window = setup->Form();
    const bool visible = window != nullptr && window->Visible();
    if (deferred) {
      // The main window's timer shows it.
      if (!visible) form->RequestShowSetup(true);
      return;
    }
    setup->RefreshView();
    if (window != nullptr && !visible) window->Show();
  };
  if (deferred) return platform::RunOnGui(handOver);
  return platform::RunOnGuiAndWait(handOver);
}

void KinetraWindowAdapter::SetEnabled(bool enabled) {
  TTManipulatorForm* form = form_;
  platform::RunOnGuiAndWait([form, enabled] {
    if (enabled)
      form->UnlockGUI();
    else
      form->LockGUI();
  });
}

void KinetraWindowAdapter::SetHostWindow(HWND host) { form_->SetServerWindow(host); }

void KinetraWindowAdapter::RequestClose() { form_->RequestClose(true); }

void KinetraWindowAdapter::SetRemoteClose(RemoteClose handler) {
  TTManipulatorForm* form = form_;
  platform::RunOnGuiAndWait([form, &handler] { form->OnRemoteClose = std::move(handler); });
}

void KinetraWindowAdapter::SetExitHandler(ExitHandler handler) {
  TTManipulatorForm* form = form_;
  platform::RunOnGuiAndWait([form, &handler] { form->OnExit = std::move(handler); });
}

void KinetraWindowAdapter::LeaveAtExit() {
  std::unique_ptr<Manipulator> manipulator;
  // Where no GUI thread runs any more, nothing else touches the form.
  if (!platform::RunOnGuiAndWait([&] { manipulator = form_->StopForExit(); })) manipulator = form_->StopForExit();
  manipulator.reset();
}

void KinetraWindowAdapter::Register() {
  KinetraMainWindow::SetFactory([](HWND host, bool show) -> KinetraMainWindow* { return Create(host, show); });
}
