#pragma once
// What the test program and the loaded test module share: the value type of the "FD" slot.
#include <string>

#include "framework/tzmobject.h"

struct ModuleFrame {
  std::string handledBy;
};

// extern "C" CreateModuleSlots: an owner object containing a TZMSlot1<ModuleFrame*> "FD" and a
// TZMSlot1<int> "Text"; the caller owns it.
using ModuleSlotFactory = TZMObject* (*)();
