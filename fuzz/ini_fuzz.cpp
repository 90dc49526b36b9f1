// The INI store's reader on any text. What it writes must read back to the same text, and a
// value the store accepts must come back unchanged after a write and a read.
#include <cstdint>
#include <string>

#include "framework/tzminifile.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputDialogs dialogs;
  fuzz::Input in(data, size);
  const std::string section = in.Text(40);
  const std::string key = in.Text(40);
  const std::string value = in.Text(200);
  const std::string text = in.Rest();

  TZMIniFile first("");
  first.LoadFromText(text);
  const std::string written = first.ToText();
  TZMIniFile second("");
  second.LoadFromText(written);
  if (second.ToText() != written) fuzz::Fail("the store's own text does not read back the same");

  const size_t shown = dialogs->Shown().size();
  second.WriteString(section, key, value);
  if (section.empty() || key.empty() || dialogs->Shown().size() != shown) return 0;  // not stored
  TZMIniFile third("");
  third.LoadFromText(second.ToText());
  if (third.ReadString(section, key, "") != value) fuzz::Fail("an accepted value does not read back");
  return 0;
}
