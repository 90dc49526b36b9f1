#pragma once
// A run directory with a manipulator on simulated controllers: QSD controllers on a
// pseudo-terminal linked as COM7 where ORVEX_COM_DIR points, the stepper library loaded from the
// run directory (its motors on port 3), and the simulated PLC behind the PLC controls (servo axis
// 1). Dialogs are scripted for the rig's life.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/nanotec_library.h"
#include "outside/nanotec/nanotec_api.h"
#include "outside/plc/simulated_control.h"
#include "platform/dialog_service.h"
#include "platform/dynamic_library.h"
#include "sim/qsd/qsd_simulator.h"
#include "tests/support/nanotec_sim.h"
#include "../manipulator_ui/ui_test_support.h"

namespace calib_test {

using ui_test::WaitFor;

constexpr int kCom = 7;
constexpr int kNanotecPort = 3;
constexpr double kStepsPerMm = 400;

// The keys every axis of these machines shares: 400 steps per millimetre, 5 mm/s, switches on.
inline std::string CommonKeys() {
  return "Gear=1\nMotorStepsPerRev=400\nVelocity=5\nMinVelocity=0.1\nMaxVelocity=10\n"
         "Acceleration=50\nDeceleration=50\nMinAcceleration=1\nMaxAcceleration=100\n"
         "MinDeceleration=1\nMaxDeceleration=100\nMinPosition=-100\nMaxPosition=100\n"
         "EnableControlRange=0\nLSEnabled=1\nProtocolTimeOut=250\nCurrentNormalMax=3\nCurrentMotionMax=3\n"
         "CalibrationVelocity=5\nVelocityCalibDrive=2\nBLSCalibration=1\nDistanceFromRefPoint=0.5\n";
}
inline std::string QsdAxis(int index, const std::string& name, int address, const std::string& extra = "") {
  return "[Axis" + std::to_string(index) + "]\nName=" + name + "\nMotorDriverType=0\nAxisPortNo=" +
         std::to_string(kCom) + "\nMotorDeviceAddress=" + std::to_string(address) + "\nMotorLogicalGroup=1\n" +
         CommonKeys() + extra;
}
inline std::string NanotecAxis(int index, const std::string& name, const std::string& extra = "") {
  return "[Axis" + std::to_string(index) + "]\nName=" + name + "\nMotorDriverType=1\nAxisPortNo=" +
         std::to_string(kNanotecPort) + "\nMotorDeviceAddress=1\n" + CommonKeys() + extra;
}
// A servo behind the FX3U PLC (driver type 2) or the Q-series one over its serial line (0).
inline std::string ServoAxis(int index, const std::string& name, int plcType, const std::string& extra = "") {
  return "[Axis" + std::to_string(index) + "]\nName=" + name + "\nMotorDriverType=2\nPLCDriverType=" +
         std::to_string(plcType) + "\nAxisPortNo=1\nMotorDeviceAddress=1\nNormalCurrent=1\n" + CommonKeys() + extra;
}

// One simulated PLC for the program: the PLC layer keeps the controls it made first.
inline plcsim::SimulatedPlc& Plc() {
  static std::shared_ptr<plcsim::SimulatedPlc> plc = [] {
    auto p = std::make_shared<plcsim::SimulatedPlc>();
    plcsim::Install(p);
    return p;
  }();
  return *plc;
}

// The axis answers and rests: its first status came in, it is in sync and not moving.
inline bool Answering(Axis* a) {
  const int state = a->GetState();
  return a->IsDriverInSync() && !a->IsReinitialisationRequested() && !a->IsMoving() && state != Axis::kError &&
         state != Axis::kNoCommunication && state != Axis::kLocked;
}
// Every axis of the manipulator answers and rests, and so does the manipulator.
inline bool AllAnswering(Manipulator* m) {
  for (int i = 0; i < m->AxisCount(); ++i)
    if (!Answering(m->GetAxis(i))) return false;
  return m->GetState() == Manipulator::kAtRest;
}

class Rig {
 public:
  Rig() {
    ::setenv("ORVEX_COM_DIR", dir.Path().c_str(), 1);
    Manipulator::SetConfigIniFolder(dir.Path());
    Plc().Reset();
    Plc().AddAxis(1, -2000, 40000);
    Plc().SetRelay(150, true);  // the servo's limit switches are on
  }
  ~Rig() {
    manipulator.reset();
    qsd.reset();
    Manipulator::SetConfigIniFolder("");
    ::unsetenv("ORVEX_COM_DIR");
  }

  // QSD controllers 1..count on the line, their switches at -5 mm and 100 mm.
  void StartQsd(int count) {
    qsd = std::make_unique<qsdsim::QsdSimulator>(qsdsim::QsdSimulator::Options{dir.Path(), kCom});
    for (int address = 1; address <= count; ++address) {
      qsd->AddController(address, 1);
      qsd->With(address, [](qsdsim::QsdController& c) {
        c.State().hasLimits = true;
        c.State().backwardLimit = -2000;
        c.State().forwardLimit = 40000;
      });
    }
    qsd->Start();
  }
  // A stepper-library motor on port 3, address 1, with the same switches.
  static bool StartNanotec() {
    const NanotecSimExports& sim = NanotecSimExports::Get();
    if (!sim.Loaded()) return false;
    sim.reset();
    sim.setAutoCreate(0);
    sim.addMotor(kNanotecPort, 1);
    sim.setLimitSwitches(kNanotecPort, 1, -2000, 40000);
    return true;
  }

  // The configuration file with these axis sections, and config.ini naming it.
  std::string WriteConfiguration(int axes, const std::string& sections) {
    configPath = dir.Write("machine.zcf", "[Manipulator]\nAxesCount=" + std::to_string(axes) + "\n" + sections);
    dir.Write("config.ini", "[Manipulator]\r\nPath=" + configPath + "\r\n");
    return configPath;
  }
  // The manipulator of that file, on the GUI thread as the main window loads it, once every axis
  // answers and rests.
  Manipulator* Load(int axes, const std::string& sections) {
    WriteConfiguration(axes, sections);
    manipulator = std::make_unique<Manipulator>();
    manipulator->LoadConfiguration(configPath);
    manipulator->SetConfigPath(configPath);
    manipulator->Zelmar::Thread::Start();
    EXPECT_TRUE(WaitFor([&] { return AllAnswering(manipulator.get()); }));
    return manipulator.get();
  }

  bool Shown(const std::string& text) const {
    for (const auto& d : dialogs.Shown())
      if (d.text.find(text) != std::string::npos) return true;
    return false;
  }

  ui_test::ScratchDir dir;
  platform::ScriptedDialogs dialogs;
  std::unique_ptr<qsdsim::QsdSimulator> qsd;
  std::unique_ptr<Manipulator> manipulator;
  std::string configPath;
};

}  // namespace calib_test
