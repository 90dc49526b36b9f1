// A module built on its own copy of the framework, as a plug-in is.
#include "tests/object_model/module_slot.h"

#include "framework/tzmslot.h"

class ModuleSlotOwner : public TZMObject {
 public:
  ModuleSlotOwner() {
    auto* fd = new TZMSlot1<ModuleFrame*>();
    fd->SetName("FD");
    fd->SetCallback(&ModuleSlotOwner::OnFrame, this);
    fd->AddOwnerObject(this);
    auto* text = new TZMSlot1<int>();
    text->SetName("Text");
    text->AddOwnerObject(this);
  }
  void OnFrame(ModuleFrame* frame) {
    if (frame == nullptr) return;  // no data
    frame->handledBy = "module";
  }
};

extern "C" __attribute__((visibility("default"))) TZMObject* CreateModuleSlots() { return new ModuleSlotOwner(); }
