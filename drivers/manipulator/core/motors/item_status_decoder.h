#pragma once
// One status code of a controller with its text.
#include "platform/win_types.h"

struct ItemStatusDecoder {
  int code = 0;
  AnsiString text;
};
