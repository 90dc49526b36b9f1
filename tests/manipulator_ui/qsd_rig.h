#pragma once
// A run directory with a manipulator on simulated QSD controllers: the simulator's line linked as
// COM7 where ORVEX_COM_DIR points, a configuration file of the axes asked for, and config.ini
// naming it. Dialogs are scripted for the rig's life.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "platform/dialog_service.h"
#include "sim/qsd/qsd_simulator.h"
#include "ui_test_support.h"

namespace ui_test {

struct AxisSpec {
  std::string name;
  bool rotary = false;
};

class QsdRig {
 public:
  static constexpr int kCom = 7;

  explicit QsdRig(const std::vector<AxisSpec>& axes) : axes_(axes) {
    ::setenv("ORVEX_COM_DIR", dir.Path().c_str(), 1);
    sim = std::make_unique<qsdsim::QsdSimulator>(qsdsim::QsdSimulator::Options{dir.Path(), kCom});
    for (size_t i = 0; i < axes.size(); ++i) sim->AddController(int32_t(i + 1), 1);
    sim->Start();
    Manipulator::SetConfigIniFolder(dir.Path());
  }
  ~QsdRig() {
    Manipulator::SetConfigIniFolder("");
    ::unsetenv("ORVEX_COM_DIR");
  }

  // The configuration file of the rig's axes; manipulatorKeys go into its [Manipulator] section.
  std::string WriteConfiguration(const std::string& manipulatorKeys = "") {
    std::string text = "[Manipulator]\r\nAxesCount=" + std::to_string(axes_.size()) + "\r\n" + manipulatorKeys;
    for (size_t i = 0; i < axes_.size(); ++i)
      if (axes_[i].rotary) text += "IsRotatoric" + std::to_string(i) + "=1\r\n";
    for (size_t i = 0; i < axes_.size(); ++i) text += AxisSection(int(i));
    configPath = dir.Write("rig.zcf", text);
    return configPath;
  }
  // config.ini naming the path (raw value, as a person would write it).
  void WriteConfigIni(const std::string& storedPath) {
    dir.Write("config.ini", "[Manipulator]\r\nPath=" + storedPath + "\r\n");
  }

  // Replies are given five seconds, not the documented 250 ms: the simulator answers from a thread
  // of this process, which a loaded machine may leave waiting for half a second. The documented
  // time-outs are tested against a silent controller on the QSD line.
  std::string AxisSection(int i) const {
    const AxisSpec& a = axes_[size_t(i)];
    std::string s = "[Axis" + std::to_string(i) + "]\r\nName=" + a.name + "\r\nMotorDeviceAddress=" +
                    std::to_string(i + 1) + "\r\nMotorLogicalGroup=1\r\nAxisPortNo=" + std::to_string(kCom) +
                    "\r\nProtocolTimeOut=5000\r\nMotorStepsPerRev=400\r\nGear=1\r\nMinVelocity=0.1\r\n"
                    "MaxVelocity=20\r\nVelocity=10\r\nAcceleration=50\r\nDeceleration=50\r\n"
                    "EnableControlRange=0\r\nCalibrated=1\r\n";
    s += a.rotary ? "MinPosition=0\r\nMaxPosition=360\r\nShorterRoad=1\r\nIsMoveConstans=1\r\n" : "MinPosition=-100\r\nMaxPosition=100\r\n";
    return s;
  }

  ScratchDir dir;
  platform::ScriptedDialogs dialogs;
  std::unique_ptr<qsdsim::QsdSimulator> sim;
  std::string configPath;

 private:
  std::vector<AxisSpec> axes_;
};

// Every axis answers and is in step with the file, and the manipulator is at rest.
inline bool AllAtRest(Manipulator* m) {
  const int n = m->AxisCount();
  for (int i = 0; i < n; ++i) {
    Axis* a = m->GetAxis(i);
    if (!a->IsDriverInSync() || a->IsReinitialisationRequested()) return false;
  }
  return m->GetState() == Manipulator::kAtRest;
}

}  // namespace ui_test
