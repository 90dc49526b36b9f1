#pragma once
// How our own host (kinetra_host) tells the library that it ends the library itself, in order,
// when a remote close reaches its window: the window it gives QLN_MA_InitializeServer answers
// this registered message with kHostEndsLibraryAnswer. Every other host's window answers 0 (or is
// no window of ours), and for those hosts the remote close stops the axes, releases the library
// and then posts WM_CLOSE to the window. File > Exit in the library's window tells our own host
// alone, by kHostExitMessage: no other host's window hears of it.
#include "platform/win_types.h"

inline constexpr const char* kHostEndsLibraryMessage = "Kinetra: does the host end the library itself?";
inline constexpr LRESULT kHostEndsLibraryAnswer = 0x4B45;  // an answer no default procedure gives
// Posted to that window on File > Exit in the library's main window (and on a close where no tray
// icon could bring the window back), only when it answered kHostEndsLibraryAnswer: our host ends.
inline constexpr const char* kHostExitMessage = "Kinetra: File > Exit was chosen in the library's window";
