#pragma once
// The object interface a host drives the manipulator through, and its records: declared once, in
// the installed header, so hosts and the library compile against the same slot order and layout.
#include "include/kinetra.h"
