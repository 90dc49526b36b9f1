// Kinetra.so end to end: one machine with an axis of every driver kind, moved, followed, stopped,
// calibrated, reloaded and destroyed through the object interface.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>

#include <QApplication>
#include <QWidget>

#include "kinetra_host.h"
#include "platform/gui_thread.h"
#include "platform/named_mutex.h"
#include "tests/support/save_files.h"

namespace kinetra_test {
namespace {

constexpr int kQ = 0, kD = 1, kN = 2, kS = 3;
constexpr const char* kUnexpected =
    "An unexpected problem during the auto calibration due to error of driver, reach wrong limit switch or "
    "dependency axis reach one of limit switches. The process has been stopped";

bool Near(double a, double b, double tolerance = 0.01) { return std::fabs(a - b) < tolerance; }

TEST_F(KinetraHost, EveryDriverMovesItsAxisAndTheDependantFollowsItsMaster) {
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("machine.zcf", Machine())), 1);
  ASSERT_EQ(AxesCount(), 4);
  ASSERT_TRUE(AllReady(4));
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;

  EXPECT_EQ(object_->SetAxisTarget(2.0, kQ), 1);
  EXPECT_EQ(object_->SetAxisTarget(1.5, kN), 1);
  EXPECT_EQ(object_->SetAxisTarget(1.0, kS), 1);
  ASSERT_EQ(object_->RunAll(1), 1);
  ASSERT_TRUE(WaitFor([&] {
    return Status(kQ).arrived && Status(kN).arrived && Status(kS).arrived && Status(kD).arrived &&
           Near(Position(kQ), 2.0) && Near(Position(kN), 1.5) && Near(Position(kS), 1.0);
  }));
  EXPECT_NEAR(qsd_->State(1).position, 2.0 * kStepsPerMm, 1);
  EXPECT_EQ(NanotecMotor().position, 600);
  EXPECT_NEAR(PlcPosition(1), 400, 1);
  // The dependant travelled half its master's way and reads where it started.
  EXPECT_NEAR(qsd_->State(2).travelled, 0.5 * 2.0 * kStepsPerMm, 2);
  EXPECT_NEAR(Position(kD), 0.0, 0.01);

  // Silenced and given back, the stepper keeps its 1.4 A.
  const char silent[4] = {1, 1, 0, 1}, normal[4] = {1, 1, 1, 1};
  EXPECT_EQ(object_->SetCurrentFlags(silent, 4), 1);  // the others were never silenced and keep theirs
  EXPECT_DOUBLE_EQ(NanotecMotor().normalCurrent, 0.0);
  object_->SetCurrentFlags(silent, 4);  // twice: the first saved current stays
  object_->SetCurrentFlags(normal, 4);
  EXPECT_DOUBLE_EQ(NanotecMotor().normalCurrent, 1.4);

  // A long move of the master; a stop of the master stops the dependant with it.
  const double dTravelled = qsd_->State(2).travelled;
  EXPECT_EQ(object_->SetAxisTarget(60.0, kQ), 1);
  ASSERT_EQ(object_->MoveAxis("Q"), 1);
  ASSERT_TRUE(WaitFor([&] { return qsd_->State(1).moving && qsd_->State(2).moving; }));
  EXPECT_EQ(object_->StopAxis("Q"), 1);
  EXPECT_TRUE(WaitFor([&] { return Status(kQ).code == 0 && Status(kD).code == 0; }));
  EXPECT_FALSE(qsd_->State(1).moving);
  EXPECT_FALSE(qsd_->State(2).moving);
  EXPECT_EQ(qsd_->State(1).status, 72);
  EXPECT_EQ(qsd_->State(2).status, 72);
  EXPECT_LT(qsd_->State(1).position, 60.0 * kStepsPerMm - 100);
  EXPECT_GT(qsd_->State(2).travelled, dTravelled);
}

// The object interface holds a linear axis to its range whichever way a move starts (RunAll or
// MoveAxis): a target beyond it starts nothing, says so and returns -1; targets and velocities that
// are not numbers are refused where they are given; finite velocities are held to the axis's range.
TEST_F(KinetraHost, MovesBeyondTheRangeOrNotANumberStartNothing) {
  std::string keys = CommonKeys();
  keys.replace(keys.find("MinPosition=-100\nMaxPosition=100"), 32, "MinPosition=-2\nMaxPosition=2");
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("range.zcf", "[Manipulator]\nAxesCount=3\n[Axis0]\nName=Q\nMotorDriverType=0\nAxisPortNo=7\n"
                                   "MotorDeviceAddress=1\nCountAxisDependence=1\nAxisDependence0=D\n" + keys +
                                       "[Axis1]\nName=D\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=2\n"
                                       "FactorDependency=0.5\n" + CommonKeys() +
                                       "[Axis2]\nName=N\nMotorDriverType=1\nAxisPortNo=3\nMotorDeviceAddress=1\n" +
                                       keys)),
            1);
  ASSERT_TRUE(AllReady(3));
  auto travelled = [&] { return qsd_->State(1).travelled + qsd_->State(2).travelled + NanotecMotor().position; };
  const struct {
    const char* name;
    int axis;
    double target;
    bool byRun;  // RunAll, else MoveAxis
    int32_t result;
    const char* message;  // a part of the refusal; null when the axis moves
  } cases[] = {
      {"inside, run", kQ, 1.0, true, 1, nullptr},
      {"upper limit, move", kQ, 2.0, false, 1, nullptr},
      {"lower limit, run", kQ, -2.0, true, 1, nullptr},
      {"just above, run", kQ, 2.01, true, -1, "Can't move axis Q to 2.01: the target lies outside its range -2 .. 2"},
      {"just below, move", kQ, -2.01, false, -1, "Can't move axis Q to -2.01"},
      {"far below, move", kN, -150, false, -1, "Can't move axis N to -150: the target lies outside"},
      {"far above, run", kN, 150, true, -1, "Can't move axis N to 150"},
  };
  const char* names[] = {"Q", "D", "N"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.Clear();
    const double before = travelled();
    EXPECT_EQ(object_->SetAxisTarget(c.target, c.axis), 1);
    EXPECT_EQ(c.byRun ? object_->RunAll(1) : object_->MoveAxis(names[c.axis]), c.result);
    if (c.message == nullptr) {
      // Q's dependant D follows it: both controllers stand before the next case counts travel.
      EXPECT_TRUE(WaitFor([&] {
        return Status(c.axis).arrived && Near(Position(c.axis), c.target) && !qsd_->State(1).moving &&
               !qsd_->State(2).moving;
      })) << Position(c.axis);
      for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.text;
    } else {
      EXPECT_EQ(travelled(), before);
      EXPECT_FALSE(qsd_->State(1).moving || qsd_->State(2).moving);
      ASSERT_EQ(dialogs_.Shown().size(), 1u);
      EXPECT_EQ(dialogs_.Shown()[0].caption, "Error");
      EXPECT_NE(dialogs_.Shown()[0].text.find(c.message), std::string::npos) << dialogs_.Shown()[0].text;
      object_->SetAxisTarget(Position(c.axis), c.axis);  // the refused target is not left for the next run
    }
  }

  // Not a number: refused where it is given, and nothing of it stays for a run.
  double positions[3] = {}, targets[3] = {}, velocities[3] = {};
  object_->ReadPositions(positions, targets, velocities, 3);
  const double before = travelled();
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_EQ(object_->SetAxisTarget(bad, kQ), -1);
    EXPECT_EQ(object_->SetAxisVelocity(bad, kQ), -1);
  }
  double again[3] = {}, targetsAgain[3] = {}, velocitiesAgain[3] = {};
  object_->ReadPositions(again, targetsAgain, velocitiesAgain, 3);
  EXPECT_EQ(targetsAgain[kQ], targets[kQ]);
  EXPECT_EQ(velocitiesAgain[kQ], velocities[kQ]);
  EXPECT_EQ(object_->RunAll(1), 1);
  EXPECT_EQ(travelled(), before);
  // Finite velocities out of range are held to MinVelocity and MaxVelocity (0.1 and 10).
  for (auto [asked, kept] : {std::pair{1e30, 10.0}, std::pair{-5.0, 0.1}}) {
    EXPECT_EQ(object_->SetAxisVelocity(asked, kQ), 1);
    object_->ReadPositions(again, targetsAgain, velocitiesAgain, 3);
    EXPECT_EQ(velocitiesAgain[kQ], kept);
  }
}

// A move of one axis whose controller does not take its start is not reported as started: MoveAxis
// returns -1 and the message names the axis and the driver's answer.
TEST_F(KinetraHost, MoveAxisReportsAStartItsControllerDidNotTake) {
  std::string keys = CommonKeys();
  keys.replace(keys.find("ProtocolTimeOut=5000"), 20, "ProtocolTimeOut=500");  // its start gives up soon
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("deaf.zcf", "[Manipulator]\nAxesCount=1\n[Axis0]\nName=Q\nMotorDriverType=0\nAxisPortNo=7\n"
                                  "MotorDeviceAddress=1\n" + keys)),
            1);
  ASSERT_TRUE(AllReady(1));
  qsd_->With(1, [](qsdsim::QsdController& c) { c.State().unheard = {'G'}; });
  EXPECT_EQ(object_->SetAxisTarget(2.0, kQ), 1);
  dialogs_.Clear();
  EXPECT_EQ(object_->MoveAxis("Q"), -1);
  const auto shown = dialogs_.Shown();
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                          [](const auto& d) { return d.text.find("Can't start axis Q: No Answer") != std::string::npos; }));
  EXPECT_FALSE(qsd_->State(1).moving);
}

TEST_F(KinetraHost, EachStrategyCalibratesItsAxisAgainstTheSimulatedSwitches) {
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("machine.zcf", Machine(2))), 1);
  ASSERT_TRUE(AllReady(4));
  for (int axis : {kQ, kN, kS}) EXPECT_EQ(object_->CalibrateAxis(axis), 1);
  // The servo's calibrated flag follows the PLC once the reference is reached; its run ends when
  // the move to the distance has made that place the zero.
  EXPECT_TRUE(WaitFor(
      [&] {
        return Status(kQ).calibrated && Status(kN).calibrated && Status(kS).calibrated && PlcStarts(1) >= 2 &&
               !PlcMoving(1) && std::fabs(PlcPosition(1)) < 0.5;
      },
      90));
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
  // Steppers: found the backward switch, moved 0.5 mm off it and took that as their zero, which
  // their positions show as soon as every axis reports rest.
  ASSERT_TRUE(AllReady(4));
  EXPECT_TRUE(Near(Position(kQ), 0.0)) << Position(kQ);
  EXPECT_TRUE(Near(Position(kN), 0.0)) << Position(kN);
  EXPECT_EQ(qsd_->State(1).position, 0.0);
  EXPECT_EQ(qsd_->State(1).backwardLimit, -200.0);
  EXPECT_EQ(NanotecMotor().position, 0);
  // The FX3U strategy moves to the distance and makes that the zero.
  EXPECT_TRUE(WaitFor([&] { return Near(Position(kS), 0.0); }));  // read through the PLC's 400 ms blocks
}

// The base calibration of a stepper whose switches are off: they are on for the run only.
TEST_F(KinetraHost, TheBaseCalibrationSwitchesTheLimitSwitchesOnForTheRunOnly) {
  std::string keys = CommonKeys();
  keys.replace(keys.find("LSEnabled=1"), 11, "LSEnabled=0");
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("base.zcf", "[Manipulator]\nAxesCount=1\n[Axis0]\nName=Q\nMotorDriverType=0\nAxisPortNo=7\n"
                                  "MotorDeviceAddress=1\nVisualAutoCalibration=1\nStandardAutoCalibration=0\n" +
                                      keys)),
            1);
  // The load's re-initialisation has switched them off.
  ASSERT_TRUE(WaitFor([&] {
    return qsd_->State(1).lockedLS == 'O' && Status(0).code == 0 &&
           std::string(Status(0).text).find("OFF LS") != std::string::npos;
  }));
  EXPECT_EQ(object_->CalibrateAxis(0), 1);
  ASSERT_TRUE(WaitFor([&] { return qsd_->State(1).lockedLS == 'N' && qsd_->State(1).moving; }));
  EXPECT_TRUE(WaitFor([&] { return Status(0).calibrated && qsd_->State(1).lockedLS == 'O'; }, 90));
  EXPECT_TRUE(WaitFor([&] { return Near(Position(0), 0.0); }));  // through the axis thread's next read
  EXPECT_EQ(qsd_->State(1).backwardLimit, -200.0);  // the switch, now 0.5 mm behind the zero
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
}

TEST_F(KinetraHost, TheQSeriesStrategyLetsThePlcFinishTheCalibration) {
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("q.zcf", Machine(0))), 1);
  ASSERT_TRUE(AllReady(4));
  EXPECT_EQ(object_->CalibrateAxis(kS), 1);
  EXPECT_TRUE(WaitFor([&] { return Status(kS).calibrated; }, 90));
  EXPECT_TRUE(WaitFor([&] { return Shown("Calibration done"); }));
  EXPECT_EQ(dialogs_.Shown().size(), 1u);
}

// The value of key in [section] of an INI file as it stands on disk ("" when missing).
std::string KeyInFile(const std::string& path, const std::string& section, const std::string& key) {
  std::ifstream in(path);
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') inSection = line == "[" + section + "]";
    else if (inSection && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

// A stop of the axis in any step of its calibration ends the run as failed: the controller at
// rest, the axis no longer calibrated (in the file too), the run's failure message, and no zero
// taken where the axis stood. Each case starts from a calibrated axis; the final moves are long
// (10 mm at 5 mm/s) so a stop can be sent while they run.
TEST_F(KinetraHost, AStopInAnyStepOfACalibrationEndsItAsFailed) {
  std::string keys = CommonKeys();
  keys.replace(keys.find("DistanceFromRefPoint=0.5"), 24, "DistanceFromRefPoint=10");
  keys += "VisualAutoCalibration=1\nCalibrated=1\n";
  const std::string machine = "[Manipulator]\nAxesCount=3\n[Axis0]\nName=Q\nMotorDriverType=0\nAxisPortNo=7\n"
                              "MotorDeviceAddress=1\n" + keys +
                              "[Axis1]\nName=N\nMotorDriverType=1\nAxisPortNo=3\nMotorDeviceAddress=1\n" + keys +
                              "[Axis2]\nName=S\nMotorDriverType=2\nPLCDriverType=2\nAxisPortNo=1\n"
                              "MotorDeviceAddress=1\nNormalCurrent=1\n" + keys;
  constexpr int kStepper = 0, kNano = 1, kServo = 2;
  const char* names[] = {"Q", "N", "S"};
  constexpr const char* kReference = "While moving axis to reference limit switch occurred error";
  constexpr const char* kAborted =
      "Calibration is aborted. Causes of error: no communication, error servo amplifier, disabling motor current or "
      "reached forward limit switch";
  auto q = [&] { return qsd_->State(1); };
  int plcStarts = 0;  // before the case's calibration
  double plcFrom = std::nan("");  // where the servo's move to the distance began
  // Moving toward a switch far behind it (the fast search with the switch distance, the slow approach without).
  auto Searching = [](const NanotecSimMotor& m) { return m.status == 0 && m.steps < -100000; };
  // The stepper library's stop on its switch lasts only until the calibration's next command: the
  // simulation holds the motor there (the command waits) until the stop is made.
  auto release = [&] { nanotec_.Get<int32_t (*)(int32_t, int32_t)>("NanotecSim_Release")(kNanotecPort, 1); };
  const struct {
    const char* name;
    int axis;
    std::function<bool()> moment;
    const char* message;
    bool stopAll;                 // through StopAll, else StopAxis
    int32_t holdOnReaching = -1;  // the stepper library's status held until the stop is made
  } cases[] = {
      {"servo, reference drive", kServo, [&] { return PlcStarts(1) == plcStarts + 1 && PlcMoving(1); }, kReference, false},
      {"servo, move to the distance", kServo,
       [&] {
         if (PlcStarts(1) < plcStarts + 2 || !PlcMoving(1)) return false;
         if (std::isnan(plcFrom)) plcFrom = PlcPosition(1);
         return std::fabs(PlcPosition(1) - plcFrom) > 400;
       },
       kAborted, false},
      {"QSD, fast search", kStepper, [&] { return q().moving && q().velocity < 0 && q().blsDistance > 0; },
       kUnexpected, false},
      {"QSD, reaching the switch", kStepper, [&] { return q().status == 98 && q().blsDistance > 0; }, kUnexpected,
       false},
      {"QSD, slow approach", kStepper, [&] { return q().moving && q().velocity < 0 && q().blsDistance == 0; },
       kUnexpected, true},
      {"QSD, move to the distance", kStepper, [&] { return q().moving && q().lockedLS == 'B' && q().position > 400; },
       kUnexpected, false},
      {"stepper library, fast search", kNano, [&] { return Searching(NanotecMotor()) && NanotecMotor().distanceBLS > 0; },
       kUnexpected, false},
      {"stepper library, on the switch", kNano,
       [&] {
         const NanotecSimMotor m = NanotecMotor();
         return m.held && m.status == NANOTEC_SIM_STATUS_BACKWARD_LS;
       },
       kUnexpected, false, NANOTEC_SIM_STATUS_BACKWARD_LS},
      {"stepper library, slow approach", kNano, [&] { return Searching(NanotecMotor()) && NanotecMotor().distanceBLS == 0; },
       kUnexpected, true},
      {"stepper library, move to the distance", kNano,
       [&] {
         const NanotecSimMotor m = NanotecMotor();
         return m.status == 0 && m.lockedLS == 'B' && m.steps > 1000 && m.position > 400;
       },
       kUnexpected, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (object_ != nullptr) Bounded("deleting the manipulator", 60, [this] { delete object_; });
    const std::string path = File("stops.zcf", machine);
    ASSERT_NE(Create(), nullptr);
    ASSERT_EQ(Load(path), 1);
    // Every axis answers and stands (a case may have left one on its switch).
    ASSERT_TRUE(WaitFor([&] {
      for (int i = 0; i < 3; ++i) {
        const AxisStatusRecord r = Status(i);
        if ((r.code != 0 && r.code != 2) || std::string(r.text).find("OFF LS") != std::string::npos) return false;
      }
      return true;
    }));
    if (c.axis != kServo) {
      ASSERT_TRUE(Status(c.axis).calibrated);
    }
    dialogs_.Clear();
    plcStarts = PlcStarts(1);
    plcFrom = std::nan("");
    const std::shared_ptr<void> held(nullptr, [&](void*) { release(); });  // also when the case fails
    if (c.holdOnReaching >= 0)
      nanotec_.Get<int32_t (*)(int32_t, int32_t, int32_t)>("NanotecSim_HoldOnReaching")(kNanotecPort, 1,
                                                                                         c.holdOnReaching);
    EXPECT_EQ(object_->CalibrateAxis(c.axis), 1);
    ASSERT_TRUE(WaitFor(c.moment, 90)) << (dialogs_.Shown().empty() ? "" : dialogs_.Shown()[0].text) << " "
                                        << PlcStarts(1) << " " << PlcMoving(1);
    EXPECT_EQ(c.stopAll ? object_->StopAll() : object_->StopAxis(names[c.axis]), 1);
    release();
    ASSERT_TRUE(WaitFor([&] { return Shown(c.message); }, 90));
    EXPECT_EQ(dialogs_.Shown().size(), 1u);
    auto atRest = [&] {
      if (c.axis == kStepper) return !q().moving;
      if (c.axis == kNano) return NanotecMotor().status != 0;
      return !PlcMoving(1);
    };
    EXPECT_TRUE(WaitFor(atRest));
    EXPECT_EQ(KeyInFile(path, "Axis" + std::to_string(c.axis), "Calibrated"), "0");
    // The servo's flag is its PLC's: the reference it found stays found.
    if (c.axis != kServo || PlcStarts(1) == plcStarts + 1) {
      EXPECT_FALSE(Status(c.axis).calibrated);
    }
    // Stopped on its way to the distance, the axis still counts from the switch.
    if (std::string(c.name).find("distance") != std::string::npos) {
      if (c.axis == kServo)
        EXPECT_GT(std::fabs(PlcPosition(1)), 10.0);
      else
        EXPECT_TRUE(WaitFor([&] { return Position(c.axis) > 0.1; }))
            << Position(c.axis) << ", controller at " << q().position << " of " << q().target << " status "
            << q().status << ", stepper library at " << NanotecMotor().position;
    }
  }
}

// Whether a window with this caption is shown, asked on the library's GUI thread.
bool WindowShown(const std::string& caption) {
  bool shown = false;
  platform::RunOnGuiAndWait([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle().toStdString() == caption) shown = true;
  });
  return shown;
}

TEST_F(KinetraHost, TheDockCalibrationOpensItsWizard) {
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("dock.zcf", "[Manipulator]\nAxesCount=1\n[Axis0]\nName=Q\nMotorDriverType=0\nAxisPortNo=7\n"
                                   "MotorDeviceAddress=1\nVisualAutoCalibration=1\nDockCalibration=1\n" +
                                       CommonKeys())),
            1);
  ASSERT_TRUE(AllReady(1));
  EXPECT_EQ(object_->CalibrateAxis(0), 1);
  EXPECT_TRUE(WaitFor([&] { return WindowShown("Calibration axis - Q"); }));
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
  EXPECT_EQ(qsd_->State(1).travelled, 0.0);  // the wizard waits for the user's choice
}

TEST_F(KinetraHost, AReloadAbortsACalibrationUnderWay) {
  ASSERT_NE(Create(), nullptr);
  const std::string path = File("machine.zcf", Machine());
  ASSERT_EQ(Load(path), 1);
  ASSERT_TRUE(AllReady(4));
  EXPECT_EQ(object_->CalibrateAxis(kQ), 1);
  ASSERT_TRUE(WaitFor([&] { return qsd_->State(1).moving; }));
  EXPECT_EQ(Load(path), 1);
  EXPECT_EQ(AxesCount(), 8);  // the file's axes are added to those loaded before
  EXPECT_FALSE(Status(kQ).calibrated);
  EXPECT_FALSE(Shown(kUnexpected));
  EXPECT_TRUE(WaitFor([&] { return !qsd_->State(1).moving; }));
}

// A stop that a silent controller never heard stays owed to it across a load of the configuration
// (one way to try to get a silent controller back): when it answers again, the stop is the first
// thing it hears, and it does not drive on to the target it had.
TEST_F(KinetraHost, AStopOwedToASilentControllerOutlastsAReload) {
  std::string keys = CommonKeys();
  keys.replace(keys.find("ProtocolTimeOut=5000"), 20, "ProtocolTimeOut=250");
  const std::string path = File("one.zcf", "[Manipulator]\nAxesCount=1\n[Axis0]\nName=Q\nMotorDriverType=0\n"
                                           "AxisPortNo=7\nMotorDeviceAddress=1\nCalibrated=1\n" + keys);
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(path), 1);
  ASSERT_TRUE(AllReady(1));
  object_->SetAxisVelocity(1, 0);
  object_->SetAxisTarget(80, 0);  // 80 s away
  ASSERT_EQ(object_->MoveAxis("Q"), 1);
  ASSERT_TRUE(WaitFor([&] { return qsd_->State(1).moving; }));
  qsd_->SetSilent(1, true);
  EXPECT_EQ(object_->StopAll(), 1);
  ASSERT_TRUE(qsd_->State(1).moving);  // it heard nothing
  EXPECT_EQ(Load(path), 1);           // while the stop is still being re-sent
  ASSERT_TRUE(qsd_->State(1).moving);
  qsd_->With(1, [](qsdsim::QsdController& c) { c.State().heard.clear(); });
  const double travelled = qsd_->State(1).travelled;
  qsd_->SetSilent(1, false);
  EXPECT_TRUE(WaitFor([&] { return !qsd_->State(1).moving; }, 20)) << "the controller drove on to its target";
  const auto heard = qsd_->State(1).heard;
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), 'H') << "it heard " << std::string(heard.begin(), heard.begin() + std::min<size_t>(heard.size(), 20));
  EXPECT_LT(qsd_->State(1).travelled - travelled, 5 * kStepsPerMm);
}

TEST_F(KinetraHost, DestroyingTheManipulatorMidCalibrationEndsTheRun) {
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Load(File("machine.zcf", Machine())), 1);
  ASSERT_TRUE(AllReady(4));
  EXPECT_EQ(object_->CalibrateAxis(kN), 1);
  EXPECT_EQ(object_->CalibrateAxis(kQ), 1);
  ASSERT_TRUE(WaitFor([&] { return NanotecMotor().status == 0 && qsd_->State(1).moving; }));
  Bounded("deleting the manipulator mid-calibration", 30, [this] { delete object_; });
  object_ = nullptr;
  EXPECT_NE(NanotecMotor().status, 0);  // the run stopped its motor
  EXPECT_FALSE(qsd_->State(1).moving);
}

TEST_F(KinetraHost, LoadingAgainAndAnotherFileNeverHangs) {
  ASSERT_NE(Create(), nullptr);
  const std::string first = File("first.zcf", Machine());
  const std::string second = File("second.zcf", "[Manipulator]\nAxesCount=1\n[Axis0]\nName=Z\nMotorDriverType=0\n"
                                                "AxisPortNo=7\nMotorDeviceAddress=2\n" + CommonKeys());
  ASSERT_EQ(Load(first), 1);
  ASSERT_TRUE(AllReady(4));
  EXPECT_EQ(Load(first), 1);
  EXPECT_TRUE(Shown("Manipulator application with file configuration " + first +
                    " is already running. You may have problems with communication with manipulator in this "
                    "application"));
  EXPECT_EQ(Load(second), 1);
  EXPECT_EQ(AxesCount(), 9);
  EXPECT_EQ(object_->GetConfigPath(), second);
  EXPECT_FALSE(platform::NamedMutex::Exists("Manip-" + first));  // the first file is free again
  EXPECT_TRUE(platform::NamedMutex::Exists("Manip-" + second));
  // Nothing holds the configuration file's lock: a key writer gets through.
  Bounded("SetAxisContinuous", 20, [this] { object_->SetAxisContinuous(-1, 0); });
  std::ifstream in(second);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("DirectionConst=0"), std::string::npos);
}

// A key the interface writes into a configuration file that cannot be saved: the complaint comes
// once the interface's locks are free, so a host's GUI thread that uses the interface while the box
// is open (as a person's screen does) is not held up behind it.
TEST_F(KinetraHost, AKeyThatCannotBeSavedIsReportedWithTheInterfaceFree) {
  ASSERT_NE(Create(), nullptr);
  const std::string path = File("unsaved.zcf", Machine());
  ASSERT_EQ(Load(path), 1);
  ASSERT_TRUE(AllReady(4));
  dialogs_.Clear();
  std::optional<save_files::FileSizeLimit> full(std::in_place, 64);  // the new text does not fit, even for root
  const platform::DialogBackend scripted = platform::SetDialogBackend({});
  std::future<int> count;  // outlives the box: a call held behind it ends once the box is answered
  std::vector<std::string> heldBehind;  // the boxes that were open while the interface was held
  platform::DialogBackend person = scripted;
  person.messageBox = [&](HWND owner, const std::string& text, const std::string& caption, uint32_t flags) {
    count = std::async(std::launch::async, [this] { return AxesCount(); });
    if (count.wait_for(std::chrono::seconds(10)) != std::future_status::ready) heldBehind.push_back(text);
    return scripted.messageBox(owner, text, caption, flags);
  };
  platform::SetDialogBackend(person);
  Bounded("SetAxisContinuous", 60, [this] { EXPECT_EQ(object_->SetAxisContinuous(-1, 0), 1); });
  platform::SetDialogBackend(scripted);
  full.reset();
  EXPECT_TRUE(Shown("Error while writing INI file. Data not saved: the file '" + path +
                    "' could not be written: File too large"));
  ASSERT_TRUE(count.valid());
  EXPECT_EQ(heldBehind, std::vector<std::string>{}) << "boxes open while the interface's lock was held";
  EXPECT_EQ(count.get(), 4);
}

// The compensation the file names is linked at load: the rotation axis carries the move flag, so a
// continuous run of it is refused; a turn of it moves X and Y on the circle of the radius the load
// gave it, the manipulator's sample thickness (0 until a saved configuration is applied), not the
// axis's own default of 1 mm, so they keep their places.
TEST_F(KinetraHost, TheCompensationNamedInTheFileIsLinkedAtLoad) {
  qsd_->AddController(3);
  qsd_->With(3, [](qsdsim::QsdController& c) { c.State().hasLimits = true; });
  auto linear = [](int index, const char* name, int address) {
    return "[Axis" + std::to_string(index) + "]\nName=" + name + "\nMotorDriverType=0\nAxisPortNo=7\n" +
           "MotorDeviceAddress=" + std::to_string(address) + "\n" + CommonKeys();
  };
  ASSERT_NE(Create(), nullptr);
  // The rotation's replies get five seconds, as CommonKeys gives the other axes.
  ASSERT_EQ(Load(File("compensation.zcf",
                      "[Manipulator]\nAxesCount=3\nIsRotatoric2=1\n[Compensation]\nCompensationXName=X\n"
                      "CompensationYName=Y\nCompensationTetaName=R\nMoveCompensation=1\n" +
                          linear(0, "X", 1) + linear(1, "Y", 2) +
                          "[Axis2]\nName=R\nMotorDriverType=0\nAxisPortNo=7\nMotorDeviceAddress=3\n"
                          "Gear=36\nMotorStepsPerRev=400\nVelocity=90\nMinVelocity=1\nMaxVelocity=180\n"
                          "Acceleration=900\nDeceleration=900\nMinAcceleration=1\nMaxAcceleration=1000\n"
                          "MinDeceleration=1\nMaxDeceleration=1000\nMinPosition=0\nMaxPosition=360\n"
                          "EnableControlRange=0\nLSEnabled=1\nProtocolTimeOut=5000\n")),
            1);
  ASSERT_TRUE(AllReady(3));

  EXPECT_EQ(object_->SetAxisContinuous(1, 2), 1);
  EXPECT_EQ(object_->RunAll(1), -1);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].caption, "Error movment");
  EXPECT_EQ(dialogs_.Shown()[0].text,
            "Can't run manipulator. One of the axis is banned movement mode (compensation , zalar or dependency) "
            "for a continous type");
  EXPECT_EQ(qsd_->State(3).travelled, 0.0);

  dialogs_.Clear();
  EXPECT_EQ(object_->SetAxisTarget(90.0, 2), 1);  // positioning again
  ASSERT_EQ(object_->MoveAxis("R"), 1);
  ASSERT_TRUE(WaitFor([&] { return Status(2).arrived && Near(Position(2), 90.0) && !qsd_->State(3).moving; }));
  EXPECT_NEAR(qsd_->State(3).position, 90.0 * 40, 1);  // 40 steps per degree
  EXPECT_EQ(qsd_->State(1).travelled, 0.0);
  EXPECT_EQ(qsd_->State(2).travelled, 0.0);
  EXPECT_TRUE(Near(Position(0), 0.0) && Near(Position(1), 0.0));
  for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
}

// A driver type no controller has: the file loads, its axis without a driver, and the load's one
// message says so.
TEST_F(KinetraHost, AnUnknownDriverTypeLoadsTheAxisWithoutADriverAndSaysSo) {
  ASSERT_NE(Create(), nullptr);
  const std::string path =
      File("unknown.zcf", "[Manipulator]\nAxesCount=1\n[Axis0]\nName=U\nMotorDriverType=7\n" + CommonKeys());
  ASSERT_EQ(Load(path), 1);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].text, "Axis U: Unknown motor driver type 7");
  EXPECT_EQ(AxesCount(), 1);
}

// What cannot load safely is refused, naming what is wrong; what the file's reader takes, however
// odd, loads (an axis it leaves unable to move is told).
TEST_F(KinetraHost, DamagedFilesAreRefusedNamingWhatIsWrong) {
  // One axis section: the keys every case needs, then the case's own (none of them twice).
  auto one = [](const std::string& keys) {
    return "[Manipulator]\nAxesCount=1\n[Axis0]\nName=A\nMotorDriverType=0\nAxisPortNo=7\n" + keys;
  };
  const std::string rate = "Gear=1\nMotorStepsPerRev=400\nVelocity=5\n";
  struct Case {
    const char* name;
    std::string text;
    const char* expected;  // a part of the message
  } cases[] = {
      {"self", one(rate + "CountAxisDependence=1\nAxisDependence0=A\n"),
       "axis A (section Axis0) depends on itself (key AxisDependence0 in section Axis0)"},
      {"cycle",
       "[Manipulator]\nAxesCount=2\n[Axis0]\nName=A\nCountAxisDependence=1\nAxisDependence0=B\n" + rate +
           "[Axis1]\nName=B\nCountAxisDependence=1\nAxisDependence0=A\n" + rate,
       "the dependence of axes A -> B -> A is a loop"},
      {"nan", one(rate + "MaxPosition=NaN\n"), "key MaxPosition in section Axis0 is not a finite number (NaN)"},
      {"huge", one(rate + "Deceleration=1e999\n"), "key Deceleration in section Axis0 is not a finite number (1e999)"},
      {"ramp", one(rate + "Acceleration=1e308\n"), "key Acceleration in section Axis0 (1e+308) is too large for a ramp"},
      {"steps", one("Gear=1\nVelocity=5\nMotorStepsPerRev=1e308\n"),
       "key MotorStepsPerRev in section Axis0 (1e+308) does not fit a 32-bit count"},
      {"address", one(rate + "MotorDeviceAddress=256\n"), "key MotorDeviceAddress in section Axis0 is 256"},
      {"axes", "[Manipulator]\nAxesCount=100000\n", "key AxesCount in section Manipulator is 100000"},
      {"timeout", one(rate + "ProtocolTimeOut=600000\n"), "key ProtocolTimeOut in section Axis0 is 600000"},
  };
  ASSERT_NE(Create(), nullptr);
  for (const Case& c : cases) {
    dialogs_.Clear();
    const std::string path = File(std::string(c.name) + ".zcf", c.text);
    EXPECT_EQ(Load(path), -1) << c.name;
    ASSERT_EQ(dialogs_.Shown().size(), 1u) << c.name;
    EXPECT_EQ(dialogs_.Shown()[0].caption, "Error");
    EXPECT_NE(dialogs_.Shown()[0].text.find(c.expected), std::string::npos) << dialogs_.Shown()[0].text;
    EXPECT_EQ(AxesCount(), 0) << c.name;
    EXPECT_EQ(object_->GetConfigPath(), "") << c.name;
  }

  const struct Loaded {
    const char* name;
    std::string text;
    int axes;
    const char* told;  // the load's one message, null for none
  } loaded[] = {
      {"range", one(rate + "MinVelocity=5\nMaxVelocity=1\n"), 1, nullptr},
      {"dependants", one(rate + "CountAxisDependence=2147483647\n"), 1, nullptr},
      {"negative", "[Manipulator]\nAxesCount=-1\n", 0, nullptr},
      {"port-1", "[Manipulator]\nPortTCP=-1\n", 0, nullptr},
      {"port70000", "[Manipulator]\nPortTCP=70000\n", 0, nullptr},
      {"short timeout", one(rate + "ProtocolTimeOut=-1\n"), 1, nullptr},
      {"gear", one("Gear=0\nMotorStepsPerRev=400\nVelocity=5\n"), 1,
       "Axis A: key Gear is 0: the axis cannot move (every move would run at 0 steps per second)"},
  };
  for (const Loaded& c : loaded) {
    SCOPED_TRACE(c.name);
    // A fresh object each: the axes of one load are not those of the next.
    Bounded("deleting the manipulator", 60, [this] { delete object_; });
    ASSERT_NE(Create(), nullptr);
    dialogs_.Clear();
    const std::string path = File(std::string(c.name) + ".zcf", c.text);
    EXPECT_EQ(Load(path), 1);
    EXPECT_EQ(AxesCount(), c.axes);
    if (c.told == nullptr) {
      for (const auto& d : dialogs_.Shown()) ADD_FAILURE() << d.caption << ": " << d.text;
    } else {
      ASSERT_EQ(dialogs_.Shown().size(), 1u);
      EXPECT_EQ(dialogs_.Shown()[0].text, c.told);
    }
    EXPECT_EQ(object_->GetConfigPath(), path);
  }
}

}  // namespace
}  // namespace kinetra_test
