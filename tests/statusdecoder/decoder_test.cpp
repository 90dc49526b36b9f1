// The decoder object: what it contains, the matching through real signal connections, its
// own settings key and its copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

#include "decoder_test_support.h"
#include "framework/tzminifile.h"
#include "statusdecoder/tzmadvancedstatusdecoder.h"

namespace {

namespace fs = std::filesystem;

// The node is handed to parent through ContainObject and not deleted here. The returned pointer
// lets a test hang further masks below it, which see only the bits this mask selects.
TZMMaskObject* AddMask(TZMMaskObject* parent, const std::string& name, uint64_t mask, uint32_t length,
                       int32_t state) {
  auto* node = new TZMMaskObject;
  node->SetName(name);
  node->SetMask(mask);
  node->SetMaskLength(length);
  node->SetState(state);
  parent->ContainObject(node);
  return node;
}

// A decoder between two real connections: device emits a word into the slot Status, and the tree
// leaves through Status Tree into receiver. The top node of the received trees shows the name
// LX7Status, so it is set before any word is sent.
struct Wired {
  Wired() {
    decoder.SetName("LX7Status");
    device.ConnectToObject(sdtest::FindContained(&decoder, "Status"));
    sdtest::FindContained(&decoder, "Status Tree")->ConnectToObject(receiver.Slot());
  }
  // Looks the root up by its current name on each call, so it finds nothing once the root has been
  // renamed; keep the pointer before calling SetName on it.
  TZMMaskObject* Root() { return dynamic_cast<TZMMaskObject*>(sdtest::FindContained(&decoder, "MaskObject")); }

  TZMAdvancedStatusDecoder decoder;
  TZMSignal1<uint64_t> device;
  sdtest::TreeReceiver receiver;
};

TEST(TZMAdvancedStatusDecoder, ContainsRootSlotAndSignalsInOrder) {
  TZMAdvancedStatusDecoder decoder;
  EXPECT_EQ(decoder.GetName(), "TZMAdvancedStatusDecoder");
  TZMSet<TZMObject*>* contained = decoder.GetContainedObjectList();
  ASSERT_EQ(contained->Count(), 4);
  // Other tests fetch the root by index 0, which still works after a load has renamed it, so they
  // rely on this order.
  auto* root = dynamic_cast<TZMMaskObject*>(contained->Get(0));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), "MaskObject");
  EXPECT_EQ(root->GetState(), 2);
  EXPECT_EQ(root->GetMask(), ~uint64_t{0});
  EXPECT_EQ(root->GetMaskLength(), 64u);
  EXPECT_NE(dynamic_cast<TZMSlot1<uint64_t>*>(contained->Get(1)), nullptr);
  EXPECT_EQ(contained->Get(1)->GetName(), "Status");
  EXPECT_NE(dynamic_cast<TZMSignal1<TZMObject*>*>(contained->Get(2)), nullptr);
  EXPECT_EQ(contained->Get(2)->GetName(), "Status Tree");
  EXPECT_NE(dynamic_cast<TZMSignal1<bool>*>(contained->Get(3)), nullptr);
  EXPECT_EQ(contained->Get(3)->GetName(), "Error");
  decoder.SetName("LX7Status");
  EXPECT_EQ(contained->Get(1)->GetName(), "Status");
}

TEST(TZMAdvancedStatusDecoder, MatchesTheWorkedExampleAndTheFirstLevelCase) {
  Wired w;
  TZMMaskObject* root = w.Root();
  root->SetName("Controller");
  root->SetMask(0xF0);
  root->SetMaskLength(8);
  TZMMaskObject* high = AddMask(root, "High", 0x8, 4, 3);
  AddMask(high, "Bit", 0x1, 1, 1);
  AddMask(root, "Second", 0x2, 4, 1);
  // 0xD6 under 0xF0 packs to 0xD, binary 1101. High tests 0x8, matches and passes on a single 1,
  // which Bit matches. Second tests 0x2, which is clear in 0xD, so it is left out. The top node
  // carries the decoder's name and state 0, not the root's name Controller.
  w.device.Emit(0xD6);
  ASSERT_EQ(w.receiver.Trees().size(), 1u);
  EXPECT_EQ(w.receiver.Trees()[0], "LX7Status(0)[High(3)[Bit(1)]]");

  Wired v;
  v.Root()->SetMask(0x1);
  AddMask(v.Root(), "One", 0x1, 64, 1);
  AddMask(v.Root(), "Two", 0x2, 64, 1);
  v.device.Emit(0x1);
  EXPECT_EQ(v.receiver.Trees().at(0), "LX7Status(0)[One(1)]");
  // A zero mask selects no bit, so even a word of all ones gives just the top node, but a tree is
  // still emitted.
  v.Root()->SetMask(0x0);
  v.device.Emit(0x1);
  v.device.Emit(~uint64_t{0});
  EXPECT_EQ(v.receiver.Trees().at(1), "LX7Status(0)");
  EXPECT_EQ(v.receiver.Trees().at(2), "LX7Status(0)");
}

TEST(TZMAdvancedStatusDecoder, EachWordGetsItsOwnTreeWithCopiedNodes) {
  Wired w;
  TZMMaskObject* a = AddMask(w.Root(), "A", 0x3, 64, 1);
  w.device.Emit(0x1);
  w.device.Emit(0x1);
  ASSERT_EQ(w.receiver.Trees().size(), 2u);
  EXPECT_EQ(w.receiver.Trees()[0], w.receiver.Trees()[1]);
  EXPECT_EQ(w.receiver.Trees()[0], "LX7Status(0)[A(1)]");
  // The first tree is still alive while the second is built, so the addresses must differ. After
  // the second word only the newest root may be dereferenced; the older pointer is just compared.
  EXPECT_NE(w.receiver.Roots()[0], w.receiver.Roots()[1]);
  // The tree holds copies: the mask tree itself is untouched by the matching.
  TZMObject* last = w.receiver.Roots()[1];
  EXPECT_NE(last->GetContainedObjectList()->Get(0), a);
  EXPECT_EQ(a->GetContainedObjectList()->Count(), 0);
  EXPECT_EQ(w.Root()->GetContainedObjectList()->Count(), 1);
}

TEST(TZMAdvancedStatusDecoder, MaskFileKeyIsReadAndWrittenRelativeToTheProgram) {
  const auto dir = sdtest::ScratchDir("decoder_key");
  const fs::path program = fs::read_symlink("/proc/self/exe");
  // iniPath is set on the root, written is what the save stores. A relative path stays as it is,
  // backslashes included; an absolute one is rewritten relative to the folder of the running test
  // binary, so a file in the sibling folder run gets a leading "../".
  struct KeyCase {
    std::string iniPath;
    std::string written;
  };
  const KeyCase cases[] = {
      {"", ""},
      {"./DeviceStatus/KTH9Status.ini", "./DeviceStatus/KTH9Status.ini"},
      {".\\DeviceStatus\\KTH9Status.ini", ".\\DeviceStatus\\KTH9Status.ini"},
      {(program.parent_path() / "DeviceStatus/KTH9Status.ini").string(), "./DeviceStatus/KTH9Status.ini"},
      {(program.parent_path().parent_path() / "run/DeviceStatus/x.ini").string(), "../run/DeviceStatus/x.ini"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.iniPath);
    TZMAdvancedStatusDecoder decoder;
    decoder.SetName("LX7Status");
    dynamic_cast<TZMMaskObject*>(sdtest::FindContained(&decoder, "MaskObject"))->SetIniPath(c.iniPath);
    TZMIniFile ini("");
    decoder.SaveParameters("LX7Status", &ini);
    EXPECT_EQ(ini.ReadString("LX7Status", "Name", "?"), "LX7Status");
    // The default "?" tells a missing key from an empty one: with no path set, the key is still
    // written, with an empty value.
    EXPECT_EQ(ini.ReadString("LX7Status", "AdvStatusDecoderMaskFile", "?"), c.written);
  }

  // A non-empty key loads the root from section "Status" of the same store.
  TZMIniFile ini("");
  ini.WriteString("Decoder", "AdvStatusDecoderMaskFile", "./DeviceStatus/KTH9Status.ini");
  ini.WriteString("Decoder", "Name", "Renamed");
  ini.WriteString("Status", "Name", "From store");
  ini.WriteInteger("Status", "ContainedCount", 1);
  TZMAdvancedStatusDecoder decoder;
  decoder.LoadParameters("Decoder", &ini);
  EXPECT_EQ(decoder.GetName(), "TZMAdvancedStatusDecoder");  // the object keys are not read
  auto* root = dynamic_cast<TZMMaskObject*>(decoder.GetContainedObjectList()->Get(0));
  EXPECT_EQ(root->GetName(), "From store");
  EXPECT_EQ(root->GetIniPath(), "./DeviceStatus/KTH9Status.ini");
  EXPECT_EQ(root->GetContainedObjectList()->Count(), 1);

  // An empty key leaves the root alone.
  TZMAdvancedStatusDecoder untouched;
  // The section Nothing has no mask file key. The store still holds the section Status from above,
  // so an unwanted load would show as the name "From store".
  untouched.LoadParameters("Nothing", &ini);
  EXPECT_EQ(untouched.GetContainedObjectList()->Get(0)->GetName(), "MaskObject");
}

TEST(TZMAdvancedStatusDecoder, CopyIsAFreshDecoderOwnedByTheOriginal) {
  auto original = std::make_unique<TZMAdvancedStatusDecoder>();
  original->SetName("LX7Status");
  AddMask(dynamic_cast<TZMMaskObject*>(original->GetContainedObjectList()->Get(0)), "A", 1, 64, 1);
  // The copy belongs to original and must not be deleted here; the mask A is not carried over.
  TZMObject* copy = original->CreateCopy();
  auto* decoder = dynamic_cast<TZMAdvancedStatusDecoder*>(copy);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->GetName(), "TZMAdvancedStatusDecoder");
  EXPECT_EQ(decoder->GetBaseObject(), original.get());
  EXPECT_TRUE(original->GetCopyList()->Contains(copy));
  ASSERT_EQ(decoder->GetContainedObjectList()->Count(), 4);
  EXPECT_EQ(decoder->GetContainedObjectList()->Get(0)->GetContainedObjectList()->Count(), 0);

  sdtest::TreeReceiver receiver;
  TZMSignal1<uint64_t> device;
  device.ConnectToObject(sdtest::FindContained(decoder, "Status"));
  sdtest::FindContained(decoder, "Status Tree")->ConnectToObject(receiver.Slot());
  device.Emit(0x1);
  EXPECT_EQ(receiver.Trees().at(0), "TZMAdvancedStatusDecoder(0)");
  original.reset();  // deletes the copy with it; its signals leave the connections
  // With the copy gone this word reaches no slot, so the count stays at 1.
  device.Emit(0x1);
  EXPECT_EQ(receiver.Trees().size(), 1u);
}

}  // namespace
