// Kept apart from the buffer so that modules which never show a buffer do not need the dialog service.
#include "device/tzmdatastring.h"
#include "platform/dialog_service.h"

void TZMDataString::Show() {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int32_t i = 0; i < length_; ++i) {
    text += kHex[data_[i] >> 4];
    text += kHex[data_[i] & 15];
    text += ' ';
  }
  platform::ShowMessage(text);
}
