/*
 * Reads the line's settings, replaces only the input and output speeds and writes them back; false
 * means one of the two ioctl calls failed.
 */
#include "serial_baud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vorlet {

bool SetLineBaudRate(int fd, uint32_t baud) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~CBAUD;
  tio.c_cflag |= BOTHER;
  tio.c_cflag &= ~(CBAUD << IBSHIFT);
  tio.c_cflag |= BOTHER << IBSHIFT;
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace vorlet
