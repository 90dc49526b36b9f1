#pragma once
// Symbols of the platform library seen by every module; all else stays hidden.
#define PLATFORM_API __attribute__((visibility("default")))
