// A masks file of any content loaded into the status decoder, which then decodes a status word:
// the tree stays within its bounds and every word decodes.
#include <cstdint>
#include <string>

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
  fuzz::QuietDialogs();
  fuzz::Input in(data, size);
  const uint64_t word = in.Long();
  TZMIniFile file("");
  file.LoadFromText(in.Rest());

  TZMAdvancedStatusDecoder decoder;
  TZMMaskObject* root = decoder.GetMaskRoot();
  root->LoadParameters("Status", &file);
  if (CountNodes(root) > TZMMaskObject::kMaxNodes + 1) fuzz::Fail("more masks loaded than the bound");
  decoder.OnStatusWord(word);
  decoder.OnStatusWord(~word);

  TZMIniFile saved("");
  root->SaveParameters("Status", &saved);
  TZMMaskObject again;
  again.LoadParameters("Status", &saved);
  if (CountNodes(&again) != CountNodes(root)) fuzz::Fail("a saved tree does not load back whole");
  return 0;
}
