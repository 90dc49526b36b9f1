/*
 * Decides, without touching a window, how the program editor shows values and which in-place
 * editor a row gets. Cell texts, signal classes and channel masks go in; display text or a small
 * description of the wanted editors comes out, which the form then applies. The functions keep no
 * state. Names are compared without regard to case throughout.
 */
#include "panels/programeditrules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/runtime_text.h"

namespace ProgramEditRules {

namespace {
// Works byte by byte; the unsigned char parameter matters because tolower is undefined for
// negative values.
AnsiString Lower(AnsiString text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}
}  // namespace

// Empty parts are kept, so positions stay meaningful: "a;;b" gives "a", "" and "b", and "a;" gives
// "a" and "".
std::vector<AnsiString> Split(const AnsiString& text, char separator) {
  std::vector<AnsiString> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start));
    if (end == AnsiString::npos) break;
    start = end + 1;
  }
  return parts;
}

// With duplicate names the first one wins.
int IndexOfName(const std::vector<AnsiString>& names, const AnsiString& text) {
  const AnsiString wanted = Lower(text);
  for (size_t i = 0; i < names.size(); ++i)
    if (Lower(names[i]) == wanted) return int(i);
  return -1;
}

AnsiString ByName(const std::vector<AnsiString>& names, double value) {
  // NaN and infinities must go before the cast to size_t, which is undefined for them. With three
  // names, 2.9 gives the third and 3 gives an empty text.
  if (!std::isfinite(value)) return {};
  const double index = std::trunc(value);
  if (index < 0 || index >= double(names.size())) return {};
  return names[size_t(index)];
}

// A null signal fails every cast and also ends as 4.
int SignalTypeOf(TZMSignal* signal) {
  if (dynamic_cast<TZMSignal1<double>*>(signal)) return 0;
  if (dynamic_cast<TZMSignal1<bool>*>(signal)) return 1;
  if (dynamic_cast<TZMSignal2<int, bool>*>(signal)) return 2;
  if (dynamic_cast<TZMSignal2<int, double>*>(signal)) return 3;
  if (dynamic_cast<TZMSignal1<AnsiString>*>(signal)) return 5;
  if (dynamic_cast<TZMSignal1<int>*>(signal)) return 6;
  if (dynamic_cast<TZMSignal2<int, int>*>(signal)) return 7;
  return 4;
}

bool Channel::IsEnum() const { return Lower(mask) == "enum"; }

bool Channel::IsExponent() const {
  const AnsiString lower = Lower(mask);
  return lower == "0.00e+00" || lower == "0.00e+0";
}

std::vector<AnsiString> Channel::Items() const { return Split(description, ';'); }

// An enumeration value outside the item list gives an empty text, not a number.
AnsiString Channel::Text(double value) const {
  if (IsEnum()) return ByName(Items(), value);
  if (IsExponent()) return platform::FormatFloat("0.00E+00", value);
  return platform::FloatToStr(value);
}

ParameterEditors ForParameter(const AnsiString& channelCell, const AnsiString& valueCell, int signalType,
                              const AnsiString& signalDescription, const std::vector<AnsiString>& valueNames) {
  ParameterEditors editors;
  editors.channel = !channelCell.empty();
  editors.valueMask = signalDescription.empty() ? AnsiString(kDefaultMask) : signalDescription;
  // A name list takes precedence over the number edit, even for a text signal. Without one, a
  // number edit needs a filled Value cell: "12.5" with type 0 gets one, an empty cell does not.
  if (!valueNames.empty()) {
    editors.names = true;
    editors.valueNames = valueNames;
    editors.nameIndex = IndexOfName(valueNames, valueCell);
  } else {
    editors.value = !valueCell.empty() && signalType != 5;
  }
  return editors;
}

RangeEditors ForRange(const Channel* channel, const AnsiString& minCell) {
  RangeEditors editors;
  if (channel == nullptr) return editors;
  if (channel->IsEnum()) {
    editors.combo = true;
    editors.items = channel->Items();
    // The Min cell is enough, since an enumeration row holds the same item in Min and Max.
    editors.itemIndex = IndexOfName(editors.items, minCell);
  } else {
    editors.panel = true;
    editors.mask = channel->mask.empty() ? AnsiString(kDefaultMask) : channel->mask;
  }
  return editors;
}

}  // namespace ProgramEditRules
