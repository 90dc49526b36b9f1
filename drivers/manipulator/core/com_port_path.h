#pragma once
#include <string>

namespace Zelmar {

// The device path a port name stands for: "COMn" is $ORVEX_COM_DIR/COMn when that exists
// (default ./com/), else /dev/ttyS(n-1); a name holding '/' is a path; "None", COM0, negative
// numbers and anything else give the empty text (nothing to open).
std::string ComPortPath(const std::string& name);

// The number after "COM" in a port name, or -1 when the rest is not a plain decimal number.
int ComPortNumber(const std::string& name);

}  // namespace Zelmar
