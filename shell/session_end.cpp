#include "shell/session_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// One watch per process: the handler can only reach plain globals.
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[3];
volatile sig_atomic_t g_signalled = 0;

extern "C" void OnSessionSignal(int signal) {
  const int saved = errno;
  g_signalled = 1;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a request: dropping this byte loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
  errno = saved;
}

}  // namespace

SessionEndWatch::SessionEndWatch() {
  if (g_pipe[0] >= 0) return;  // another watch serves the process
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnSessionSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

SessionEndWatch::~SessionEndWatch() {
  notifier_.reset();
  if (g_pipe[0] < 0) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

bool SessionEndWatch::Installed() const { return g_pipe[0] >= 0; }

bool SessionEndWatch::Signalled() { return g_signalled != 0; }

void SessionEndWatch::Listen(std::function<void(int)> onEnd) {
  onEnd_ = std::move(onEnd);
  if (!Installed() || notifier_) return;
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Drain(); });
  Drain();  // a signal may have come while the program was starting
}

void SessionEndWatch::Drain() {
  unsigned char numbers[16];
  for (;;) {
    const ssize_t n = ::read(g_pipe[0], numbers, sizeof numbers);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i)
      if (onEnd_) onEnd_(numbers[i]);
  }
}
