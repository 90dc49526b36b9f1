#pragma once
#include <cstdint>

namespace Zelmar {

// Sets any baud rate on an open tty through termios2/BOTHER (rates termios has no constant for,
// such as 56000). Keeps every other line setting. Returns 0 or the errno of the failed ioctl.
int SetLineRate(int fd, uint32_t baudRate);

}  // namespace Zelmar
