#pragma once
// Where a port name leads: "COMn" to $ORVEX_COM_DIR/COMn (default ./com/) when that exists,
// else /dev/ttyS(n-1); a name with a '/' is a path; "None", COM0 and negative numbers lead nowhere.
#include <optional>
#include <string>

namespace vorlet {
std::optional<std::string> ResolvePortPath(const std::string& name);
}
