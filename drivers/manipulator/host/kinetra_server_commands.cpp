#include "drivers/manipulator/host/kinetra_server_commands.h"

#include "drivers/manipulator/host/exported_functions.h"
#include "drivers/manipulator/host/kinetra_main_window.h"

namespace {

// Reply statuses of a request that did nothing.
constexpr uint8_t kNoManipulator = 1;
constexpr uint8_t kRefused = 2;

bool HasManipulator() { return LV_GetCountAxisOfManip() >= 0; }

}  // namespace

uint8_t KinetraServerCommands::ShowSetup() {
  uint8_t status = 1;
  WithMainWindow([&status](KinetraMainWindow* window) {
    // The window's timer shows it on the GUI thread.
    if (window->HasSetupForm() && window->ShowSetup(true)) status = 0;
  });
  return status;
}

uint8_t KinetraServerCommands::Reset() {
  QLN_MA_Reset();
  return 0;
}

uint8_t KinetraServerCommands::GetLibInfo(std::string* text) {
  *text = QLN_MA_GetLibInfo();
  return 0;
}

uint8_t KinetraServerCommands::TestCommunication() {
  QLN_MA_TestCommunication(0);
  return 0;
}

uint8_t KinetraServerCommands::GetManipulatorInfo(uint8_t (&record)[497]) {
  QLN_MA_GetManipulatorInfo(record);
  return 0;
}

uint8_t KinetraServerCommands::Status(uint8_t* code) {
  *code = static_cast<uint8_t>(QLN_MA_Status());
  return 0;
}

uint8_t KinetraServerCommands::InitAxis(int axis) {
  if (!HasManipulator()) return kNoManipulator;
  QLN_MA_InitAxis(axis);
  return 0;
}

uint8_t KinetraServerCommands::MoveTo(const double (&targets)[6], const double (&velocities)[6]) {
  switch (MoveAllAxes(targets, velocities)) {
    case MoveOutcome::kMoved: return 0;
    case MoveOutcome::kNoManipulator: return kNoManipulator;
    case MoveOutcome::kRefused: break;
  }
  return kRefused;
}

uint8_t KinetraServerCommands::ReadPos(double (&positions)[6], double (&velocities)[6]) {
  return LV_ReadPosManip(positions, velocities) == 0 ? 0 : kNoManipulator;
}

uint8_t KinetraServerCommands::Stop() {
  return LV_StopManip() == 0 ? 0 : kNoManipulator;
}

uint8_t KinetraServerCommands::Close() {
  return WithMainWindow([](KinetraMainWindow* window) { window->RequestClose(); }) ? 0 : 1;
}
