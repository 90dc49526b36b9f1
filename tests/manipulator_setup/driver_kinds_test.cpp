// The setup window on a manipulator with one axis of each driver kind: a QSD controller on the
// simulator's line, a stepper behind our build of the stepper library (loaded with dlopen from the
// run directory) and a servo behind the simulated PLC. The Motor page names each axis's kind, the
// Zalar and compensation lists offer them all, a dependence set on the Dependence page clears the
// limit-switch stop distances in the stepper controller itself, and Save writes every kind back.
#include <QComboBox>

#include <memory>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/motors/nanotec_library.h"
#include "outside/nanotec/nanotec_api.h"
#include "outside/plc/simulated_control.h"
#include "platform/dynamic_library.h"
#include "setup_test_support.h"

namespace {

using namespace setup_test;

const std::string kNanotecLibrary = ORVEX_RUN_DIR "/NANOTEC.so";
constexpr int kNanotecPort = 3;

std::string Keys() {
  return "Gear=1\r\nMotorStepsPerRev=400\r\nVelocity=5\r\nMinVelocity=0.1\r\nMaxVelocity=10\r\n"
         "Acceleration=50\r\nDeceleration=50\r\nMinPosition=-100\r\nMaxPosition=100\r\nEnableControlRange=0\r\n"
         "ProtocolTimeOut=250\r\nCalibrated=1\r\n";
}

class DriverKinds : public SetupFixture {
 protected:
  DriverKinds() : SetupFixture({{"Q"}}) {}

  void SetUp() override {
    ASSERT_TRUE(NanotecLibrary::Instance().Load(kNanotecLibrary)) << NanotecLibrary::Instance().Error();
    ASSERT_TRUE(nanotec_.IsLoaded()) << nanotec_.Error();
    nanotec_.Function<decltype(&NanotecSim_Reset)>("NanotecSim_Reset")();
    nanotec_.Function<decltype(&NanotecSim_AddMotor)>("NanotecSim_AddMotor")(kNanotecPort, 1);
    previousPlc_ = plcsim::Install(plc_);
    plc_->AddAxis(1, -20000, 60000);
    // Q on the QSD line, N on the stepper library (stop distances set), S a servo behind the PLC.
    rig_.configPath = rig_.dir.Write(
        "kinds.zcf", "[Manipulator]\r\nAxesCount=3\r\n" + rig_.AxisSection(0) +
                         "[Axis1]\r\nName=N\r\nMotorDriverType=1\r\nAxisPortNo=" + std::to_string(kNanotecPort) +
                         "\r\nMotorDeviceAddress=1\r\nBLSDistance=2\r\nFLSDistance=3\r\n" + Keys() +
                         "[Axis2]\r\nName=S\r\nMotorDriverType=2\r\nPLCDriverType=2\r\nAxisPortNo=1\r\n"
                         "MotorDeviceAddress=1\r\n" +
                         Keys());
    rig_.WriteConfigIni(rig_.configPath);
  }
  void TearDown() override {
    SetupFixture::TearDown();
    PLCControl::SetFactory(previousPlc_);
  }

  NanotecSimMotor Stepper() {
    NanotecSimMotor m{};
    nanotec_.Function<decltype(&NanotecSim_GetMotor)>("NanotecSim_GetMotor")(kNanotecPort, 1, &m);
    return m;
  }

  platform::DynamicLibrary nanotec_{kNanotecLibrary};
  std::shared_ptr<plcsim::SimulatedPlc> plc_ = std::make_shared<plcsim::SimulatedPlc>();
  PLCControl::Factory previousPlc_;
};

TEST_F(DriverKinds, EachAxisShowsItsKindAndADependenceClearsTheStepperStopDistances) {
  Open();
  Advanced();
  ASSERT_EQ(M()->AxisCount(), 3);
  struct Kind {
    const char* axis;
    int type;
    const char* name;
  };
  for (const Kind& k : {Kind{"Q", 0, "QSD"}, Kind{"N", 1, "Nanotec"}, Kind{"S", 2, "Servo"}}) {
    SCOPED_TRACE(k.axis);
    Select(setup_, {k.axis});
    EXPECT_EQ(AxisNamed(k.axis)->GetMotorDriverType(), k.type);
    EXPECT_EQ(Find<QComboBox>("cBoxMotorDriver")->currentIndex(), k.type);
    EXPECT_EQ(Find<QComboBox>("cBoxMotorDriver")->currentText().toStdString(), k.name);
  }
  // The manipulator's pages offer every kind alike.
  Select(setup_, {});
  for (QComboBox* list : {Find<QComboBox>("cBoxAxisMain"), Find<QComboBox>("cBoxZalarRoleX")}) {
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->itemText(2), "N");
    EXPECT_EQ(list->itemText(3), "S");
  }

  // N follows Q from now on: shown again, it works with stop distances of 0, in its controller too.
  Axis* n = AxisNamed("N");
  ASSERT_NE(n->GetBLSDistance(), 0.0);
  // The controller holds the distances as its setup page sets them.
  ASSERT_EQ(n->GetMotorDriver()->SetDistanceBLS(800), 0);
  ASSERT_EQ(n->GetMotorDriver()->SetDistanceFLS(1200), 0);
  ASSERT_EQ(Stepper().distanceBLS, 800);
  Select(setup_, {"Q"});
  const int at = [&] {
    for (int i = 0; i < Find<QListWidget>("lvAxis")->count(); ++i)
      if (Find<QListWidget>("lvAxis")->item(i)->text() == "N") return i;
    return -1;
  }();
  ASSERT_GE(at, 0);
  Find<QListWidget>("lvAxis")->setCurrentRow(at);
  Find<QPushButton>("btnSetDepend")->click();
  ASSERT_NE(Node(setup_, {"Q", "N"}), nullptr);
  Select(setup_, {"N"});
  EXPECT_EQ(Stepper().distanceBLS, 0);
  EXPECT_EQ(Stepper().distanceFLS, 0);
  EXPECT_EQ(n->GetBLSDistance(), 0.0);
  EXPECT_EQ(n->GetFLSDistance(), 0.0);

  rig_.dialogs.QueueText(rig_.dir.PathOf("kinds-saved.zcf"));
  setup_->SaveAsAction->trigger();
  std::string error;
  auto file = ui_test::ReadWithConfigParser(rig_.dir.PathOf("kinds-saved.zcf"), &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(file["Axis0"]["AxisDependence0"], "N");
  EXPECT_EQ(file["Axis1"]["MotorDriverType"], "1");
  EXPECT_EQ(file["Axis1"]["BLSDistance"], "0");
  EXPECT_EQ(file["Axis2"]["MotorDriverType"], "2");
  EXPECT_EQ(file["Axis2"]["PLCDriverType"], "2");
}

}  // namespace
