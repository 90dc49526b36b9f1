#pragma once
// Paths written for Windows, as the run directory holds them on Linux.
#include <optional>
#include <string>

#include "platform/api.h"

namespace platform {

// Backslashes become '/', a library's ".dll" becomes ".so", the run layout's folders are lower
// case (".\dll\Objects\Vorlet.dll" is "./dll/objects/Vorlet.so"; "DeviceStatus" is kept), and a
// leading single backslash means the current directory ("\dll\x.dll" is "./dll/x.so").
PLATFORM_API std::string ToLinuxPath(const std::string& path);

// A drive letter ("C:\m\a.zcf") or a network share ("\\server\x"): a path from another machine,
// reported as not found and never guessed.
PLATFORM_API bool IsForeignPath(const std::string& path);

// The Linux path to open: absolute when it starts with '/', else against the current directory.
// Empty for a foreign path.
PLATFORM_API std::optional<std::string> ResolvePath(const std::string& path);

// The running program's file (/proc/self/exe) and its folder with a trailing '/'.
PLATFORM_API std::string ExecutablePath();
PLATFORM_API std::string ExecutableDirectory();

// The run-time's file-name helpers; both separators count.
PLATFORM_API std::string ExtractFilePath(const std::string& path);  // up to and with the last separator
PLATFORM_API std::string ExtractFileName(const std::string& path);
PLATFORM_API std::string ExtractFileExt(const std::string& path);  // with the dot, "" when none
PLATFORM_API std::string ChangeFileExt(const std::string& path, const std::string& ext);

}  // namespace platform
