// One program starting on a run directory: "driver" builds the driver as the shell does
// (CreateDriver), "c-interface" as a C host does (InitKTH). Both wait for a go on standard input
// after telling "ready", so two of them load the status masks at the same moment. The exit code
// says whether the masks were read: 0 yes, 1 no, 2 the probe could not run.
#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/tzmdriverdll.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"

namespace {

bool MasksFailed(const platform::ScriptedDialogs& dialogs) {
  for (const platform::DialogRecord& shown : dialogs.Shown()) {
    std::fprintf(stderr, "shown: %s\n", shown.text.c_str());
    if (shown.text.find("KTH9Status.ini") != std::string::npos) return true;
  }
  return false;
}

// What the driver loads before it reads the masks is loaded here first, so that both programs
// come to the masks within a fraction of a millisecond of each other.
void Preload(const std::string& dir) {
  for (const char* plugin : {"/dll/objects/Maskora.so", "/dll/objects/Vorlet.so", "/dll/forms/Ostrel.so",
                             "/dll/forms/Birrel.so", "/dll/forms/Dallor.so"})
    dlopen((dir + plugin).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void WaitForGo() {
  std::printf("ready\n");
  std::fflush(stdout);
  char go = 0;
  [[maybe_unused]] ssize_t n = read(0, &go, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s driver|c-interface LIBRARY RUN_DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (!library) return 2;
  platform::ScriptedDialogs dialogs;
  if (mode == "driver") {
    QApplication app(argc, argv);
    auto create = reinterpret_cast<TZMAbstractDriverDLL* (*)(char*, int32_t)>(dlsym(library, "CreateDriver"));
    if (!create) return 2;
    Preload(argv[3]);
    WaitForGo();
    TZMAbstractDriverDLL* driver = create(argv[3], 1);
    auto* assembled = dynamic_cast<TZMDriverDLL*>(driver);
    const bool loaded = assembled && FindContainedObject(assembled->GetDecoder(), "KTH9 Status") != nullptr;
    delete driver;
    return loaded && !MasksFailed(dialogs) ? 0 : 1;
  }
  if (mode == "c-interface") {
    auto init = reinterpret_cast<int32_t (*)(const char*)>(dlsym(library, "InitKTH"));
    auto close = reinterpret_cast<int32_t (*)()>(dlsym(library, "CloseKTH"));
    if (!init || !close) return 2;
    Preload(argv[3]);
    platform::EnsureGuiThread();
    WaitForGo();
    if (init(argv[3]) != 0) return 2;
    close();
    return MasksFailed(dialogs) ? 1 : 0;
  }
  return 2;
}
