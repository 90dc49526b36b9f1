#include "drivers/manipulator/host/exported_functions.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/nanotec.h"
#include "drivers/manipulator/core/motors/qsd.h"
#include "drivers/manipulator/core/motors/servo.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/host/kinetra_main_window.h"
#include "drivers/manipulator/host/kinetra_server_commands.h"
#include "drivers/manipulator/host/wrapper_manipulator.h"
#include "platform/clock.h"
#include "platform/text_fields.h"

namespace {

constexpr int kArrayAxes = 6;  // the fixed arrays and the information record hold six axes

std::atomic<KinetraMainWindow*> g_window{nullptr};
std::atomic<Manipulator*> g_manipulator{nullptr};
std::atomic<int> g_stoppedAxes{0};

int32_t Initialize(HWND host, bool show, bool keepManipulator) {
  KinetraMainWindow* window = KinetraMainWindow::Create(host, show);
  if (window == nullptr) return -1;  // no main window can be made in this build or it failed
  g_window = window;
  g_manipulator = keepManipulator ? window->GetManipulator() : nullptr;
  return 0;
}

int32_t StatusCode() {
  Manipulator* m = g_manipulator.load();
  if (m == nullptr) return 3;
  const int n = m->AxisCount();
  int stopped = 0;
  for (int i = 0; i < n; ++i) {
    Axis* axis = m->GetAxis(i);
    if (axis == nullptr) continue;
    if (axis->GetDriverStatus() == 4) return 4;
    if (axis->GetState() == Axis::kStopped) ++stopped;
  }
  if (stopped > g_stoppedAxes.load()) return 2;
  const int state = m->GetState();
  return state == 0 || state == 1 ? state : 3;
}

// Counts the axes already stopped at their targets and waits, about five seconds at most, for the
// manipulator to report a move when some axis has to go.
void AfterMove(Manipulator* m) {
  const int n = m->AxisCount();
  int toMove = 0;
  for (int i = 0; i < n; ++i) {
    Axis* axis = m->GetAxis(i);
    if (axis == nullptr) continue;
    const double gap = std::fabs(axis->GetTargetPosition(true) - axis->GetPosition(true));
    if (axis->GetState() == Axis::kStopped && gap < 0.001) ++g_stoppedAxes;
    if (gap >= 0.001) ++toMove;
  }
  if (toMove == 0) return;
  for (int i = 0; i < 1000 && StatusCode() != 0; ++i) platform::SleepMs(5);
}

// Targets and velocities for every axis: the host's six entries, the present ones beyond them.
bool MoveFromArrays(Manipulator* m, const double* targets, const double* velocities) {
  const int n = m->AxisCount();
  std::vector<double> t(n), v(n);
  for (int i = 0; i < n; ++i) {
    Axis* axis = m->GetAxis(i);
    t[i] = i < kArrayAxes ? targets[i] : (axis ? axis->GetTargetPosition(true) : 0.0);
    v[i] = i < kArrayAxes ? velocities[i] : (axis ? axis->GetVelocity() : 0.0);
  }
  Zelmar::ObjectGuard guard(m);
  return m->MoveAll(t.data(), v.data());
}

int32_t FillInfo(void* record) {
  if (record == nullptr) return -1;
  QLNManipulatorInfo info{};
  Manipulator* m = g_manipulator.load();
  if (m != nullptr) {
    const int n = m->AxisCount();
    info.axisCount = n;
    info.present = 1;
    for (int i = 0; i < n && i < kArrayAxes; ++i) {
      Axis* axis = m->GetAxis(i);
      if (axis == nullptr) continue;
      QLNAxisRecord& r = info.axes[i];
      platform::CopyToField(r.name, sizeof r.name, axis->GetName());
      AnsiString unit;
      axis->GetPositionUnit(&unit);
      platform::CopyToField(r.unit, sizeof r.unit, unit);
      r.rotary = dynamic_cast<RotatoricAxis*>(axis) != nullptr ? 1 : 0;
      r.present = 1;
      r.minPosition = axis->GetMinPosition();
      r.maxPosition = axis->GetMaxPosition();
    }
  }
  std::memcpy(record, &info, sizeof info);
  return 0;
}

void ReadPositions(Manipulator* m, double* positions, double* velocities) {
  const int n = m->AxisCount();
  for (int i = 0; i < n && i < kArrayAxes; ++i) {
    Axis* axis = m->GetAxis(i);
    if (axis == nullptr) continue;
    positions[i] = axis->GetPosition(false);
    velocities[i] = axis->GetVelocity();
  }
}

int32_t LVMove(int32_t index, double target, const double* velocity) {
  Manipulator* m = g_manipulator.load();
  if (m == nullptr) return -1;
  const int n = m->AxisCount();
  std::vector<double> positions(std::max(n, kArrayAxes), 0.0), velocities(std::max(n, kArrayAxes), 0.0);
  for (int i = 0; i < n; ++i)
    if (Axis* axis = m->GetAxis(i)) {
      positions[i] = axis->GetPosition(true);
      velocities[i] = axis->GetVelocity();
    }
  if (index < 0 || index >= n) return -2;
  positions[index] = target;
  if (velocity != nullptr) velocities[index] = *velocity;
  {
    Zelmar::ObjectGuard guard(m);
    if (!m->MoveAll(positions.data(), velocities.data())) return -3;
  }
  AfterMove(m);
  return 0;
}

KinetraServerCommands g_serverCommands;

// Makes the server run the exported functions once the library is loaded, and closes the main
// window when it is unloaded.
struct LibraryLifetime {
  LibraryLifetime() {
    QSD::RegisterDriver();
    Nanotec::RegisterDriver();
    Servo::RegisterDriver();
    RuvoWrapper::SetCommands(&g_serverCommands);
  }
  ~LibraryLifetime() {
    ReleaseManipulatorForm();
    if (RuvoWrapper::GetCommands() == &g_serverCommands) RuvoWrapper::SetCommands(nullptr);
  }
} g_lifetime;

}  // namespace

int32_t ReleaseManipulatorForm() {
  KinetraMainWindow* window = g_window.exchange(nullptr);
  if (window == nullptr) return -1;
  g_manipulator = nullptr;
  delete window;
  return 0;
}

KINETRA_EXPORT void* CreateObject() { return static_cast<AbstractManipulator*>(new WrapperManipulator()); }

KINETRA_EXPORT int32_t QLN_MA_Initialize(int32_t) { return Initialize(nullptr, false, true); }
KINETRA_EXPORT int32_t QLN_MA_InitializeWithPath(int32_t, int32_t) { return Initialize(nullptr, false, true); }
KINETRA_EXPORT int32_t QLN_MA_InitializeEXE(HWND host) { return Initialize(host, true, false); }

KINETRA_EXPORT int32_t QLN_MA_InitializeServer(HWND host) {
  const int32_t result = Initialize(nullptr, false, true);
  if (KinetraMainWindow* window = g_window.load(); result == 0 && window != nullptr) {
    window->SetHostWindow(host);
    if (Manipulator* m = window->GetManipulator()) m->StartServer();
  }
  return result;
}

KINETRA_EXPORT bool QLN_MA_Setup() {
  KinetraMainWindow* window = g_window.load();
  return window != nullptr && g_manipulator.load() != nullptr && window->ShowSetup(false);
}

KINETRA_EXPORT int32_t QLN_MA_Reset() { return 0; }

KINETRA_EXPORT const char* QLN_MA_GetLibInfo() {
  // One text per calling thread, valid until that thread's next call.
  thread_local std::string text;
  Manipulator* m = g_manipulator.load();
  text = m != nullptr ? m->GetVersionText() : AnsiString();
  return text.c_str();
}

KINETRA_EXPORT int32_t QLN_MA_TestCommunication(int32_t) { return 0; }
KINETRA_EXPORT int32_t QLN_MA_GetManipulatorInfo(void* record) { return FillInfo(record); }
KINETRA_EXPORT int32_t QLN_MA_GetAxisInfo(void* record) { return FillInfo(record); }
KINETRA_EXPORT int32_t QLN_MA_Status() { return StatusCode(); }
KINETRA_EXPORT int32_t QLN_MA_InitAxis(int32_t) { return 0; }

KINETRA_EXPORT int32_t QLN_MA_MoveTo(double* targets, double* velocities) {
  g_stoppedAxes = 0;
  Manipulator* m = g_manipulator.load();
  if (m == nullptr || targets == nullptr || velocities == nullptr) return 0;
  if (!MoveFromArrays(m, targets, velocities)) return 0;
  AfterMove(m);
  return 0;
}

KINETRA_EXPORT int32_t QLN_MA_ReadPos(double* positions, double* velocities) {
  Manipulator* m = g_manipulator.load();
  if (m != nullptr && positions != nullptr && velocities != nullptr) ReadPositions(m, positions, velocities);
  return 0;
}

KINETRA_EXPORT int32_t QLN_MA_Stop() {
  if (Manipulator* m = g_manipulator.load()) m->StopAll(false);
  return 0;
}

KINETRA_EXPORT int32_t QLN_MA_GetPath(int32_t) { return 0; }
KINETRA_EXPORT int32_t QLN_MA_SetPath(int32_t) { return 0; }

KINETRA_EXPORT int32_t QLN_MA_GetResolution(int32_t* out, int32_t) {
  if (out != nullptr) *out = 10000;
  return 0;
}

KINETRA_EXPORT int32_t QLN_MA_CheckDistWithRes(int32_t, int32_t) { return 0; }

KINETRA_EXPORT int32_t QLN_MA_LockGUI() {
  if (KinetraMainWindow* window = g_window.load()) window->SetEnabled(false);
  return 0;
}

KINETRA_EXPORT int32_t QLN_MA_UnlockGUI() {
  if (KinetraMainWindow* window = g_window.load()) window->SetEnabled(true);
  return 0;
}

KINETRA_EXPORT int32_t QLN_MA_DisplayMessages(int32_t) { return g_window.load() != nullptr ? 0 : 3; }
KINETRA_EXPORT int32_t QLN_MA_GetError(int32_t) { return 0; }

KINETRA_EXPORT int32_t LV_InitializeManip() {
  if (g_window.load() != nullptr) return 0;
  return Initialize(nullptr, false, true);
}

KINETRA_EXPORT int32_t LV_GetCountAxisOfManip() {
  Manipulator* m = g_manipulator.load();
  return m != nullptr ? m->AxisCount() : -1;
}

KINETRA_EXPORT int32_t LV_StatusManip() { return StatusCode(); }

KINETRA_EXPORT int32_t LV_StopManip() {
  Manipulator* m = g_manipulator.load();
  if (m == nullptr) return -1;
  m->StopAll(false);
  return 0;
}

KINETRA_EXPORT int32_t LV_MoveToAxis(int32_t axis, double target) { return LVMove(axis, target, nullptr); }

KINETRA_EXPORT int32_t LV_MoveToAxisVelocity(int32_t axis, double target, double velocity) {
  return LVMove(axis, target, &velocity);
}

KINETRA_EXPORT int32_t LV_ReadPosManip(double* positions, double* velocities) {
  Manipulator* m = g_manipulator.load();
  if (m == nullptr || positions == nullptr || velocities == nullptr) return -1;
  ReadPositions(m, positions, velocities);
  return 0;
}

KINETRA_EXPORT void GetAxisStatus(int32_t, int32_t) {}
KINETRA_EXPORT int32_t GetControlMenu() { return 0; }

// --- the request server's commands ---

KinetraMainWindow* KinetraServerCommands::Window() { return g_window.load(); }
