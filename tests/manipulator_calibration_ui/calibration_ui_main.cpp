// GoogleTest main with the program's own Qt application on the main thread (the GUI thread), the
// motor drivers, the controller pages and the calibration windows installed as the library does.
#include <gtest/gtest.h>

#include <QApplication>

#include "drivers/manipulator/core/motors/nanotec.h"
#include "drivers/manipulator/core/motors/qsd.h"
#include "drivers/manipulator/core/motors/servo.h"
#include "drivers/manipulator/ui/calibration/calibration_windows.h"
#include "drivers/manipulator/ui/controllers/motor_setup_pages.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QSD::RegisterDriver();
  Nanotec::RegisterDriver();
  Servo::RegisterDriver();
  MotorSetupPages::Register();
  CalibrationWindows::Register();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
