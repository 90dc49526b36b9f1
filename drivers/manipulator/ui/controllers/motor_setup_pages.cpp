#include "drivers/manipulator/ui/controllers/motor_setup_pages.h"

#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/ui/controllers/gui_thread_check.h"
#include "drivers/manipulator/ui/controllers/tnanotecsetupform.h"
#include "drivers/manipulator/ui/controllers/tqsdsetupform.h"
#include "drivers/manipulator/ui/controllers/tservosetupform.h"
#include "platform/gui_thread.h"

namespace {

// A page goes with its driver, which may die on any thread. On the GUI thread it goes at once;
// elsewhere it lets go of the driver and axis now (that thread may hold locks the GUI thread is
// waiting for, so it never waits for the GUI thread) and is deleted there later.
void DeletePage(MotorSetupPage* setupPage) {
  auto* page = dynamic_cast<TMotorSetupForm*>(setupPage);
  if (page == nullptr) return;
  if (OnQtGuiThread()) {
    delete page;
    return;
  }
  page->Detach();
  platform::RunOnGui([page] { delete page; });
}

}  // namespace

MotorSetupFormPtr MotorSetupPages::Make(int type) {
  if (!OnQtGuiThread()) return NoMotorSetupForm();
  TMotorSetupForm* page = nullptr;
  switch (type) {
    case MotorDriver::kQSD: page = new TQSDSetupForm(); break;
    case MotorDriver::kNanotec: page = new TNanotecSetupForm(); break;
    case MotorDriver::kServo: page = new TServoSetupForm(); break;
    default: return NoMotorSetupForm();
  }
  return MotorSetupFormPtr(page, DeletePage);
}

void MotorSetupPages::Register() { FactorMotors::SetSetupFormCreator(&MotorSetupPages::Make); }
