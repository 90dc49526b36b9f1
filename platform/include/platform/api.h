#pragma once
// Symbols of the platform library seen by every module; all else stays hidden.
#define PLATFORM_API __attribute__((visibility("default")))
// What the platform's headers compile into each module stays that module's own copy, whatever the
// module's build options: the dynamic linker never binds one module's use to another's copy.
#define PLATFORM_MODULE_LOCAL __attribute__((visibility("hidden")))
