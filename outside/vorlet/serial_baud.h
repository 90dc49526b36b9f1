#pragma once
// Sets any baud rate on a serial line through termios2/BOTHER (termios has no 7200, 28800, 56000 ...).
// Kept apart because the kernel's termios2 header clashes with <termios.h>.
#include <cstdint>

namespace vorlet {
bool SetLineBaudRate(int fd, uint32_t baud);
}
