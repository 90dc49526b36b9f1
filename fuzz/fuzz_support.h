#pragma once
// What the fuzz targets share: reading the input as a stream of choices and bytes, and dialogs
// that answer at once instead of waiting for a person.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dialog_service.h"

namespace fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = w << 8 | Byte();
    return w;
  }
  uint64_t Long() { return uint64_t{Word()} << 32 | Word(); }
  // Up to max bytes, ended early by a 0 byte (which is used up).
  std::string Text(size_t max) {
    std::string text;
    while (at_ < size_ && text.size() < max) {
      const char c = static_cast<char>(data_[at_++]);
      if (c == '\0') break;
      text.push_back(c);
    }
    return text;
  }
  std::string Rest() {
    std::string rest(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
    at_ = size_;
    return rest;
  }
  // The same, without a copy: valid while the input is.
  std::string_view RestView() {
    const std::string_view rest(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
    at_ = size_;
    return rest;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Every message box of the process answers with its default, shown nowhere; the record of what
// was shown starts empty for each input.
inline platform::ScriptedDialogs& QuietDialogs() {
  static platform::ScriptedDialogs* dialogs = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new platform::ScriptedDialogs;
  }();
  dialogs->Clear();
  return *dialogs;
}

// The dialogs of one input: answered at once, their record emptied again when the input ends, so
// that what an input allocates is freed by that input. libFuzzer runs an input whose allocations
// outnumber its frees a second time and then searches the whole heap for leaks; a record kept
// until the next input made that happen for every input that showed more boxes than the last.
class InputDialogs {
 public:
  InputDialogs() : dialogs_(QuietDialogs()) {}
  ~InputDialogs() { dialogs_.Clear(); }
  InputDialogs(const InputDialogs&) = delete;
  InputDialogs& operator=(const InputDialogs&) = delete;

  platform::ScriptedDialogs* operator->() { return &dialogs_; }

 private:
  platform::ScriptedDialogs& dialogs_;
};

// A failed property: report it the way a sanitizer would, so the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
