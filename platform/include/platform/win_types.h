#pragma once
// Fixed-width stand-ins for the Windows types that cross module and file boundaries.
#include <cstdint>
#include <string>

using AnsiString = std::string;  // 8-bit text, UTF-8 on Linux

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// An opaque window handle of our message layer, valid across modules.
struct HWND__;
using HWND = HWND__*;
// An opaque module handle (the dlopen handle of a module, or null for the caller's own).
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
