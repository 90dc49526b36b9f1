// A manipulator configuration file of any content, loaded whole as the host loads it: the axes,
// their motor drivers, dependants, compensation and Zalar lists, then the same file again beside
// the axes it made, and the manipulator deleted (the leak check sees that everything went). The
// axes' threads stay off, so no controller is asked anything; the drivers' transports go nowhere:
// every COMn of the run is a link to /dev/null, the PLC and the stepper library are the
// in-process stand-ins. What a load accepts must make a whole, consistent model.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/nanotec.h"
#include "drivers/manipulator/core/motors/nanotec_library.h"
#include "drivers/manipulator/core/motors/qsd.h"
#include "drivers/manipulator/core/motors/servo.h"
#include "framework/tzminifile.h"
#include "fuzz_support.h"
#include "outside/plc/simulated_control.h"

namespace {

namespace fs = std::filesystem;

fs::path g_scratch;

// A folder of this process for the file, config.ini, lock files and the port links; every driver
// type registered on its stand-in.
const fs::path& Scratch() {
  static const fs::path dir = [] {
    // In memory where the system has it: every load writes config.ini and syncs it.
    std::error_code shm;
    const fs::path base = fs::is_directory("/dev/shm", shm) ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path d = base / ("orvex-fuzz-load-" + std::to_string(::getpid()));
    g_scratch = d;
    fs::create_directories(d / "com");
    for (int n = 0; n <= 64; ++n) {
      std::error_code ec;
      fs::create_symlink("/dev/null", d / "com" / ("COM" + std::to_string(n)), ec);
    }
    ::setenv("ORVEX_COM_DIR", (d / "com").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
    Manipulator::SetConfigIniFolder(d.string());
    plcsim::Install(std::make_shared<plcsim::SimulatedPlc>());
    NanotecLibrary::Instance().Load(ORVEX_RUN_DIR "/" + std::string(NanotecLibrary::kFileName));
    QSD::RegisterDriver();
    Nanotec::RegisterDriver();
    Servo::RegisterDriver();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(g_scratch, ec);
    });
    return d;
  }();
  return dir;
}

bool Contains(const std::vector<Axis*>& axes, const Zelmar::Object* object) {
  return std::find(axes.begin(), axes.end(), object) != axes.end();
}

// The first fault of the loaded model, or null. Axis i reads section "Axis<i>" of the file, in a
// second load too (the axes it adds read the sections after the first load's).
const char* ModelFault(Manipulator& m, TZMIniFile& file) {
  const int n = m.AxisCount();
  if (n > ConfigCheck::kMaxAxes) return "more axes than the bound";
  std::vector<Axis*> axes;
  for (int i = 0; i < n; ++i) {
    Axis* axis = m.GetAxis(i);
    if (axis == nullptr) return "an axis index holds no axis";
    axes.push_back(axis);
  }
  for (int i = 0; i < n; ++i) {
    Axis* axis = axes[i];
    // Every axis of the load had its section read and its driver made.
    if (axis->GetConfigPath() != file.Path()) return "an axis left without its section read";
    const int type = file.ReadInteger("Axis" + std::to_string(i), "MotorDriverType", 0);
    if (axis->GetMotorDriverType() != type) return "an axis with another driver type than its file's";
    MotorDriver* driver = axis->GetMotorDriver();
    const bool known = type >= MotorDriver::kQSD && type <= MotorDriver::kServo;
    if (known != (driver != nullptr)) return "an axis without the driver its type names (or one it does not)";
    if (driver != nullptr && driver->GetAxis() != axis) return "a driver that belongs to another axis";
    if (axis->GetObjectZalar() != m.GetObjectZalar()) return "an axis without the manipulator's Zalar object";
    // Dependence: both ends are axes of this manipulator and see each other.
    auto* dependants = axis->GetConnectedObjectList();
    if (dependants->Count() > ConfigCheck::kMaxAxes) return "more dependants than the bound";
    for (int k = 0; k < dependants->Count(); ++k) {
      Zelmar::Object* dependant = dependants->Get(k);
      if (!Contains(axes, dependant)) return "a dependant that is not an axis of the manipulator";
      if (!dependant->GetConnectedToObjectList()->Contains(axis)) return "a dependant that does not know its master";
    }
    auto* masters = axis->GetConnectedToObjectList();
    for (int k = 0; k < masters->Count(); ++k) {
      Zelmar::Object* master = masters->Get(k);
      if (!Contains(axes, master)) return "a master that is not an axis of the manipulator";
      if (!master->GetConnectedObjectList()->Contains(axis)) return "a master that does not know its dependant";
    }
    // No loop: every branch ends, and its top is an axis without masters.
    const std::vector<Axis*> below = axis->Below();
    if (static_cast<int>(below.size()) > n) return "a branch longer than the manipulator";
    Axis* top = axis->TopMaster();
    if (top != nullptr && (!Contains(axes, top) || top->HasMasters())) return "a branch whose top has a master";
    const std::vector<Axis*> compensated = axis->CompensationAxisList();
    if (static_cast<int>(compensated.size()) > 2 * n) return "more compensation entries than axes can give";
    for (Axis* other : compensated)
      if (!Contains(axes, other)) return "a compensation entry that is not an axis of the manipulator";
    const std::vector<Axis*> zalar = axis->ZalarAxisList();
    if (static_cast<int>(zalar.size()) > n) return "more Zalar axes than axes";
    for (Axis* other : zalar)
      if (!Contains(axes, other)) return "a Zalar axis that is not an axis of the manipulator";
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputDialogs dialogs;
  const fs::path path = Scratch() / "fuzz.zcf";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TZMIniFile file(path.string(), TZMIniFile::Access::ReadOnly);
  const int count = std::max(file.ReadInteger("Manipulator", "AxesCount", 0), 0);  // below 0: no axes

  auto manipulator = std::make_unique<Manipulator>();
  manipulator->SetPollingAfterLoad(false);
  if (manipulator->LoadConfiguration(path.string()) != 0) {
    if (manipulator->AxisCount() != 0) fuzz::Fail("a refused load left axes behind");
    if (dialogs->Shown().empty()) fuzz::Fail("a refused load told nobody");
    return 0;
  }
  if (manipulator->AxisCount() != count) fuzz::Fail("a load made another number of axes than the file names");
  if (const char* fault = ModelFault(*manipulator, file)) fuzz::Fail(fault);

  // The same file again, beside the axes of the first load: all of it or nothing.
  dialogs->Clear();
  const bool again = manipulator->LoadConfiguration(path.string()) == 0;
  if (manipulator->AxisCount() != (again ? 2 * count : count)) fuzz::Fail("a second load made half its axes");
  if (!again && dialogs->Shown().empty()) fuzz::Fail("a refused second load told nobody");
  if (const char* fault = ModelFault(*manipulator, file)) fuzz::Fail(fault);
  manipulator.reset();
  return 0;
}
