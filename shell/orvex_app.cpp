#include "shell/orvex_app.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstring>
#include <exception>

#include "panels/tzmsplashscreen.h"
#include "platform/dialog_service.h"
#include "platform/file_size_signal.h"
#include "platform/gui_dialogs.h"
#include "shell/modal_windows.h"
#include "shell/session_end.h"
#include "shell/tforvex.h"
#include "shell/tforvexabout.h"
#include "shell/unattended_dialogs.h"

namespace {

bool AskedForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

// Answered before any window or instance guard exists, so it works without a display.
void PrintUsage() {
  std::fputs(
      "usage: Orvex [--help] [Qt options, e.g. -platform offscreen]\n"
      "The Orvex shell: a tray program that hosts the driver libraries listed in ./Orvex.ini and\n"
      "shows their panels. It works in the current directory: ./dll/objects/Vorlet.so (the frame\n"
      "provider), ./Orvex.ini (the modules and their settings, written back at exit) and\n"
      "./DeviceStatus/ (status masks). One instance runs at a time.\n"
      "Where the desktop has no tray, a small window titled \"Orvex\" offers the same menu.\n"
      "\"Close\" in that menu, SIGINT, SIGTERM or SIGHUP end it in order and save Orvex.ini.\n"
      "Messages show as message boxes on a display, else on standard error.\n"
      "A port named COMn opens $ORVEX_COM_DIR/COMn (default ./com/COMn) when it exists, else\n"
      "/dev/ttyS(n-1). See docs/hardware.md.\n",
      stdout);
}

}  // namespace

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
  if (AskedForHelp(argc, argv)) {
    PrintUsage();
    return 0;
  }
  // A file-size limit fails the save that meets it instead of killing the program.
  platform::KeepRunningPastFileSizeLimit();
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
    // From here on the program ends without a person: what it still has to tell (a damaged
    // Orvex.ini rewritten at exit) goes to standard error, and no box holds the end.
    platform::SetDialogBackend(UnattendedDialogs());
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
