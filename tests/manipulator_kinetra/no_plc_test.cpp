// Kinetra.so in a run directory without the PLC controls library: a servo axis still loads, the
// user is told which controls are missing, and the axis reports no communication; the other
// drivers are not held up by it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "drivers/manipulator/host/abstract_manipulator.h"
#include "platform/dialog_service.h"

namespace fs = std::filesystem;

namespace {

TEST(KinetraWithoutPlcControls, AServoAxisSaysTheControlsAreNotInstalled) {
  char pattern[] = "/tmp/kinetra-noplc-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path run = ORVEX_RUN_DIR;
  fs::copy_file(run / "Kinetra.so", dir / "Kinetra.so");
  fs::copy(run / "lib", dir / "lib", fs::copy_options::recursive);
  ASSERT_FALSE(fs::exists(dir / "PLCControls.so"));
  const fs::path previous = fs::current_path();
  fs::current_path(dir);  // config.ini is written here

  platform::ScriptedDialogs dialogs;
  void* kinetra = ::dlopen((dir / "Kinetra.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(kinetra, nullptr) << ::dlerror();
  auto create = reinterpret_cast<void* (*)()>(::dlsym(kinetra, "CreateObject"));
  ASSERT_NE(create, nullptr);
  auto* object = static_cast<AbstractManipulator*>(create());
  ASSERT_NE(object, nullptr);
  std::ofstream(dir / "servo.zcf") << "[Manipulator]\nAxesCount=1\n[Axis0]\nName=S\nMotorDriverType=2\n"
                                      "PLCDriverType=2\nAxisPortNo=1\nMotorDeviceAddress=1\nGear=1\n"
                                      "MotorStepsPerRev=400\nVelocity=5\n";
  std::string path = (dir / "servo.zcf").string();
  EXPECT_EQ(object->LoadConfiguration(path.data()), 1);

  const std::string missing = "is not installed on this system.\r\nPlease install it to communicate with PLC ";
  int told = 0;
  for (const auto& d : dialogs.Shown()) told += d.text.find(missing) != std::string::npos ? 1 : 0;
  EXPECT_EQ(told, 3);  // the FX3U, Q00UJ and Qn controls
  AxisStatusRecord status{};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    object->GetAxesStatus(&status, 1);
    if (status.code == 4) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  EXPECT_EQ(status.code, 4);  // no communication
  delete object;
  fs::current_path(previous);
  std::error_code ec;
  fs::remove_all(dir, ec);
  // Kinetra.so stays loaded: its process-wide objects end with the process.
}

}  // namespace
