#pragma once
// Makes the controller page of each driver type for the motor factory. Pages are windows: they
// are made on the GUI thread only; a driver made on another thread (a host loading a
// configuration) gets none there, and its page can be made on the GUI thread later with
// FactorMotors::CreateSetupForm.
#include "drivers/manipulator/core/motors/motor_setup_form_ptr.h"

class MotorSetupPages {
 public:
  // Installs the page maker in the motor factory.
  static void Register();
  // The page for a driver type (0 QSD, 1 stepper library, 2 servo); none for another type or off
  // the GUI thread.
  static MotorSetupFormPtr Make(int type);
};
