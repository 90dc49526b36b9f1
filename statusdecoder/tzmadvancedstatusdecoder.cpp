#include "statusdecoder/tzmadvancedstatusdecoder.h"

#include <memory>

#include "framework/tzminifile.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "statusdecoder/mask_bits.h"
#include "statusdecoder/program_relative_path.h"
#include "statusdecoder/tzmmaskobject.h"

TZMAdvancedStatusDecoder::TZMAdvancedStatusDecoder() {
  SetName("TZMAdvancedStatusDecoder");
  maskRoot_ = new TZMMaskObject;
  maskRoot_->AddOwnerObject(this);

  statusSlot_ = new TZMSlot1<uint64_t>;
  statusSlot_->SetName("Status");
  statusSlot_->SetCallback(&TZMAdvancedStatusDecoder::OnStatusWord, this);
  statusSlot_->AddOwnerObject(this);

  treeSignal_ = new TZMSignal1<TZMObject*>;
  treeSignal_->SetName("Status Tree");
  treeSignal_->AddOwnerObject(this);

  // Part of the decoder's interface for its peers; the decoder itself has nothing to report.
  errorSignal_ = new TZMSignal1<bool>;
  errorSignal_->SetName("Error");
  errorSignal_->AddOwnerObject(this);
}

TZMAdvancedStatusDecoder::~TZMAdvancedStatusDecoder() { delete currentResult_.exchange(nullptr); }

void TZMAdvancedStatusDecoder::OnStatusWord(uint64_t word) {
  // Held here until it is the current result, so a failed allocation or a throwing
  // receiver leaves nothing behind.
  auto result = std::make_unique<TZMMaskObject>();
  const AnsiString rootName = maskRoot_->GetName();
  if (rootName.find("File not exist") != AnsiString::npos) {
    result->SetName(rootName);
    result->SetState(2);
  } else {
    result->SetName(GetName());
    result->SetState(0);
  }
  // The result node stands in for the root: a matching root's children hang directly under it.
  const uint64_t rootMask = maskRoot_->MaskForMatching();
  if ((word & rootMask) != 0) {
    const uint64_t childWord = maskbits::PackBits(word, rootMask, maskRoot_->MaskLengthForMatching());
    MatchChildren(childWord, maskRoot_, result.get());
  }
  treeSignal_->Emit(result.get());
  // Only now, with the new tree delivered, is the previous one of no use to any receiver.
  delete currentResult_.exchange(result.release());
}

void TZMAdvancedStatusDecoder::MatchMasks(uint64_t word, TZMMaskObject* node, TZMMaskObject* parent) {
  if (node == nullptr) return;
  const uint64_t mask = node->MaskForMatching();
  if ((word & mask) == 0) return;
  auto* copy = static_cast<TZMMaskObject*>(node->CreateCopy());
  parent->ContainObject(copy);
  MatchChildren(maskbits::PackBits(word, mask, node->MaskLengthForMatching()), node, copy);
}

// The mask tree does not change once status words arrive, so its children are walked with the
// list's iterator (one step per child) instead of by index.
void TZMAdvancedStatusDecoder::MatchChildren(uint64_t word, TZMMaskObject* node, TZMMaskObject* parent) {
  TZMSet<TZMObject*>* children = node->GetContainedObjectList();
  for (auto it = children->Begin(); it != it.End(); ++it) {
    MatchMasks(word, dynamic_cast<TZMMaskObject*>(*it), parent);
  }
}

void TZMAdvancedStatusDecoder::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (ini == nullptr) return;
  const AnsiString maskFile = ini->ReadString(section, "AdvStatusDecoderMaskFile", "");
  if (maskFile.empty()) return;
  maskRoot_->LoadParameters("Status", ini);
  maskRoot_->SetIniPath(maskFile);
}

void TZMAdvancedStatusDecoder::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  TZMObject::SaveParameters(section, ini);
  if (ini == nullptr) return;
  const AnsiString path = maskRoot_->GetIniPath();
  AnsiString text;
  if (!path.empty()) text = path[0] == '.' ? path : ProgramRelativePath(path);
  ini->WriteString(section, "AdvStatusDecoderMaskFile", text);
}

TZMObject* TZMAdvancedStatusDecoder::CreateCopy() {
  auto* copy = new TZMAdvancedStatusDecoder;
  copy->SetBaseObject(this);
  RegisterCopy(copy);
  return copy;
}
