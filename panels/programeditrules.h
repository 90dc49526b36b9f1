#pragma once
// The program editor's rules without windows: how cells show numbers and named values, which
// in-place editor a selected row gets and how it is set up (bounds, mask, names), and the kind
// of a program signal. The form applies them; tests check them as one table.
#include <vector>

#include "framework/tzmsignal.h"
#include "platform/win_types.h"

namespace ProgramEditRules {

// A Channel cell holds a whole number from 1 to 100 (the zone or channel, counted from 1).
constexpr int kChannelMinimum = 1;
constexpr int kChannelMaximum = 100;
// The mask of a number editor whose signal or channel names none.
inline constexpr const char* kDefaultMask = "0.00";

// Parts of a "\n"- or ";"-separated list; an empty text has none.
std::vector<AnsiString> Split(const AnsiString& text, char separator);
// Position of text among names, without regard to case; -1 when absent.
int IndexOfName(const std::vector<AnsiString>& names, const AnsiString& text);
// The name at trunc(value); empty outside the list.
AnsiString ByName(const std::vector<AnsiString>& names, double value);
// The stored SignalType (0..7) of a program signal by its class; value-less and unknown give 4.
int SignalTypeOf(TZMSignal* signal);

// What the editor keeps of a measurement channel's description.
struct Channel {
  AnsiString name;
  AnsiString mask;         // "enum", an exponent mask, or a number mask
  AnsiString description;  // for an enumeration: the item names separated by ';'
  bool IsEnum() const;
  bool IsExponent() const;
  std::vector<AnsiString> Items() const;
  // A value as the Min and Max cells show it: by item name, in exponent form, or plain.
  AnsiString Text(double value) const;
};

// The in-place editors of a selected parameter row.
struct ParameterEditors {
  bool channel = false;  // ChannelEdit, bounds kChannelMinimum..kChannelMaximum
  bool value = false;    // ValueEdit, a number with valueMask
  bool names = false;    // NameComboBox listing valueNames
  AnsiString valueMask;
  std::vector<AnsiString> valueNames;
  int nameIndex = -1;  // the entry the Value cell shows, -1 none
};
// signalType as stored (5 is a text signal: its free text is never turned into a number);
// signalDescription is the description of the row's signal object (its number mask).
ParameterEditors ForParameter(const AnsiString& channelCell, const AnsiString& valueCell, int signalType,
                              const AnsiString& signalDescription, const std::vector<AnsiString>& valueNames);

// The in-place editors of a selected range row.
struct RangeEditors {
  bool combo = false;  // RangeComboBox over both cells (an enumeration channel)
  bool panel = false;  // EditRangePanel: Min and Max number edits with mask
  AnsiString mask;
  std::vector<AnsiString> items;
  int itemIndex = -1;  // the item the Min cell shows, -1 none
};
// channel null: the row has no channel description, so it gets no editor.
RangeEditors ForRange(const Channel* channel, const AnsiString& minCell);

}  // namespace ProgramEditRules
