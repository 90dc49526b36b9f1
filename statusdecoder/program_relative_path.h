#pragma once
// A path as seen from the folder of the running program, in the form stored in settings files.
#include "platform/win_types.h"

// "./sub/file" or "../other/file" with '/' separators, relative to the folder of the
// program's executable; the path unchanged when no relative form can be made.
AnsiString ProgramRelativePath(const AnsiString& path);
