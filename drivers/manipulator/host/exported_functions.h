#pragma once
// The plain C functions the library exports for outside hosts (QLN_MA_ with six-axis arrays, LV_
// for one axis by index) and the object interface's entry point.
#include <cstdint>
#include <functional>

#include "platform/win_types.h"

#define KINETRA_EXPORT extern "C" __attribute__((visibility("default")))

// The manipulator information record.
#pragma pack(push, 1)
struct QLNAxisRecord {
  char name[32];
  char unit[32];
  uint8_t rotary;
  uint8_t present;  // always 1
  double minPosition;
  double maxPosition;
};
struct QLNManipulatorInfo {
  int32_t axisCount;
  QLNAxisRecord axes[6];
  uint8_t present;
};
#pragma pack(pop)
static_assert(sizeof(QLNAxisRecord) == 82);
static_assert(sizeof(QLNManipulatorInfo) == 497);

KINETRA_EXPORT void* CreateObject();
KINETRA_EXPORT int32_t QLN_MA_Initialize(int32_t);
KINETRA_EXPORT int32_t QLN_MA_InitializeWithPath(int32_t, int32_t);
KINETRA_EXPORT int32_t QLN_MA_InitializeEXE(HWND host);
KINETRA_EXPORT int32_t QLN_MA_InitializeServer(HWND host);
KINETRA_EXPORT bool QLN_MA_Setup();
KINETRA_EXPORT int32_t QLN_MA_Reset();
KINETRA_EXPORT const char* QLN_MA_GetLibInfo();
KINETRA_EXPORT int32_t QLN_MA_TestCommunication(int32_t);
KINETRA_EXPORT int32_t QLN_MA_GetManipulatorInfo(void* record);
KINETRA_EXPORT int32_t QLN_MA_GetAxisInfo(void* record);
KINETRA_EXPORT int32_t QLN_MA_Status();
KINETRA_EXPORT int32_t QLN_MA_InitAxis(int32_t);
KINETRA_EXPORT int32_t QLN_MA_MoveTo(double* targets, double* velocities);
KINETRA_EXPORT int32_t QLN_MA_ReadPos(double* positions, double* velocities);
KINETRA_EXPORT int32_t QLN_MA_Stop();
KINETRA_EXPORT int32_t QLN_MA_GetPath(int32_t);
KINETRA_EXPORT int32_t QLN_MA_SetPath(int32_t);
KINETRA_EXPORT int32_t QLN_MA_GetResolution(int32_t* out, int32_t);
KINETRA_EXPORT int32_t QLN_MA_CheckDistWithRes(int32_t, int32_t);
KINETRA_EXPORT int32_t QLN_MA_LockGUI();
KINETRA_EXPORT int32_t QLN_MA_UnlockGUI();
KINETRA_EXPORT int32_t QLN_MA_DisplayMessages(int32_t);
KINETRA_EXPORT int32_t QLN_MA_GetError(int32_t);
KINETRA_EXPORT int32_t LV_InitializeManip();
KINETRA_EXPORT int32_t LV_GetCountAxisOfManip();
KINETRA_EXPORT int32_t LV_StatusManip();
KINETRA_EXPORT int32_t LV_StopManip();
KINETRA_EXPORT int32_t LV_MoveToAxis(int32_t axis, double target);
KINETRA_EXPORT int32_t LV_MoveToAxisVelocity(int32_t axis, double target, double velocity);
KINETRA_EXPORT int32_t LV_ReadPosManip(double* positions, double* velocities);
KINETRA_EXPORT void GetAxisStatus(int32_t, int32_t);
KINETRA_EXPORT int32_t GetControlMenu();

class KinetraMainWindow;

// QLN_MA_MoveTo, telling what became of the move (the request server answers with it).
enum class MoveOutcome { kMoved, kNoManipulator, kRefused };
MoveOutcome MoveAllAxes(const double* targets, const double* velocities);

// Closes and deletes the library's main window: -1 without one, else 0. Waits for the calls
// running on it; safe from any thread, also from the GUI thread.
int32_t ReleaseManipulatorForm();
// Runs use with the library's main window while no release can free it; false without one.
bool WithMainWindow(const std::function<void(KinetraMainWindow*)>& use);
