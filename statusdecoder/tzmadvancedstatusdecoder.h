#pragma once
// The status decoder of the plug-in: every 64-bit status word that reaches its slot "Status"
// is matched against its mask tree, and the tree of matching masks is emitted on "Status Tree".
#include <atomic>
#include <cstdint>

#include "statusdecoder/tzmstatusdecoder.h"

class TZMMaskObject;
template <class T> class TZMSignal1;
template <class T> class TZMSlot1;

class TZMAdvancedStatusDecoder : public TZMStatusDecoder {
 public:
  TZMAdvancedStatusDecoder();
  // Deletes the last emitted result tree with the contained objects.
  ~TZMAdvancedStatusDecoder() override;

  // "AdvStatusDecoderMaskFile": when not empty, the mask root loads section "Status" of ini.
  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  // The object keys, then "AdvStatusDecoderMaskFile" (the root's path, relative to the program).
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  // A fresh decoder (own empty mask root, no tables) registered as this one's copy.
  TZMObject* CreateCopy() override;

  // Builds the result tree of one status word and emits it. The tree stays valid until the
  // next word's tree has been emitted: a receiver copies what it keeps during delivery.
  void OnStatusWord(uint64_t word);
  // Adds to parent a copy of node, with copies of its matching children, when word matches it.
  void MatchMasks(uint64_t word, TZMMaskObject* node, TZMMaskObject* parent);

  TZMMaskObject* GetMaskRoot() const { return maskRoot_; }

 private:
  // MatchMasks for each child of node, in order.
  void MatchChildren(uint64_t word, TZMMaskObject* node, TZMMaskObject* parent);

  TZMMaskObject* maskRoot_;
  TZMSlot1<uint64_t>* statusSlot_;
  TZMSignal1<TZMObject*>* treeSignal_;
  TZMSignal1<bool>* errorSignal_;
  std::atomic<TZMMaskObject*> currentResult_{nullptr};
};
