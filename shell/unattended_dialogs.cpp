/*
 * Builds a dialog backend that answers at once without showing anything. Each callback set here
 * writes one line to standard error through ToStderr and returns what a dismissed dialog would
 * give. The callbacks hold no shared state, so the returned backend does not depend on anything
 * that must be kept alive.
 */
#include "shell/unattended_dialogs.h"

#include <cstdio>
#include <string>

#include "platform/vcl_form.h"

namespace {

void ToStderr(const char* kind, const std::string& caption, const std::string& text) {
  std::string line = std::string("[") + kind + "] ";
  if (!caption.empty()) line += caption + ": ";
  line += text + '\n';
  // The line goes out in a single call, which holds the stream's lock, so other threads' stdio
  // output cannot split it.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The answer of a box closed without a button: the one that starts nothing.
int32_t ClosedAnswer(uint32_t flags) {
  // The mask drops icon and default-button bits, so MB_YESNO combined with an icon still gives
  // IDNO.
  switch (flags & platform::MB_TYPEMASK) {
    case platform::MB_OKCANCEL:
    case platform::MB_YESNOCANCEL:
    case platform::MB_RETRYCANCEL: return platform::IDCANCEL;
    case platform::MB_YESNO: return platform::IDNO;
    case platform::MB_ABORTRETRYIGNORE: return platform::IDABORT;
    default: return platform::IDOK;
  }
}

}  // namespace

platform::DialogBackend UnattendedDialogs() {
  platform::DialogBackend b;
  b.messageBox = [](HWND, const std::string& text, const std::string& caption, uint32_t flags) {
    ToStderr("MessageBox", caption, text);
    return ClosedAnswer(flags);
  };
  b.showMessage = [](const std::string& text) { ToStderr("ShowMessage", "", text); };
  b.inputBox = [](const std::string& caption, const std::string& prompt, const std::string& def) {
    ToStderr("InputBox", caption, prompt);
    return def;
  };
  auto noFile = [](const char* kind) {
    // The inner lambda keeps only the pointer; that works because both callers pass string
    // literals.
    return [kind](const std::string& title, const std::string&, const std::string& initial) {
      ToStderr(kind, title, initial);
      return std::optional<std::string>();
    };
  };
  b.openFile = noFile("OpenFile");
  b.saveFile = noFile("SaveFile");
  b.openFiles = [](const std::string& title, const std::string&, const std::string& initial) {
    ToStderr("OpenFile", title, initial);
    return std::vector<std::string>();
  };
  b.modalForm = [](platform::VclForm& form) {
    ToStderr("Form", form.Caption(), "");
    return static_cast<int32_t>(platform::mrCancel);
  };
  return b;
}
