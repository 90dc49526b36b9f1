#pragma once
// A host of the built Kinetra.so, as an outside program uses it: the library loaded with dlopen
// and driven through CreateObject, its controllers on their simulators: QSD controllers on a
// pseudo-terminal linked as COM7, the stepper library's simulated motors and the simulated PLC
// behind the controls library, both loaded by Kinetra.so itself from the run directory.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "drivers/manipulator/host/abstract_manipulator.h"
#include "outside/nanotec/nanotec_api.h"
#include "platform/dialog_service.h"
#include "sim/qsd/qsd_simulator.h"
#include "tests/support/wait_for.h"

namespace kinetra_test {

constexpr int kCom = 7;         // the QSD line
constexpr int kNanotecPort = 3;  // the stepper library's port
constexpr double kStepsPerMm = 400;

// Runs f on a thread of its own and gives it seconds to return; a hang ends the test program
// with a message instead of hanging the suite.
inline void Bounded(const char* what, int seconds, std::function<void()> f) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([f = std::move(f), done] {
    f();
    done->set_value();
  }).detach();
  if (finished.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "HANG: %s did not return within %d s\n", what, seconds);
    std::fflush(stderr);
    std::_Exit(3);
  }
}

// One library loaded by path, its exports bound by name. It stays loaded for the rest of the
// process: threads it left (a server still in a request) may outlive a test.
class Library {
 public:
  Library() = default;
  explicit Library(const std::string& file) : handle_(dlopen((std::string(ORVEX_RUN_DIR "/") + file).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  bool Loaded() const { return handle_ != nullptr; }
  template <typename F>
  F Get(const char* name) {
    return reinterpret_cast<F>(handle_ ? dlsym(handle_, name) : nullptr);
  }

 private:
  void* handle_ = nullptr;
};

class KinetraHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::unsetenv("PLCSIM_SWITCHES");  // the stand-in's defaults, whatever the caller's environment
    kinetra_ = Library("Kinetra.so");
    // The same files Kinetra.so loads: dlopen hands out the one copy, so these reach its simulation.
    nanotec_ = Library("NANOTEC.so");
    plc_ = Library("PLCControls.so");
    char pattern[] = "/tmp/kinetra-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::create_directory(dir_ / "com");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);  // config.ini and the COM links live here
    ::setenv("ORVEX_COM_DIR", (dir_ / "com").c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    ::unsetenv("ORVEX_COM_DIR");
  }

  void SetUp() override {
    ASSERT_TRUE(kinetra_.Loaded() && nanotec_.Loaded() && plc_.Loaded());
    qsd_ = std::make_unique<qsdsim::QsdSimulator>(qsdsim::QsdSimulator::Options{(dir_ / "com").string(), kCom});
    qsd_->AddController(1);
    qsd_->AddController(2);
    for (int address : {1, 2}) {
      qsd_->With(address, [](qsdsim::QsdController& c) {
        c.State().hasLimits = true;
        c.State().backwardLimit = -2000;
        c.State().forwardLimit = 40000;
      });
    }
    qsd_->Start();
    nanotec_.Get<void (*)()>("NanotecSim_Reset")();
    nanotec_.Get<void (*)(int32_t, int32_t)>("NanotecSim_AddMotor")(kNanotecPort, 1);
    nanotec_.Get<int32_t (*)(int32_t, int32_t, int32_t, int32_t)>("NanotecSim_SetLimitSwitches")(kNanotecPort, 1,
                                                                                                 -2000, 40000);
    // The stand-in's own power-on places of the switches (-2000 and 40000 steps): a servo
    // calibration finds its reference without a test hook.
    plc_.Get<void (*)()>("PLCSim_Reset")();
    plc_.Get<void (*)(int32_t, int32_t)>("PLCSim_SetRelay")(150, 1);  // its limit switches are on
    // The PLC layer serves reads from blocks it refreshes every 400 ms: what it still holds of the
    // machine before the reset must be gone before the servo axis reads its limit switches.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
  }
  void TearDown() override {
    if (object_ != nullptr) Bounded("deleting the manipulator", 60, [this] { delete object_; });
    object_ = nullptr;
    qsd_.reset();
  }

  std::string File(const std::string& name, const std::string& text) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  AbstractManipulator* Create() {
    object_ = static_cast<AbstractManipulator*>(kinetra_.Get<void* (*)()>("CreateObject")());
    return object_;
  }
  int32_t Load(const std::string& path) {
    int32_t result = 0;
    std::string text = path;
    Bounded("LoadConfiguration", 60, [&] { result = object_->LoadConfiguration(text.data()); });
    return result;
  }
  int AxesCount() {
    int32_t count = -1;
    object_->GetAxesCount(&count);
    return count;
  }
  AxisStatusRecord Status(int axis) {
    AxisStatusRecord records[16] = {};
    object_->GetAxesStatus(records, axis + 1);
    return records[axis];
  }
  double Position(int axis) {
    double p[16] = {}, t[16] = {}, v[16] = {};
    object_->ReadPositions(p, t, v, axis + 1);
    return p[axis];
  }
  // Every axis answers, stands and has its limit switches on (no " / OFF LS" in its text).
  bool AllReady(int count) {
    return WaitFor([&] {
      for (int i = 0; i < count; ++i) {
        const AxisStatusRecord r = Status(i);
        if (r.code != 0 || std::string(r.text).find("OFF LS") != std::string::npos) return false;
      }
      return true;
    });
  }
  bool Shown(const std::string& text) {
    for (const auto& d : dialogs_.Shown())
      if (d.text == text) return true;
    return false;
  }
  NanotecSimMotor NanotecMotor() {
    NanotecSimMotor m{};
    nanotec_.Get<int32_t (*)(int32_t, int32_t, NanotecSimMotor*)>("NanotecSim_GetMotor")(kNanotecPort, 1, &m);
    return m;
  }
  double PlcPosition(int axis) { return plc_.Get<double (*)(int32_t)>("PLCSim_AxisPosition")(axis); }
  bool PlcMoving(int axis) { return plc_.Get<int32_t (*)(int32_t)>("PLCSim_AxisMoving")(axis) != 0; }
  int PlcStarts(int axis) { return plc_.Get<int32_t (*)(int32_t)>("PLCSim_AxisStarts")(axis); }

  static inline Library kinetra_;
  static inline Library nanotec_;
  static inline Library plc_;
  static inline std::filesystem::path dir_, previous_;

  platform::ScriptedDialogs dialogs_;
  std::unique_ptr<qsdsim::QsdSimulator> qsd_;
  AbstractManipulator* object_ = nullptr;
};

// The keys every axis of these machines shares: 400 steps per millimetre, 5 mm/s. The simulated
// controllers answer from threads of this process, which a loaded machine may leave waiting for half
// a second: a shorter time-out would resend, and a resent start would move an axis twice.
inline std::string CommonKeys() {
  return "Gear=1\nMotorStepsPerRev=400\nVelocity=5\nMinVelocity=0.1\nMaxVelocity=10\n"
         "Acceleration=50\nDeceleration=50\nMinAcceleration=1\nMaxAcceleration=100\n"
         "MinDeceleration=1\nMaxDeceleration=100\nMinPosition=-100\nMaxPosition=100\n"
         "EnableControlRange=0\nLSEnabled=1\nFVelocityLS=2.5\nProtocolTimeOut=5000\n"
         "CalibrationVelocity=5\nVelocityCalibDrive=2\nBLSCalibration=1\nDistanceFromRefPoint=0.5\n";
}

// Q and D on the QSD line (D follows Q at half its travel), N on the stepper library, S a servo
// behind the FX3U PLC (driver type 2) or the Q-series one (0).
inline std::string Machine(int plcType = 2) {
  return "[Manipulator]\nAxesCount=4\n"
         "[Axis0]\nName=Q\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=1\n" + CommonKeys() +
         "VisualAutoCalibration=1\nCountAxisDependence=1\nAxisDependence0=D\n"
         "[Axis1]\nName=D\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=2\nFactorDependency=0.5\n" +
         CommonKeys() +
         "[Axis2]\nName=N\nMotorDriverType=1\nAxisPortNo=3\nMotorDeviceAddress=1\nNormalCurrent=1.4\n" +
         CommonKeys() + "VisualAutoCalibration=1\n" +
         "[Axis3]\nName=S\nMotorDriverType=2\nPLCDriverType=" + std::to_string(plcType) +
         "\nAxisPortNo=1\nMotorDeviceAddress=1\nNormalCurrent=1\n" + CommonKeys() + "VisualAutoCalibration=1\n";
}

}  // namespace kinetra_test
