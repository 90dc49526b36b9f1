// A status-decoder stand-in for the driver container's tests: the named objects the container
// joins ("MaskObject", "Status", "Status Tree"), a mask object that reads its name from an INI file.
#include <atomic>
#include <new>

#include "framework/tzmabstractinifile.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "platform/dynamic_library.h"

namespace {
std::atomic<int> g_statusWords{0};
std::atomic<int> g_decoders{0};
}  // namespace

class TestMaskObject : public TZMObject {
 public:
  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override {
    // With no "Name" entry the object is called "File not exist", so a failed load shows in its
    // name. A null file leaves the name as it was.
    if (ini) SetName(ini->ReadString(section, "Name", "File not exist"));
  }
};

class TestDecoder : public TZMObject {
 public:
  TestDecoder() {
    ++g_decoders;
    SetName("TZMAdvancedStatusDecoder");
    // The container finds this object by the name "MaskObject"; loading its parameters then
    // replaces that name by the one in the file.
    auto* mask = new TestMaskObject();
    mask->SetName("MaskObject");
    mask->AddOwnerObject(this);
    status_ = new TZMSlot1<uint64_t>();
    status_->SetName("Status");
    status_->SetCallback(&TestDecoder::OnStatus, this);
    status_->AddOwnerObject(this);
    tree_ = new TZMSignal1<TZMObject*>();
    tree_->SetName("Status Tree");
    tree_->AddOwnerObject(this);
  }
  ~TestDecoder() override { --g_decoders; }
  // The value of the status word is ignored. Each word is counted and then answered by sending the
  // decoder itself as the root of the tree.
  void OnStatus(uint64_t) { ++g_statusWords; tree_->Emit(this); }

 private:
  TZMSlot1<uint64_t>* status_;
  TZMSignal1<TZMObject*>* tree_;
};

PLATFORM_PLUGIN_ABI();

// Gives null instead of throwing when there is no memory for the decoder object.
extern "C" __attribute__((visibility("default"))) TZMObject* CreateObject() { return new (std::nothrow) TestDecoder(); }
extern "C" __attribute__((visibility("default"))) int TestDecoderStatusWords() { return g_statusWords.load(); }
extern "C" __attribute__((visibility("default"))) int TestDecoderCount() { return g_decoders.load(); }
