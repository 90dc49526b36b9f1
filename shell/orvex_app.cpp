#include "shell/orvex_app.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <exception>

#include "panels/tzmsplashscreen.h"
#include "platform/dialog_service.h"
#include "platform/gui_dialogs.h"
#include "shell/modal_windows.h"
#include "shell/session_end.h"
#include "shell/tforvex.h"
#include "shell/tforvexabout.h"

std::unique_ptr<platform::NamedMutex> ClaimOrvexInstance() {
  auto mutex = std::make_unique<platform::NamedMutex>("MutexOrvex");
  if (mutex->AlreadyExists()) {
    platform::MessageBox(nullptr, "Aplication already running", "Orvex", platform::MB_OK | platform::MB_ICONINFORMATION);
    return nullptr;
  }
  if (!mutex->Held()) std::fprintf(stderr, "Orvex: instance guard unavailable: %s\n", mutex->Error().c_str());
  return mutex;
}

int RunOrvex(int argc, char** argv) {
  // First of all: the end of the session closes the program in order from here on.
  SessionEndWatch sessionEnd;
  QApplication app(argc, argv);
  // Panels and dialogs come and go; only "Close" ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  platform::InstallGuiDialogs();

  TFOrvex* form = nullptr;
  bool endRequested = false;
  sessionEnd.Listen([&](int) {
    endRequested = true;
    if (form) {
      form->RequestClose();
    } else {
      EndModalWindows();  // a message box of the start-up must not hold the end back
    }
  });

  std::unique_ptr<platform::NamedMutex> instance = ClaimOrvexInstance();
  if (!instance) return 0;

  auto* splash = new TZMSplashScreen(nullptr, "PleaseWait", "", "SplashScreen", nullptr, true);
  splash->DrawString("Please wait...", 112, 158, 3.0);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    splash->SetPosition(area.width() / 2 - splash->GetWidth() / 2, area.height() / 3 - splash->GetHeight() / 2);
  }
  splash->Show();

  TFOrvexAbout* about = nullptr;
  try {
    form = new TFOrvex();
    about = new TFOrvexAbout();
    form->SetAboutBox(about);
    splash->Hide();
    delete splash;
    splash = nullptr;
    // A close asked for while loading (menu or session end) is kept: the loop then never starts.
    if (!endRequested && !form->CloseRequested()) app.exec();
  } catch (const std::exception& e) {
    platform::ShowMessage(e.what());
  } catch (...) {
    platform::ShowMessage("");
  }
  if (splash) {
    splash->Hide();
    delete splash;
  }
  try {
    delete form;  // switches the drivers off, writes Orvex.ini, deletes the drivers
  } catch (const std::exception& e) {
    platform::ShowMessage(e.what());
  }
  delete about;
  instance.reset();
  return 0;
}
