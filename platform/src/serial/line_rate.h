#pragma once
// Any baud rate on an open tty through termios2/BOTHER (termios has no 7200, 28800, 56000 ...).
// Kept apart because the kernel's termios2 header clashes with <termios.h>.
#include <cstdint>

namespace platform {
// Keeps every other line setting. Returns 0 or the errno of the failed ioctl.
int SetLineRate(int fd, uint32_t baudRate);
}  // namespace platform
