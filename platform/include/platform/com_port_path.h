#pragma once
// The COM-port map: which device a port name opens.
#include <string>

#include "platform/api.h"

namespace platform {

// "COMn" (any letter case) is $ORVEX_COM_DIR/COMn when that entry exists, even as a dangling
// link (default directory ./com/), else /dev/ttyS(n-1); a name holding '/' is that path; "None",
// COM0, negative numbers and anything else give the empty text (nothing to open).
PLATFORM_API std::string ComPortPath(const std::string& name);

// The number after "COM" in a port name, or -1 when the rest is not a plain decimal number.
PLATFORM_API int ComPortNumber(const std::string& name);

}  // namespace platform
