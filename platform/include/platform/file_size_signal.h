#pragma once
// A write past the process's file-size limit (RLIMIT_FSIZE) raises SIGXFSZ, whose default action
// ends the program on the spot: with axes moving and a half-written save beside the file.
#include "platform/api.h"

namespace platform {

// Ignores SIGXFSZ for the whole process, so such a write fails with EFBIG ("File too large") and
// the save that made it reports that. For our programs' main(), before any thread starts; a
// handler the program set up itself is left alone.
PLATFORM_API void KeepRunningPastFileSizeLimit();

}  // namespace platform
