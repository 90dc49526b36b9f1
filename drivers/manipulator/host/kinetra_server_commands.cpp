#include "drivers/manipulator/host/kinetra_server_commands.h"

#include "drivers/manipulator/host/exported_functions.h"
#include "drivers/manipulator/host/kinetra_main_window.h"

namespace {

bool HasManipulator() { return LV_GetCountAxisOfManip() >= 0; }

bool HasMainWindow() {
  return WithMainWindow([](KinetraMainWindow*) {});
}

}  // namespace

uint8_t KinetraServerCommands::ShowSetup() {
  uint8_t status = KINETRA_REPLY_NOT_DONE;
  WithMainWindow([&status](KinetraMainWindow* window) {
    // The window's timer shows it on the GUI thread.
    if (window->HasSetupForm() && window->ShowSetup(true)) status = KINETRA_REPLY_DONE;
  });
  return status;
}

uint8_t KinetraServerCommands::Reset() {
  QLN_MA_Reset();
  return KINETRA_REPLY_DONE;
}

uint8_t KinetraServerCommands::GetLibInfo(std::string* text) {
  *text = QLN_MA_GetLibInfo();
  return KINETRA_REPLY_DONE;
}

uint8_t KinetraServerCommands::TestCommunication() {
  QLN_MA_TestCommunication(0);
  return KINETRA_REPLY_DONE;
}

uint8_t KinetraServerCommands::GetManipulatorInfo(uint8_t (&record)[497]) {
  QLN_MA_GetManipulatorInfo(record);
  return KINETRA_REPLY_DONE;
}

uint8_t KinetraServerCommands::Status(uint8_t* code) {
  *code = static_cast<uint8_t>(QLN_MA_Status());
  return KINETRA_REPLY_DONE;
}

uint8_t KinetraServerCommands::InitAxis(int axis) {
  if (!HasManipulator()) return KINETRA_REPLY_NOT_DONE;
  QLN_MA_InitAxis(axis);
  return KINETRA_REPLY_DONE;
}

uint8_t KinetraServerCommands::MoveTo(const double (&targets)[6], const double (&velocities)[6],
                                      const MoveAsk& ask) {
  switch (MoveAllAxes(targets, velocities, ask)) {
    case MoveOutcome::kMoved: return KINETRA_REPLY_DONE;
    case MoveOutcome::kNoManipulator:
    case MoveOutcome::kCancelled:
    case MoveOutcome::kNotAllStarted: return KINETRA_REPLY_NOT_DONE;
    case MoveOutcome::kRefused: break;
  }
  return KINETRA_REPLY_REFUSED;
}

uint8_t KinetraServerCommands::ReadPos(double (&positions)[6], double (&velocities)[6]) {
  return LV_ReadPosManip(positions, velocities) == KINETRA_DONE ? KINETRA_REPLY_DONE : KINETRA_REPLY_NOT_DONE;
}

uint8_t KinetraServerCommands::Stop() {
  return LV_StopManip() == KINETRA_DONE ? KINETRA_REPLY_DONE : KINETRA_REPLY_NOT_DONE;
}

uint8_t KinetraServerCommands::Close() {
  if (!HasMainWindow()) return KINETRA_REPLY_NOT_DONE;
  // The stop goes out first, at once, from the close's own thread as a stop request's does: the rest
  // of the close waits for the window's timer on the GUI thread, which may be busy (a save, a box).
  LV_StopManip();
  const bool told = WithMainWindow([](KinetraMainWindow* window) { window->RequestClose(); });
  return told ? KINETRA_REPLY_DONE : KINETRA_REPLY_NOT_DONE;
}
