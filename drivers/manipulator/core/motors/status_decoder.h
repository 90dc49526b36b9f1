#pragma once
// The status texts of one axis: a code-to-text table with state-dependent texts and a suffix for
// switched-off limit switches.
#include "drivers/manipulator/core/motors/item_status_decoder.h"
#include "framework/zelmar_list.h"

class StatusDecoder {
 public:
  StatusDecoder() = default;
  ~StatusDecoder();
  StatusDecoder(const StatusDecoder&) = delete;
  StatusDecoder& operator=(const StatusDecoder&) = delete;

  void Add(int code, const AnsiString& text);
  // Replaces the text of the first item with that code; nothing when there is none.
  void SetText(int code, const AnsiString& text);
  int Count();
  // The item at index, or null; the item stays owned by the decoder.
  ItemStatusDecoder* Item(int index);
  void SetLSOff(bool off);
  bool IsLSOff();
  // The text for a controller status code while the axis is in axisState.
  AnsiString Text(int code, int axisState);

 private:
  Zelmar::List<ItemStatusDecoder*> items_;
  bool lsOff_ = false;  // under the items' lock
};
