// A masks file of any content, read as the status decoder reads it, then a status word decoded
// against it: the reader, the load's bounds (children, depth and masks in all) and the match.
// The file is loaded into a mask tree alone, without the plug-in's signals and threads.
#include <cstdint>
#include <string>

#include "framework/relation_ops.h"
#include "framework/tzminifile.h"
#include "fuzz_support.h"
#include "statusdecoder/tzmadvancedstatusdecoder.h"
#include "statusdecoder/tzmmaskobject.h"

namespace {

int CountNodes(TZMObject* node) {
  int n = 1;
  auto* children = node->GetContainedObjectList();
  for (auto it = children->Begin(); it != it.End(); ++it) n += CountNodes(*it);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputDialogs dialogs;
  fuzz::Input in(data, size);
  const uint64_t word = in.Long();
  TZMIniFile file("");
  file.LoadFromText(in.Rest());

  // The decoder is made once: each input loads its own tree into the decoder's root.
  static TZMAdvancedStatusDecoder* decoder = new TZMAdvancedStatusDecoder;
  TZMMaskObject* root = decoder->GetMaskRoot();
  relation::DrainFromBack(*root->GetContainedObjectList(), [](TZMObject* child) { delete child; });
  root->LoadParameters("Status", &file);
  if (CountNodes(root) > TZMMaskObject::kMaxNodes + 1) fuzz::Fail("more masks loaded than the bound");
  decoder->OnStatusWord(word);
  return 0;
}
