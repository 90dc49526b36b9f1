// A manipulator configuration file of any content, loaded as the host loads it: the axes, their
// motor drivers and their dependences are made from it and the manipulator is destroyed again.
// The ports it names lead nowhere: every COMn of the run is a link to /dev/null.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/qsd.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

fs::path g_scratch;

// A folder of this process for the file, config.ini, lock files and the port links.
const fs::path& Scratch() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("orvex-fuzz-config-" + std::to_string(::getpid()));
    g_scratch = d;
    fs::create_directories(d / "com");
    for (int n = 0; n <= 64; ++n) {
      std::error_code ec;
      fs::create_symlink("/dev/null", d / "com" / ("COM" + std::to_string(n)), ec);
    }
    ::setenv("ORVEX_COM_DIR", (d / "com").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
    Manipulator::SetConfigIniFolder(d.string());
    QSD::RegisterDriver();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(g_scratch, ec);
    });
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietDialogs();
  const fs::path file = Scratch() / "fuzz.zcf";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Manipulator manipulator;
  manipulator.LoadConfiguration(file.string());
  return 0;
}
