#pragma once
// Whether a configuration file is there to read: asking a missing file through the INI store
// would create it.
#include <string>

// True for an existing regular file; false for an empty path, a directory or an unreadable place.
bool FileExists(const std::string& path);
