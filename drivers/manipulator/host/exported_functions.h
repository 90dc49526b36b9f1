#pragma once
// The library's side of the plain C functions it exports for outside hosts (declared, with their
// records, in the installed include/kinetra.h) and what its windows need of them.
#include <cstdint>
#include <functional>

#include "drivers/manipulator/core/axis/stops_and_starts.h"
#include "include/kinetra.h"
#include "platform/win_types.h"

// The library's definitions are checked against the installed header's declarations.
#define KINETRA_EXPORT extern "C" KINETRA_API

class KinetraMainWindow;

// QLN_MA_MoveTo, telling what became of the move (the request server answers with it): kMoved once
// every axis it asked to move was started; kCancelled when a stop, or the move's withdrawal, came
// before any of its starts went out; kNotAllStarted when some went out but not every axis was
// started (a controller did not take its start, which its message names; a No; a stop between).
// Asked at `ask`'s stop number; the form without an ask is asked now.
enum class MoveOutcome { kMoved, kNoManipulator, kRefused, kCancelled, kNotAllStarted };
MoveOutcome MoveAllAxes(const double* targets, const double* velocities, const MoveAsk& ask);
MoveOutcome MoveAllAxes(const double* targets, const double* velocities);

// Closes and deletes the library's main window: -1 without one, else 0. Waits for the calls
// running on it; safe from any thread, also from the GUI thread.
int32_t ReleaseManipulatorForm();
// Runs use with the library's main window while no release can free it; false without one.
bool WithMainWindow(const std::function<void(KinetraMainWindow*)>& use);
