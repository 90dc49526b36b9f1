// kinetra_host: a small host of the manipulator driver, as an outside program would use it. It
// loads Kinetra.so from the run directory, starts the driver with its request server
// (QLN_MA_InitializeServer) and runs until the driver's remote close or the window's Exit reaches its
// window, or until SIGINT, SIGTERM or SIGHUP. Its window tells the library that this host ends it
// itself (host_ends_library.h): ending sends every axis its stop at once from this thread, whatever
// the GUI thread is doing, then waits for the controllers to confirm (the library does so for the
// host that gave it its window, at the main thread's end), and no box waits for a person once it
// has begun. A configuration or port in use by another program ends it before any serial port is
// opened.
// Usage: kinetra_host [--dir RUN_DIRECTORY] | --help   (default: the folder of the program)
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "drivers/manipulator/host/host_ends_library.h"
#include "drivers/manipulator/host/kinetra_host_claims.h"
#include "drivers/manipulator/host/kinetra_host_settings.h"
#include "platform/dialog_service.h"
#include "platform/dynamic_library.h"
#include "platform/file_size_signal.h"
#include "platform/gui_dialogs.h"
#include "platform/gui_thread.h"
#include "platform/paths.h"
#include "platform/registered_messages.h"
#include "platform/threads.h"
#include "platform/win_window.h"

namespace {

// How the host was told to end, if it was: a remote close, or File > Exit in the library's window.
enum class Told { kNothing, kRemoteClose, kExit };
std::atomic<Told> g_told{Told::kNothing};

// The host's own window: the driver posts WM_CLOSE to it when a remote client asks to close, asks
// it once whether this host ends the library itself (it does), and so tells it of File > Exit by a
// message of its own.
LRESULT HostWindowProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  static const UINT endsLibrary = platform::RegisterWindowMessage(kHostEndsLibraryMessage);
  static const UINT exitChosen = platform::RegisterWindowMessage(kHostExitMessage);
  if (message == platform::WM_CLOSE) g_told = Told::kRemoteClose;
  if (message == exitChosen) {
    g_told = Told::kExit;
    return 0;
  }
  if (message == endsLibrary) return kHostEndsLibraryAnswer;
  return platform::DefWindowProc(hwnd, message, wp, lp);
}

constexpr const char* kUsage = "usage: kinetra_host [--dir RUN_DIRECTORY] [--help]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "Hosts the manipulator driver as an outside program would: loads RUN_DIRECTORY/Kinetra.so\n"
      "(default: this program's folder), starts the manipulator with its ZeroMQ request server\n"
      "(QLN_MA_InitializeServer) and runs until a client's close request, File > Exit in its\n"
      "window (or the window's close button where the desktop has no tray), SIGINT, SIGTERM or\n"
      "SIGHUP. Ending sends every axis its stop at once and waits up to 3 s for the controllers,\n"
      "all together, to confirm it; an axis that did not is named on standard error. Open\n"
      "message boxes, and those asked for once it ends (a calibration's), are answered as\n"
      "closed: nothing waits for a person.\n"
      "Exit status 0.\n"
      "A configuration file in use by another program, or a port that cannot be bound, ends it\n"
      "at once with status 1, naming what holds it; no serial port is opened then.\n"
      "RUN_DIRECTORY/config.ini names the configuration file (.zcf) under [Manipulator] Path; its\n"
      "PortTCP key sets the server's port on 127.0.0.1 (default 5555, also for a file the library\n"
      "refuses; the first line names the port bound). A port named COMn opens\n"
      "$ORVEX_COM_DIR/COMn (default RUN_DIRECTORY/com/COMn) when it exists, else /dev/ttyS(n-1).\n"
      "Requests and replies: docs/remote-interfaces.md; examples: examples/.\n",
      stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit fails the save that meets it instead of killing the host with its axes moving.
  platform::KeepRunningPastFileSizeLimit();
  std::string runDirectory = platform::ExecutableDirectory();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc)
      runDirectory = argv[++i];
    else if (arg == "--help" || arg == "-h")
      return Help();
    else
      return Usage();
  }
  if (::chdir(runDirectory.c_str()) != 0) {
    std::fprintf(stderr, "kinetra_host: cannot enter %s: %s\n", runDirectory.c_str(), std::strerror(errno));
    return 1;
  }
  // Signals are taken by this thread only: block them before any other thread starts.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);  // a closed terminal or session ends it in order as well
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const KinetraHostSettings settings = KinetraHostSettings::Read(std::filesystem::current_path().string());
  std::printf("kinetra_host: %s\n", settings.Describe().c_str());
  std::fflush(stdout);
  // A second host on the same controllers would fight the first for them.
  if (!settings.configuration.empty()) {
    if (const std::string holder = ConfigurationHolder(settings.configuration); !holder.empty()) {
      std::fprintf(stderr, "kinetra_host: the configuration %s is in use by another program (%s); not started\n",
                   settings.configuration.c_str(), holder.c_str());
      return 1;
    }
  }
  if (const std::string holder = PortHolder(settings.port); !holder.empty()) {
    std::fprintf(stderr, "kinetra_host: cannot bind the request port tcp://127.0.0.1:%d (%s); not started\n",
                 settings.port, holder.c_str());
    return 1;
  }
  void* library = ::dlopen("./Kinetra.so", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "kinetra_host: Error loading: ./Kinetra.so (%s)\n", ::dlerror());
    return 1;
  }
  if (const std::string mismatch = platform::AbiMismatch(static_cast<HINSTANCE>(library), "./Kinetra.so"); !mismatch.empty()) {
    std::fprintf(stderr, "kinetra_host: %s\n", mismatch.c_str());
    return 1;
  }
  using InitializeServer = int32_t (*)(HWND);
  using StopAll = int32_t (*)();
  auto initialize = reinterpret_cast<InitializeServer>(::dlsym(library, "QLN_MA_InitializeServer"));
  auto stopAll = reinterpret_cast<StopAll>(::dlsym(library, "QLN_MA_Stop"));
  if (initialize == nullptr || stopAll == nullptr) {
    std::fprintf(stderr, "kinetra_host: ./Kinetra.so has no %s\n",
                 initialize == nullptr ? "QLN_MA_InitializeServer" : "QLN_MA_Stop");
    return 1;
  }
  if (!platform::EnsureGuiThread()) {
    std::fprintf(stderr, "kinetra_host: no GUI thread can be started\n");
    return 1;
  }
  platform::InstallGuiDialogs();  // real message boxes where there is a display
  platform::WindowProcedure procedure;
  procedure.proc = &HostWindowProc;
  HWND window = platform::CreateWindowEx(0, "KinetraHost", "kinetra_host", platform::WS_POPUP, 0, 0, 1, 1, nullptr,
                                         procedure);
  if (window == nullptr) {
    std::fprintf(stderr, "kinetra_host: cannot create the host window\n");
    return 1;
  }
  if (initialize(window) != 0) {
    std::fprintf(stderr, "kinetra_host: the manipulator could not be initialised\n");
    return 1;
  }
  std::printf("kinetra_host: running in %s\n", runDirectory.c_str());
  std::fflush(stdout);

  const timespec tick{0, 100 * 1000 * 1000};
  while (g_told.load() == Told::kNothing) {
    const int signal = ::sigtimedwait(&stopSignals, nullptr, &tick);
    if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) break;
  }
  // The stop goes out first, on a thread of its own: nothing of it waits for the GUI thread, which
  // may be busy (a save, a box). The library's end sends it again and waits for the controllers'
  // confirmations; the thread is joined before that, as it runs in the library.
  std::thread endStop([stopAll] {
    platform::SetCurrentThreadName("EndStop");
    stopAll();
  });
  // From here on a box (a calibration's failure among them) is answered as closed, never waited for.
  platform::BeginEnding();
  const Told told = g_told.load();
  std::printf("kinetra_host: %s; stopping the axes\n", told == Told::kRemoteClose ? "closed by request"
                                                         : told == Told::kExit   ? "closed by File > Exit"
                                                                                 : "stopped");
  std::fflush(stdout);
  platform::DestroyWindow(window);
  endStop.join();
  // The library stops the axes, waits for rest and closes the window as the main thread ends.
  return 0;
}
